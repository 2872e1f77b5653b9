/*
 * Maps the current user's Run values onto desktop entry files in the startup folder. Each value
 * name becomes "<name>.desktop", and its command becomes the Exec= line. Get, Set and Delete check
 * the name with ValidName and then locate the file with FindEntry, which matches without case, so
 * "Foo" finds "foo.desktop". Set rewrites the whole entry atomically and keeps the existing file
 * name when one matches. Get and List both go through ReadEntry, so a disabled entry reads as
 * absent.
 */
#include "autostart.h"

#include <dirent.h>
#include <unistd.h>

#include <cerrno>

#include "file_util.h"
#include "platform/folders.h"
#include "platform/process.h"

namespace platform {
namespace detail {

namespace {

constexpr const char* kSuffix = ".desktop";

// Rejects names that would leave the folder or break the file name: empty, "." or "..", any '/',
// control bytes, or more than 200 bytes; non-ASCII bytes pass.
bool ValidName(const std::string& name) {
  if (name.empty() || name == "." || name == ".." || name.size() > 200) return false;
  for (unsigned char c : name) {
    if (c == '/' || c < 0x20 || c == 0x7f) return false;
  }
  return true;
}

// Desktop-entry string escapes, then the Exec rule that a literal '%' is "%%".
std::string EscapeExec(const std::string& command) {
  std::string out;
  for (char c : command) {
    switch (c) {
      case '\\': out.append("\\\\"); break;
      case '\n': out.append("\\n"); break;
      case '\r': out.append("\\r"); break;
      case '\t': out.append("\\t"); break;
      // Example: "run 50%" is written as "run 50%%", and UnescapeExec turns "%%" back into one
      // '%'.
      case '%': out.append("%%"); break;
      default: out.push_back(c);
    }
  }
  return out;
}

// Also accepts "\s" for a space. An unknown escape keeps its backslash ("\q" stays "\q"), and a
// lone trailing backslash is copied as is.
std::string UnescapeExec(std::string_view value) {
  std::string out;
  for (size_t i = 0; i < value.size(); ++i) {
    char c = value[i];
    if (c == '\\' && i + 1 < value.size()) {
      char e = value[++i];
      switch (e) {
        case 's': out.push_back(' '); break;
        case 'n': out.push_back('\n'); break;
        case 'r': out.push_back('\r'); break;
        case 't': out.push_back('\t'); break;
        case '\\': out.push_back('\\'); break;
        default: out.push_back('\\'); out.push_back(e);
      }
    } else if (c == '%' && i + 1 < value.size() && value[i + 1] == '%') {
      out.push_back('%');
      ++i;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

// Finds the entry file of `name`, comparing names without case as the Run key does.
std::string FindEntry(const std::string& dir, const std::string& name) {
  std::string exact = dir + "/" + name + kSuffix;
  // The exact name is tried first, so the usual case costs one access call; the directory scan
  // runs only when the case differs.
  if (::access(exact.c_str(), F_OK) == 0) return exact;
  DIR* d = ::opendir(dir.c_str());
  if (!d) return std::string();
  std::string wanted = name + kSuffix;
  std::string found;
  while (struct dirent* e = ::readdir(d)) {
    if (EqualsNoCase(e->d_name, wanted)) {
      found = dir + "/" + e->d_name;
      break;
    }
  }
  ::closedir(d);
  return found;
}

// Reads Exec= of the [Desktop Entry] group; an entry switched off by the
// desktop (Hidden=true, X-GNOME-Autostart-enabled=false) does not count.
bool ReadEntry(const std::string& path, std::string* command) {
  std::string content;
  // A file above 1 MiB is not read, and the entry counts as absent.
  if (!ReadWholeFile(path, &content, nullptr, 1 << 20)) return false;
  bool inMain = false, haveExec = false, disabled = false;
  ForEachLine(content, [&](std::string_view raw) {
    std::string_view line = Trim(raw);
    if (line.empty() || line[0] == '#') return true;
    if (line[0] == '[') {
      // Any other group header switches inMain off, so keys of desktop actions are ignored until
      // "[Desktop Entry]" returns.
      inMain = line == "[Desktop Entry]";
      return true;
    }
    size_t eq = line.find('=');
    if (!inMain || eq == std::string_view::npos) return true;
    std::string_view key = Trim(line.substr(0, eq));
    std::string_view value = Trim(line.substr(eq + 1));
    if (key == "Exec") {
      *command = UnescapeExec(value);
      haveExec = true;
    } else if ((key == "Hidden" && value == "true") || (key == "X-GNOME-Autostart-enabled" && value == "false")) {
      disabled = true;
    }
    // The disabled flag is never reset, so once it is set the entry is rejected whatever Exec
    // says; a later Exec= replaces an earlier one.
    return !disabled;
  });
  return haveExec && !disabled;
}

}  // namespace

LONG AutostartGet(const std::string& name, std::string* command) {
  if (!ValidName(name)) return ERROR_FILE_NOT_FOUND;
  std::string path = FindEntry(GetKnownFolder(KnownFolder::Startup), name);
  if (path.empty() || !ReadEntry(path, command)) return ERROR_FILE_NOT_FOUND;
  return ERROR_SUCCESS;
}

LONG AutostartSet(const std::string& name, const std::string& command) {
  if (!ValidName(name)) return ERROR_INVALID_PARAMETER;
  std::string dir = GetKnownFolder(KnownFolder::Startup);
  if (!MakeDirectories(dir, 0700)) return ERROR_ACCESS_DENIED;
  std::string path = FindEntry(dir, name);
  // With no case-insensitive match, the new file keeps the value name's own case.
  if (path.empty()) path = dir + "/" + name + kSuffix;
  std::string text =
      "[Desktop Entry]\nType=Application\nName=" + EscapeExec(name) + "\nExec=" + EscapeExec(command) + "\n";
  // The session skips the entry once its program is gone (an uninstalled product).
  const std::vector<std::string> words = SplitCommandLine(command);
  // Example: "/opt/lumora/lumora --min" gives TryExec=/opt/lumora/lumora, while a bare "lumora
  // --min" gets no TryExec line.
  if (!words.empty() && !words[0].empty() && words[0][0] == '/') text += "TryExec=" + EscapeExec(words[0]) + "\n";
  text += "Terminal=false\nX-GNOME-Autostart-enabled=true\n";
  if (!WriteFileAtomically(path, text, 0644)) return ERROR_ACCESS_DENIED;
  return ERROR_SUCCESS;
}

LONG AutostartDelete(const std::string& name) {
  if (!ValidName(name)) return ERROR_FILE_NOT_FOUND;
  std::string path = FindEntry(GetKnownFolder(KnownFolder::Startup), name);
  if (path.empty()) return ERROR_FILE_NOT_FOUND;
  // A file that vanished between FindEntry and unlink still reports not found rather than access
  // denied.
  if (::unlink(path.c_str()) != 0) return errno == ENOENT ? ERROR_FILE_NOT_FOUND : ERROR_ACCESS_DENIED;
  return ERROR_SUCCESS;
}

LONG AutostartList(std::vector<std::string>* names) {
  names->clear();
  std::string dir = GetKnownFolder(KnownFolder::Startup);
  DIR* d = ::opendir(dir.c_str());
  if (!d) return ERROR_SUCCESS;  // no entries yet
  size_t suffix = std::string(kSuffix).size();
  while (struct dirent* e = ::readdir(d)) {
    std::string file = e->d_name;
    // Only names longer than ".desktop" that end with it count, and each is parsed, so disabled
    // entries and entries without Exec are left out.
    if (file.size() > suffix && file.compare(file.size() - suffix, suffix, kSuffix) == 0) {
      std::string command;
      if (ReadEntry(dir + "/" + file, &command)) names->push_back(file.substr(0, file.size() - suffix));
    }
  }
  ::closedir(d);
  return ERROR_SUCCESS;
}

}  // namespace detail
}  // namespace platform
