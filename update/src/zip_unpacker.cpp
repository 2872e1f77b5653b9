/*
 * Unpacks a zip archive into a target folder with minizip, refusing entries that would land
 * outside it or be written through a symbolic link. UnpackZip opens the archive, waiting while the
 * file cannot be read, and walks the central directory entry by entry. It filters each name
 * through SafeEntryName and skips symlink entries and paths that cross a link. It creates folders
 * and writes files with ExtractCurrent, which counts every byte against one shared size budget.
 * Files that carry Unix permission bits keep them and are listed in withStoredMode. The first hard
 * error stops the walk with result.ok false; files already written stay listed.
 */
#include "zip_unpacker.h"

#include <fcntl.h>
#include <minizip/unzip.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <thread>

#include "file_util.h"
#include "text_util.h"
#include "update_paths.h"

namespace update {

namespace {

// In the zip format, the high byte of "version made by" names the creating system, where 3 is
// Unix. Unix entries keep st_mode in the upper 16 bits of the external attributes.
constexpr unsigned kMadeByUnix = 3;

bool IsSymlinkEntry(const unz_file_info64& info) {
  const unsigned madeBy = static_cast<unsigned>(info.version >> 8);
  const unsigned mode = static_cast<unsigned>(info.external_fa >> 16);
  return madeBy == kMadeByUnix && (mode & S_IFMT) == S_IFLNK;
}

// Permission bits of a file entry made on Unix, never writable by others
// (masked with 0755); -1 when the archive stores none.
int StoredMode(const unz_file_info64& info) {
  const unsigned madeBy = static_cast<unsigned>(info.version >> 8);
  const unsigned mode = static_cast<unsigned>(info.external_fa >> 16);
  // For example, stored mode 0100777 yields 0755 and 0100644 yields 0644. A mode with no
  // permission bits, such as 0100000, yields -1.
  if (madeBy != kMadeByUnix || (mode & 0777) == 0) return -1;
  return static_cast<int>(mode & 0755);
}

// True when a folder between `base` and `path` (below it) is a symbolic
// link or not a folder: nothing is written through a link.
bool PassesThroughLink(const std::string& base, const std::string& path) {
  // For base "/t" and path "/t/a/b/f", the loop checks "/t/a" and then "/t/a/b". The last part "f"
  // is never checked. lstat does not follow links, so a link shows up as a non-folder.
  std::string at = base;
  size_t from = base.size() + 1;
  for (size_t slash = path.find('/', from); slash != std::string::npos; slash = path.find('/', from)) {
    at = path.substr(0, slash);
    from = slash + 1;
    struct stat st {};
    if (::lstat(at.c_str(), &st) != 0) return false;  // made afresh below
    if (!S_ISDIR(st.st_mode)) return true;
  }
  return false;
}

// An entry name that stays inside the target folder, '/'-separated; "" when refused.
std::string SafeEntryName(const std::string& raw) {
  std::string name = raw;
  for (char& c : name) {
    if (c == '\\') c = '/';
  }
  // Backslashes are already slashes at this point, so "..\x" is caught too. Any ".." refuses the
  // name, even inside a part such as "a..b".
  if (name.empty() || name[0] == '/' || name.find("..") != std::string::npos) return std::string();
  if (name.size() >= 2 && name[1] == ':') return std::string();  // drive-letter names
  // The raw name is built from size_filename, so it can carry an embedded NUL.
  if (name.find('\0') != std::string::npos) return std::string();
  return NormalizeSeparators(name);
}

// Writes the current entry to `dest` (a link or file there is replaced, never
// followed); `*budget` is what may still be unpacked in all.
bool ExtractCurrent(unzFile zip, const std::string& dest, int mode, std::uint64_t* budget, std::string* error) {
  if (unzOpenCurrentFile(zip) != UNZ_OK) {
    *error = "cannot open entry";
    return false;
  }
  ::unlink(dest.c_str());
  const int fd = ::open(dest.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) {
    *error = "cannot create " + dest;
    unzCloseCurrentFile(zip);
    return false;
  }
  char buffer[64 * 1024];
  bool ok = true;
  for (;;) {
    const int n = unzReadCurrentFile(zip, buffer, sizeof(buffer));
    if (n < 0) {
      *error = "corrupt entry data";
      ok = false;
      break;
    }
    if (n == 0) break;
    // The check runs before writing, so a chunk larger than the remaining budget fails the whole
    // entry.
    if (static_cast<std::uint64_t>(n) > *budget) {
      *error = "the unpacked files exceed the size an update may have";
      ok = false;
      break;
    }
    *budget -= static_cast<std::uint64_t>(n);
    const char* p = buffer;
    int left = n;
    while (left > 0) {
      // write may write only part of the chunk, so the loop continues from where it stopped and
      // retries on EINTR.
      const ssize_t w = ::write(fd, p, static_cast<size_t>(left));
      if (w < 0) {
        if (errno == EINTR) continue;
        *error = "cannot write " + dest;
        ok = false;
        break;
      }
      p += w;
      left -= static_cast<int>(w);
    }
    if (!ok) break;
  }
  // Without a stored mode, the file keeps the 0644 it was created with, minus the umask.
  if (ok && mode >= 0 && ::fchmod(fd, static_cast<mode_t>(mode)) != 0) {
    *error = "cannot set the mode of " + dest;
    ok = false;
  }
  if (::close(fd) != 0 && ok) {
    *error = "cannot write " + dest;
    ok = false;
  }
  // minizip reports a CRC mismatch only on close, after all the data has been read, so this check
  // comes last.
  if (unzCloseCurrentFile(zip) != UNZ_OK && ok) {
    *error = "checksum error in entry";
    ok = false;
  }
  // A failed entry leaves no partial file behind.
  if (!ok) ::unlink(dest.c_str());
  return ok;
}

}  // namespace

UnpackResult UnpackZip(const std::string& zipPath, const std::string& targetDir, int openRetries,
                       std::uint64_t maxTotalBytes) {
  UnpackResult result;
  if (targetDir.empty()) {
    result.error = "empty target folder";
    return result;
  }
  unzFile zip = unzOpen64(zipPath.c_str());
  // With openRetries 3, the loop waits up to three times, one second each. It stops early when the
  // file opens with open(), because then the archive itself is unreadable and waiting would not
  // help.
  for (int attempt = 0; !zip && attempt < openRetries; ++attempt) {
    // Only a file that cannot be read at all is worth waiting for; a damaged
    // archive stays damaged.
    const int fd = ::open(zipPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
      ::close(fd);
      break;
    }
    std::this_thread::sleep_for(std::chrono::seconds(1));
    zip = unzOpen64(zipPath.c_str());
  }
  if (!zip) {
    result.error = "cannot open archive " + zipPath;
    return result;
  }
  if (!CreateDirectories(targetDir)) {
    unzClose(zip);
    result.error = "cannot create " + targetDir;
    return result;
  }
  int rc = unzGoToFirstFile(zip);
  if (rc != UNZ_OK) {
    unzClose(zip);
    result.error = "archive has no readable entries";
    return result;
  }
  bool ok = true;
  std::uint64_t budget = maxTotalBytes;
  while (rc == UNZ_OK) {
    unz_file_info64 info{};
    char rawName[4096];
    // One byte is kept free so the name can always be terminated.
    if (unzGetCurrentFileInfo64(zip, &info, rawName, sizeof(rawName) - 1, nullptr, 0, nullptr, 0) != UNZ_OK) {
      result.error = "corrupt central directory";
      ok = false;
      break;
    }
    rawName[sizeof(rawName) - 1] = '\0';
    // A name longer than the buffer is cut to its size.
    const std::string raw(rawName, std::min<size_t>(info.size_filename, sizeof(rawName) - 1));
    const std::string name = SafeEntryName(raw);
    if (name.empty() || IsSymlinkEntry(info)) {
      result.skipped.push_back(raw);
    } else if (PassesThroughLink(targetDir, JoinPath(targetDir, name))) {
      result.skipped.push_back(raw);
    } else if (name.back() == '/') {
      if (!CreateDirectories(JoinPath(targetDir, name))) {
        result.error = "cannot create " + name;
        ok = false;
        break;
      }
    } else {
      const std::string dest = JoinPath(targetDir, name);
      const std::string parent = ParentDir(dest);
      if (!parent.empty() && !CreateDirectories(parent)) {
        result.error = "cannot create folder of " + name;
        ok = false;
        break;
      }
      const int mode = StoredMode(info);
      // The link test runs again after the parent folders exist, just before the file is opened.
      if (PassesThroughLink(targetDir, dest) || !ExtractCurrent(zip, dest, mode, &budget, &result.error)) {
        // ExtractCurrent always sets an error when it fails, so an empty error here means the link
        // test refused the path.
        if (result.error.empty()) result.error = "a folder of " + name + " is a link";
        ok = false;
        break;
      }
      result.files.push_back(dest);
      if (mode >= 0) result.withStoredMode.insert(dest);
    }
    rc = unzGoToNextFile(zip);
  }
  // The walk ends when unzGoToNextFile stops returning UNZ_OK. Only the end of the list counts as
  // a normal finish.
  if (ok && rc != UNZ_END_OF_LIST_OF_FILE) {
    result.error = "corrupt archive";
    ok = false;
  }
  unzClose(zip);
  result.ok = ok;
  return result;
}

}  // namespace update
