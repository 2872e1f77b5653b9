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
      if (errno == EINTR) continue;
      if (error) *error = errno;
      ::close(fd);
      return std::string();
    }
    if (n == 0) break;
    md5.update(block.data(), static_cast<unsigned>(n));
  }
  ::close(fd);
  return ToUpperAscii(Poco::DigestEngine::digestToHex(md5.digest()));
}

void RemoveFile(const std::string& path) {
  if (path.empty() || DirectoryExists(path)) return;
  ::chmod(path.c_str(), 0644);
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
  std::error_code ec;
  const std::string temp = dest + ".part";
  fs::copy_file(src, temp, fs::copy_options::overwrite_existing, ec);
  if (!ec && mode >= 0 && ::chmod(temp.c_str(), static_cast<mode_t>(mode)) != 0) {
    ec.assign(errno, std::generic_category());
  }
  if (!ec && ::rename(temp.c_str(), dest.c_str()) != 0) ec.assign(errno, std::generic_category());
  if (ec) {
    ::unlink(temp.c_str());
    if (error) *error = ec.value();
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
    const int mode = FileMode(from);
    if (CopyFileOver(from, to, &err, mode >= 0 ? (mode & 07777) : -1)) {
      if (::unlink(from.c_str()) == 0 || errno == ENOENT) return true;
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
  fs::remove_all(path, ec);
}

}  // namespace update
