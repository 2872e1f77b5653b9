/*
 * Filesystem helpers built on POSIX calls: stat-based existence and size checks, an MD5 of a
 * file's contents, and copy, rename and delete steps that hand errno back to the caller.
 * CopyFileOver does the copying; RenameFile falls back to it across file systems, and RemoveFile
 * falls back to a rename.
 */
#include "file_util.h"

#include <Poco/MD5Engine.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "text_util.h"

namespace update {

namespace fs = std::filesystem;

bool FileExists(const std::string& path) {
  struct stat st {};
  // stat follows links, so a link to a regular file counts; an empty path is false without any
  // system call.
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool DirectoryExists(const std::string& path) {
  struct stat st {};
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool CreateDirectories(const std::string& path) {
  if (path.empty()) return false;
  std::error_code ec;
  fs::create_directories(path, ec);
  // Judged by the folder existing afterwards, so a folder that was already there counts as
  // success.
  return DirectoryExists(path);
}

std::int64_t FileSize(const std::string& path) {
  struct stat st {};
  if (path.empty() || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  return static_cast<std::int64_t>(st.st_size);
}

std::string FileMd5(const std::string& path, int* error) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (error) *error = errno;
    return std::string();
  }
  Poco::MD5Engine md5;
  std::vector<char> block(64 * 1024);
  for (;;) {
    const ssize_t n = ::read(fd, block.data(), block.size());
    if (n < 0) {
      // An interrupted read is retried; any other read error gives an empty digest.
      if (errno == EINTR) continue;
      if (error) *error = errno;
      ::close(fd);
      return std::string();
    }
    if (n == 0) break;
    md5.update(block.data(), static_cast<unsigned>(n));
  }
  ::close(fd);
  // digestToHex gives 32 lower-case digits, which are turned to upper case here.
  return ToUpperAscii(Poco::DigestEngine::digestToHex(md5.digest()));
}

void RemoveFile(const std::string& path) {
  if (path.empty() || DirectoryExists(path)) return;
  // A file that is already gone counts as removed.
  if (::unlink(path.c_str()) == 0 || errno == ENOENT) return;
  const std::string aside = path + ".tmp";
  if (::rename(path.c_str(), aside.c_str()) == 0) ::unlink(aside.c_str());
}

int FileMode(const std::string& path) {
  struct stat st {};
  if (path.empty() || ::stat(path.c_str(), &st) != 0) return -1;
  return static_cast<int>(st.st_mode & 07777);
}

bool CopyFileOver(const std::string& src, const std::string& dest, int* error, int mode) {
  // Written to a fresh temporary file (a link or file of that name is
  // removed, never followed) whose mode is set on the open file.
  const std::string temp = dest + ".part";
  ::unlink(temp.c_str());
  int err = 0;
  const int in = ::open(src.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st {};
  if (in < 0 || ::fstat(in, &st) != 0) err = errno;
  // O_EXCL with O_NOFOLLOW makes the open fail rather than reuse or follow anything at that name;
  // each later step runs only while err is still 0.
  const int out = err ? -1 : ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (!err && out < 0) err = errno;
  std::vector<char> block(256 * 1024);
  while (!err) {
    const ssize_t n = ::read(in, block.data(), block.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) err = errno;
    if (n <= 0) break;
    // Loops over partial writes until the whole block is out; EINTR retries the write.
    for (ssize_t done = 0; done < n && !err;) {
      const ssize_t w = ::write(out, block.data() + done, static_cast<size_t>(n - done));
      if (w < 0 && errno != EINTR) err = errno;
      if (w > 0) done += w;
    }
  }
  // Example: mode -1 with a 0777 source gives 0755; a mode of 04775 also gives 0755, since group
  // and other write and the special bits are masked off.
  const mode_t finalMode = static_cast<mode_t>(mode >= 0 ? mode : static_cast<int>(st.st_mode & 0777)) & 0755;
  if (!err && ::fchmod(out, finalMode) != 0) err = errno;
  // A failing close is reported, since buffered data may not have reached the file.
  if (out >= 0 && ::close(out) != 0 && !err) err = errno;
  if (in >= 0) ::close(in);
  // The rename replaces dest in one step, so dest holds either the old file or the complete new
  // one.
  if (!err && ::rename(temp.c_str(), dest.c_str()) != 0) err = errno;
  if (err) {
    ::unlink(temp.c_str());
    if (error) *error = err;
    return false;
  }
  return true;
}

bool RenameFile(const std::string& from, const std::string& to, int* error) {
  if (::rename(from.c_str(), to.c_str()) == 0) return true;
  int err = errno;
  // Working files and the program directory may sit on different file
  // systems: the file is copied (with its mode) and the original removed.
  if (err == EXDEV && !DirectoryExists(from)) {
    // Reached only on EXDEV, the cross-device error, and only for a non-folder; every other case
    // keeps the rename's own error.
    const int mode = FileMode(from);
    if (CopyFileOver(from, to, &err, mode >= 0 ? (mode & 07777) : -1)) {
      if (::unlink(from.c_str()) == 0 || errno == ENOENT) return true;
      // The copy is deleted again when the source cannot be removed, so the file does not end up
      // in both places.
      err = errno;
      ::unlink(to.c_str());
    }
  }
  if (error) *error = err;
  return false;
}

void RemoveTree(const std::string& path) {
  if (path.empty()) return;
  std::error_code ec;
  // Errors are ignored; a missing path leaves nothing to remove.
  fs::remove_all(path, ec);
}

}  // namespace update
