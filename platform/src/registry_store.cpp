/*
 * Keeps one parsed copy of each registry file in a process-wide cache and runs read-modify-write
 * cycles on those files. Load compares the file's signature with the cached entry and parses again
 * only when the signature differs or the entry was read right after a change; a missing file reads
 * as the shared empty data. ModifyRegistry takes the in-process writer mutex and then the lock
 * file, and loads the current data. It runs the change on a copy and, only when something changed,
 * writes the text atomically and caches the copy under the new signature. An unparsable file is
 * renamed aside before it is rewritten.
 */
#include "registry_store.h"

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <unordered_map>

#include "file_util.h"
#include "platform/debug.h"

namespace platform {
namespace detail {

namespace {

// Failures are cached as well: with ERROR_INVALID_DATA, data stays null, and that status is
// returned until the signature changes or the entry is racy.
struct CacheEntry {
  FileSignature sig;
  LONG status = ERROR_SUCCESS;
  std::shared_ptr<const RegistryData> data;
  bool racy = false;  // read right after a change: parse again next time
};

std::mutex& CacheMutex() {
  static std::mutex m;
  return m;
}
// Keyed by the full file path and guarded by CacheMutex, which is held only around lookups and
// stores, never while reading or parsing.
std::unordered_map<std::string, CacheEntry>& Cache() {
  static std::unordered_map<std::string, CacheEntry> cache;
  return cache;
}
// Serialises writers of this process; flock serialises the processes.
std::mutex& WriteMutex() {
  static std::mutex m;
  return m;
}

// One shared empty instance is handed to every caller whose file is missing or was moved aside; it
// is const, so none can alter it.
const std::shared_ptr<const RegistryData>& EmptyData() {
  static const std::shared_ptr<const RegistryData> empty = std::make_shared<RegistryData>();
  return empty;
}

// Any errno other than the two not-found codes, unknown ones included, maps to
// ERROR_ACCESS_DENIED.
LONG ErrnoToResult(int e) {
  switch (e) {
    case ENOENT:
    case ENOTDIR: return ERROR_FILE_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS: return ERROR_ACCESS_DENIED;
    default: return ERROR_ACCESS_DENIED;
  }
}

// Loads `path` of `root`, from the cache when the file is unchanged.
LONG Load(RegRoot root, const std::string& path, std::shared_ptr<const RegistryData>* data) {
  FileSignature sig;
  // A missing file, or a missing directory on its path, is an empty registry rather than an error.
  if (!StatSignature(path, &sig)) {
    if (errno == ENOENT || errno == ENOTDIR) {
      *data = EmptyData();
      return ERROR_SUCCESS;
    }
    return ErrnoToResult(errno);
  }
  {
    std::lock_guard<std::mutex> lock(CacheMutex());
    auto it = Cache().find(path);
    if (it != Cache().end() && it->second.sig == sig && !it->second.racy) {
      *data = it->second.data;
      return it->second.status;
    }
  }
  std::string text;
  FileSignature readSig;
  // The file can vanish between the stat and the read, so ENOENT here also yields empty data;
  // EFBIG is reported as invalid data, not as access denied.
  if (!ReadWholeFile(path, &text, &readSig)) {
    if (errno == ENOENT) {
      *data = EmptyData();
      return ERROR_SUCCESS;
    }
    return errno == EFBIG ? ERROR_INVALID_DATA : ErrnoToResult(errno);
  }
  auto parsed = std::make_shared<RegistryData>();
  std::string error;
  CacheEntry entry;
  // The signature taken while reading is stored, not the earlier stat, so the cache entry matches
  // the text that was actually parsed.
  entry.sig = readSig;
  entry.racy = IsRecentlyChanged(readSig);
  if (ParseRegistry(text, RegRootName(root), parsed.get(), &error)) {
    entry.data = parsed;
  } else {
    DebugOutputF("registry: %s cannot be read (%s)", path.c_str(), error.c_str());
    entry.status = ERROR_INVALID_DATA;
  }
  {
    std::lock_guard<std::mutex> lock(CacheMutex());
    Cache()[path] = entry;
  }
  *data = entry.data;
  return entry.status;
}

// Moves a file we cannot parse out of the way so that its content survives.
bool MoveAside(const std::string& path) {
  // Example: "x.reg" becomes "x.reg.corrupt-<timestamp>", or "-1", "-2" and so on appended when
  // that name already exists, trying up to "-999".
  std::string base = path + ".corrupt-" + TimestampForFileName();
  std::string target = base;
  struct stat st;
  for (int n = 1; ::lstat(target.c_str(), &st) == 0 && n < 1000; ++n) target = base + "-" + std::to_string(n);
  if (::rename(path.c_str(), target.c_str()) != 0) return false;
  DebugOutputF("registry: unreadable %s moved to %s", path.c_str(), target.c_str());
  return true;
}

// Removes temporary files of writers that were killed before their rename.
void RemoveStaleTemporaries(const std::string& dir, const std::string& fileName) {
  std::string prefix = fileName + ".tmp.";
  DIR* d = ::opendir(dir.c_str());
  if (!d) return;
  while (struct dirent* e = ::readdir(d)) {
    std::string name = e->d_name;
    if (name.compare(0, prefix.size(), prefix) != 0) continue;
    long pid = std::atol(name.c_str() + prefix.size());
    if (pid > 0 && ::kill(pid_t(pid), 0) != 0 && errno == ESRCH) ::unlink((dir + "/" + name).c_str());
  }
  ::closedir(d);
}

}  // namespace

std::string RegistryFilePath(RegRoot root) { return RegistryDirectory() + "/" + RegRootName(root) + ".reg"; }

LONG LoadRegistry(RegRoot root, std::shared_ptr<const RegistryData>* data) {
  return Load(root, RegistryFilePath(root), data);
}

LONG ModifyRegistry(RegRoot root, const RegistryChange& change) {
  std::lock_guard<std::mutex> writer(WriteMutex());
  std::string dir = RegistryDirectory();
  if (!MakeDirectories(dir, 0700)) return ERROR_ACCESS_DENIED;
  std::string fileName = std::string(RegRootName(root)) + ".reg";
  std::string path = dir + "/" + fileName;
  FileLock lock(path + ".lock");
  if (!lock.Locked()) return ERROR_ACCESS_DENIED;
  RemoveStaleTemporaries(dir, fileName);

  std::shared_ptr<const RegistryData> current;
  // While the lock is held no other writer can replace the file, so the data loaded here is
  // exactly what the rewrite will replace.
  LONG status = Load(root, path, &current);
  if (status == ERROR_INVALID_DATA) {
    // The damaged content survives under its new name and the change starts from empty data; if
    // the rename fails, nothing is written over it.
    if (!MoveAside(path)) return ERROR_ACCESS_DENIED;
    current = EmptyData();
  } else if (status != ERROR_SUCCESS) {
    return status;
  }
  // The change works on a copy, so a change that fails or reports no change leaves both the file
  // and the cached data untouched; its code is returned as is.
  auto copy = std::make_shared<RegistryData>(*current);
  bool changed = false;
  LONG rc = change(copy.get(), &changed);
  if (rc != ERROR_SUCCESS || !changed) return rc;
  std::string text = SerializeRegistry(*copy, RegRootName(root));
  if (!WriteFileAtomically(path, text, 0600)) return ErrnoToResult(errno);
  CacheEntry entry;
  // If the new file cannot be stat-ed, the old entry stays, and the next Load decides by signature
  // as usual.
  if (StatSignature(path, &entry.sig)) {
    entry.data = std::move(copy);
    std::lock_guard<std::mutex> cacheLock(CacheMutex());
    Cache()[path] = std::move(entry);
  }
  return ERROR_SUCCESS;
}

}  // namespace detail
}  // namespace platform
