/*
 * Maps the paths in update data to local paths. ProgramDir and StateDir come from the platform
 * unless tests override them, both overrides sharing one mutex, and the update and download
 * folders hang off StateDir. ExpandMacros replaces ${NAME} shell-folder macros with local folders
 * through FolderOfMacro, and ResolveProductPath anchors the result under the program directory.
 * IsSafeTargetPath rejects paths that are absolute, use unknown macros or climb out with "..", and
 * ResolvePackagePath sends paths that begin with an "update" folder to UpdateDir. The remaining
 * helpers normalize separators, join paths and describe the system.
 */
#include "update_paths.h"

#include <filesystem>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/folders.h"
#include "platform/product_files.h"
#include "platform/sysinfo.h"
#include "text_util.h"

namespace update {

namespace {

// Function-local statics are built on first use, so the overrides can be set before or after other
// static initialization; this one mutex guards both override strings.
std::mutex& OverrideMutex() {
  static std::mutex m;
  return m;
}
std::string& OverrideDir() {
  static std::string dir;
  return dir;
}
std::string& OverrideStateDir() {
  static std::string dir;
  return dir;
}

// Every folder from FolderOfMacro ends in '/', so "${INSTDIR}data" joins without a separator of
// its own, and an empty folder becomes "/".
std::string WithSlash(std::string dir) {
  if (dir.empty() || dir.back() != '/') dir += '/';
  return dir;
}

std::string Home() { return platform::GetKnownFolder(platform::KnownFolder::Profile); }

// Where each Windows shell folder lives here (platform/README.md, "Known folders").
// Folders with no counterpart (network, printers, "computers near me") are
// left unexpanded.
std::string FolderOfMacro(const std::string& name, bool* known) {
  using platform::GetKnownFolder;
  using platform::KnownFolder;
  *known = true;
  // *known is set to false only on the fall-through at the end, and every mapped name returns at
  // least "/", so an empty result always means an unknown name.
  if (name == "INSTDIR") return WithSlash(ProgramDir());
  if (name == "SYSTEM32" || name == "SYSWOW64" || name == "SYSTEM")
    return WithSlash(GetKnownFolder(KnownFolder::System));
  if (name == "WINDOWS") return WithSlash(GetKnownFolder(KnownFolder::Windows));
  if (name == "UPDATE") return WithSlash(UpdateDir());
  if (name == "TEMP") return WithSlash(GetKnownFolder(KnownFolder::Temp));
  if (name == "APPDATA" || name == "FAVORITES" || name == "COMMON_FAVORITES" || name == "SENDTO")
    return WithSlash(GetKnownFolder(KnownFolder::AppData));
  if (name == "LOCAL_APPDATA" || name == "HISTORY" || name == "RECENT" || name == "COOKIES")
    return WithSlash(GetKnownFolder(KnownFolder::LocalAppData));
  if (name == "COMMON_APPDATA") return WithSlash(GetKnownFolder(KnownFolder::CommonAppData));
  if (name == "PROFILE") return WithSlash(Home());
  if (name == "PROGRAM_FILES" || name == "PROGRAM_FILESX86" || name == "PROGRAM_FILES_COMMON" ||
      name == "CSIDL_PROGRAM_FILES_COMMONX86")
    return WithSlash(GetKnownFolder(KnownFolder::ProgramFiles));
  if (name == "PROGRAMS" || name == "STARTMENU")
    return WithSlash(GetKnownFolder(KnownFolder::AppData) + "/applications");
  // These entries are fixed system folders rather than lookups.
  if (name == "COMMON_PROGRAMS" || name == "COMMON_STARTMENU") return "/usr/share/applications/";
  if (name == "COMMON_STARTUP") return "/etc/xdg/autostart/";
  if (name == "STARTUP") return WithSlash(GetKnownFolder(KnownFolder::Startup));
  if (name == "COMMON_DESKTOPDIRECTORY" || name == "DESKTOP" || name == "DESKTOPDIRECTORY")
    return WithSlash(GetKnownFolder(KnownFolder::Desktop));
  if (name == "COMMON_DOCUMENTS" || name == "MYDOCUMENTS" || name == "PERSONAL")
    return WithSlash(GetKnownFolder(KnownFolder::Documents));
  if (name == "COMMON_MUSIC" || name == "MYMUSIC") return WithSlash(GetKnownFolder(KnownFolder::Music));
  if (name == "COMMON_PICTURES" || name == "MYPICTURES") return WithSlash(GetKnownFolder(KnownFolder::Pictures));
  if (name == "COMMON_VIDEO" || name == "MYVIDEO") return WithSlash(GetKnownFolder(KnownFolder::Videos));
  if (name == "COMMON_TEMPLATES" || name == "TEMPLATES") return WithSlash(Home() + "/Templates");
  if (name == "FONTS") return WithSlash(GetKnownFolder(KnownFolder::AppData) + "/fonts");
  if (name == "INTERNET_CACHE") return WithSlash(Home() + "/.cache");
  if (name == "RESOURCES" || name == "RESOURCES_LOCALIZED") return "/usr/share/";
  *known = false;
  return std::string();
}

// The order in which macros are tried.
const char* const kMacroOrder[] = {
    "INSTDIR",
    "SYSTEM32",
    "SYSWOW64",
    "SYSTEM",
    "WINDOWS",
    "UPDATE",
    "TEMP",
    "APPDATA",
    "COMMON_APPDATA",
    "PROFILE",
    "PROGRAM_FILES",
    "PROGRAM_FILESX86",
    "PROGRAM_FILES_COMMON",
    "CSIDL_PROGRAM_FILES_COMMONX86",
    "PROGRAMS",
    "COMMON_DESKTOPDIRECTORY",
    "COMMON_DOCUMENTS",
    "COMMON_FAVORITES",
    "COMMON_MUSIC",
    "COMMON_PICTURES",
    "COMMON_PROGRAMS",
    "COMMON_STARTMENU",
    "COMMON_STARTUP",
    "COMMON_TEMPLATES",
    "COMMON_VIDEO",
    "COMPUTERSNEARME",
    "COOKIES",
    "DESKTOP",
    "DESKTOPDIRECTORY",
    "FAVORITES",
    "FONTS",
    "HISTORY",
    "INTERNET",
    "INTERNET_CACHE",
    "LOCAL_APPDATA",
    "MYDOCUMENTS",
    "MYMUSIC",
    "MYPICTURES",
    "MYVIDEO",
    "NETHOOD",
    "NETWORK",
    "PERSONAL",
    "PRINTERS",
    "PRINTHOOD",
    "RECENT",
    "RESOURCES",
    "RESOURCES_LOCALIZED",
    "SENDTO",
    "STARTMENU",
    "STARTUP",
    "TEMPLATES",
};

}  // namespace

std::string ProgramDir() {
  {
    std::lock_guard<std::mutex> lock(OverrideMutex());
    // A non-empty override takes precedence; the lock is released before the platform is asked.
    if (!OverrideDir().empty()) return OverrideDir();
  }
  return platform::ProgramDirectory();
}

void SetProgramDirForTesting(const std::string& dir) {
  std::lock_guard<std::mutex> lock(OverrideMutex());
  OverrideDir() = dir;
}

void SetStateDirForTesting(const std::string& dir) {
  std::lock_guard<std::mutex> lock(OverrideMutex());
  OverrideStateDir() = dir;
}

std::string StateDir() {
  {
    std::lock_guard<std::mutex> lock(OverrideMutex());
    if (!OverrideStateDir().empty()) return OverrideStateDir();
    // When only the program directory is overridden, state lives there too.
    if (!OverrideDir().empty()) return OverrideDir();
  }
  return platform::ProductStateFolder();
}

// Both folders are rebuilt from StateDir on every call, so a test override takes effect at once.
std::string UpdateDir() { return StateDir() + "/update"; }
std::string DownloadDir() { return StateDir() + "/update/download"; }

bool ProgramDirIsPackageManaged() { return platform::IsPackageManaged(ProgramDir()); }

std::string ExpandMacros(const std::string& text) {
  // Text without "${" is returned unchanged without searching for each macro.
  if (text.find("${") == std::string::npos) return text;
  std::string out = text;
  // Macros are replaced in kMacroOrder, each one in all its occurrences at once; names
  // FolderOfMacro does not map, such as NETWORK, stay in the text as written. The loop stops once
  // no "${" is left.
  for (const char* name : kMacroOrder) {
    const std::string macro = std::string("${") + name + "}";
    if (out.find(macro) == std::string::npos) continue;
    bool known = false;
    const std::string value = FolderOfMacro(name, &known);
    if (!known) continue;
    out = ReplaceAll(out, macro, value);
    if (out.find("${") == std::string::npos) break;
  }
  return out;
}

// Example: "a\\\\b//c" becomes "a/b/c": every backslash turns into '/', then runs of '/' collapse
// to one.
std::string NormalizeSeparators(std::string path) {
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  // Folders joined by macros ("${INSTDIR}\data") give doubled separators.
  std::string out;
  out.reserve(path.size());
  for (char c : path) {
    if (c == '/' && !out.empty() && out.back() == '/') continue;
    out += c;
  }
  return out;
}

std::string ResolveProductPath(const std::string& raw, bool expandMacros) {
  const std::string expanded = NormalizeSeparators(expandMacros ? ExpandMacros(raw) : raw);
  // An absolute result is kept only when the raw text began with a macro; any other leading '/' is
  // stripped and the rest is joined under ProgramDir. Example: "/etc/x" gives
  // ProgramDir()+"/etc/x", while "${TEMP}x.dat" stays in the temp folder.
  if (expandMacros && StartsWith(raw, "${") && StartsWith(expanded, "/")) return expanded;
  size_t b = 0;
  while (b < expanded.size() && expanded[b] == '/') ++b;
  if (b == expanded.size()) return std::string();  // a lone separator names nothing
  return JoinPath(ProgramDir(), expanded.substr(b));
}

bool IsSafeTargetPath(const std::string& raw) {
  const std::string path = NormalizeSeparators(raw);
  // The test is textual and runs before any expansion: a leading '/' or a drive letter is refused.
  if (StartsWith(path, "/")) return false;
  if (path.size() >= 2 && path[1] == ':') return false;  // a drive letter
  // Each macro stands for a folder: "${INSTDIR}../x" leaves it.
  std::string steps;
  size_t from = 0;
  // Scans the raw text and puts a '/' in place of each macro, so "${INSTDIR}../x" becomes "/../x",
  // which HasParentStep detects.
  for (size_t at = raw.find("${"); at != std::string::npos; at = raw.find("${", from)) {
    const size_t end = raw.find('}', at + 2);
    if (end == std::string::npos) return false;
    const std::string name = raw.substr(at + 2, end - at - 2);
    bool listed = false;
    for (const char* macro : kMacroOrder) listed = listed || name == macro;
    bool known = false;
    // A name must both be in kMacroOrder and be mapped by FolderOfMacro, so listed but unmapped
    // names such as PRINTERS are refused, as is a "${" that is never closed.
    if (!listed || (FolderOfMacro(name, &known), !known)) return false;
    steps += raw.substr(from, at - from) + "/";
    from = end + 1;
  }
  steps += raw.substr(from);
  return !HasParentStep(steps);
}

std::string ResolvePackagePath(const std::string& raw) {
  std::string path = NormalizeSeparators(raw);
  size_t b = 0;
  while (b < path.size() && path[b] == '/') ++b;
  path.erase(0, b);
  // Only a first folder named "update", in any ASCII case and followed by more path, is
  // redirected: "Update/a.bin" becomes UpdateDir()+"/a.bin", while a bare "update" falls through.
  // The fall-through does not expand macros.
  const std::string first = path.substr(0, path.find('/'));
  if (path.size() > first.size() && ToLowerAscii(first) == "update")
    return JoinPath(UpdateDir(), path.substr(first.size() + 1));
  return ResolveProductPath(raw, false);
}

bool HasParentStep(const std::string& path) {
  // Wrapping the path in '/' lets a leading or trailing ".." match too (".." becomes "/../"),
  // while names such as "..a" do not match.
  const std::string p = "/" + NormalizeSeparators(path) + "/";
  return p.find("/../") != std::string::npos;
}

std::string LexicalPath(const std::string& path) {
  // Resolves "." and ".." steps by text alone, without touching the file system.
  return std::filesystem::path(NormalizeSeparators(path)).lexically_normal().string();
}

std::string JoinPath(const std::string& dir, const std::string& name) {
  // An empty dir returns name unchanged; a dir that already ends in '/' gets no second one, and
  // name itself is not checked.
  if (dir.empty()) return name;
  if (dir.back() == '/') return dir + name;
  return dir + "/" + name;
}

std::string ParentDir(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return std::string();
  // The parent of an entry at the root is "/", and a bare name has no parent and yields "".
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string OsVersionText() {
  const platform::OsVersion v = platform::GetOsVersion();
  return std::to_string(v.major) + "." + std::to_string(v.minor);
}

std::string DescribeSystem() { return platform::GetOsName(); }

}  // namespace update
