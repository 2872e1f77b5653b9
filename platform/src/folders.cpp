// Known folders: the XDG base and user directories stand in for the shell folders.
#include "platform/folders.h"

#include <dlfcn.h>
#include <limits.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <vector>

#include "file_util.h"
#include "platform/debug.h"

namespace platform {

using detail::GetEnv;

namespace {

std::string StripTrailingSlash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

std::string HomeDirectory() {
  std::string home = GetEnv("HOME");
  if (!home.empty() && home[0] == '/') return StripTrailingSlash(home);
  struct passwd pw;
  struct passwd* result = nullptr;
  std::vector<char> buf(16384);
  if (::getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &result) == 0 && result && result->pw_dir &&
      result->pw_dir[0] == '/') {
    return StripTrailingSlash(result->pw_dir);
  }
  return "/tmp";
}

// An XDG base variable counts only when it holds an absolute path.
std::string XdgBase(const char* variable, const char* fallbackBelowHome) {
  std::string value = GetEnv(variable);
  if (!value.empty() && value[0] == '/') return StripTrailingSlash(value);
  return HomeDirectory() + "/" + fallbackBelowHome;
}

// Reads XDG_<NAME>_DIR from user-dirs.dirs: XDG_PICTURES_DIR="$HOME/Pictures".
std::string UserDir(const char* name, const char* fallback) {
  std::string home = HomeDirectory();
  std::string content;
  std::string key = std::string("XDG_") + name + "_DIR";
  if (detail::ReadWholeFile(XdgBase("XDG_CONFIG_HOME", ".config") + "/user-dirs.dirs", &content, nullptr, 1 << 20)) {
    std::string found;
    detail::ForEachLine(content, [&](std::string_view raw) {
      std::string_view line = detail::Trim(raw);
      if (line.size() <= key.size() + 1 || line.compare(0, key.size(), key) != 0 || line[key.size()] != '=')
        return true;
      std::string_view value = line.substr(key.size() + 1);
      if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
      if (value.compare(0, 5, "$HOME") == 0) {
        found = home + std::string(value.substr(5));
      } else if (!value.empty() && value[0] == '/') {
        found = std::string(value);
      } else {
        return true;
      }
      // "$HOME/" alone means the folder is disabled; the home itself then stands in.
      found = StripTrailingSlash(found);
      return false;
    });
    if (!found.empty()) return found;
  }
  return home + "/" + fallback;
}

// A folder we may keep named objects in: a real directory (not a link) of ours
// that nobody else can enter.
bool PrivateFolder(const std::string& dir, bool tightenMode) {
  struct stat st;
  if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) return false;
  if ((st.st_mode & 077) != 0) {
    if (!tightenMode || ::chmod(dir.c_str(), 0700) != 0) return false;
  }
  return ::access(dir.c_str(), W_OK | X_OK) == 0;
}

// $XDG_RUNTIME_DIR when it is ours, else /tmp/lumora-$UID (made 0700). When that
// name is taken by another user or by a link, a fresh private folder of this
// process is used instead, so nobody else can hold or block our names.
std::string RuntimeDirectory() {
  std::string dir = GetEnv("XDG_RUNTIME_DIR");
  if (!dir.empty() && dir[0] == '/') {
    dir = StripTrailingSlash(dir);
    struct stat st;
    if (::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() &&
        ::access(dir.c_str(), W_OK | X_OK) == 0) {
      return dir;
    }
  }
  dir = "/tmp/lumora-" + std::to_string(::getuid());
  if (::mkdir(dir.c_str(), 0700) == 0 || errno == EEXIST) {
    if (PrivateFolder(dir, true)) return dir;
  }
  static std::mutex privateLock;
  static std::string privateDir;
  std::lock_guard<std::mutex> guard(privateLock);
  if (privateDir.empty() || !PrivateFolder(privateDir, false)) {
    std::string pattern = dir + "-XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (::mkdtemp(buf.data())) privateDir = buf.data();
    DebugOutput("Lumora:" + dir + " is not ours; named objects live in " + privateDir + " for this process");
  }
  return privateDir;
}

std::string Created(const std::string& path) {
  detail::MakeDirectories(path, 0700);
  return path;
}

}  // namespace

std::string GetKnownFolder(KnownFolder folder) {
  switch (folder) {
    case KnownFolder::AppData:
    case KnownFolder::LocalAppData: return Created(XdgBase("XDG_DATA_HOME", ".local/share"));
    case KnownFolder::CommonAppData: return "/var/lib";
    case KnownFolder::Temp: {
      std::string tmp = GetEnv("TMPDIR");
      return (!tmp.empty() && tmp[0] == '/') ? StripTrailingSlash(tmp) : "/tmp";
    }
    case KnownFolder::Desktop: return UserDir("DESKTOP", "Desktop");
    case KnownFolder::Documents: return UserDir("DOCUMENTS", "Documents");
    case KnownFolder::Pictures: return UserDir("PICTURES", "Pictures");
    case KnownFolder::Music: return UserDir("MUSIC", "Music");
    case KnownFolder::Videos: return UserDir("VIDEOS", "Videos");
    case KnownFolder::Windows: return "/usr";
    case KnownFolder::System: return "/usr/lib";
    case KnownFolder::ProgramFiles: return "/opt";
    case KnownFolder::Startup: return XdgBase("XDG_CONFIG_HOME", ".config") + "/autostart";
    case KnownFolder::Profile: return HomeDirectory();
    case KnownFolder::ConfigHome: return Created(XdgBase("XDG_CONFIG_HOME", ".config"));
    case KnownFolder::StateHome: return Created(XdgBase("XDG_STATE_HOME", ".local/state"));
    case KnownFolder::RuntimeDir: return RuntimeDirectory();
  }
  return HomeDirectory();
}

std::string ProgramPath() {
  char buf[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return std::string();
  return std::string(buf, size_t(n));
}

std::string ProgramDirectory() {
  std::string path = ProgramPath();
  return path.empty() ? std::string(".") : detail::DirName(path);
}

std::string ModuleDirectory(const void* address) {
  Dl_info info;
  if (address && ::dladdr(address, &info) != 0 && info.dli_fname && info.dli_fname[0]) {
    std::string file = info.dli_fname;
    char resolved[PATH_MAX];
    if (::realpath(file.c_str(), resolved)) file = resolved;
    // The main program reports its own name, which may be relative.
    if (file.find('/') == std::string::npos) return ProgramDirectory();
    return detail::DirName(file);
  }
  return ProgramDirectory();
}

}  // namespace platform
