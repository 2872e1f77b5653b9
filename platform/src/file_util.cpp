/*
 * POSIX helpers for reading, writing and locking files, plus small path and ASCII string
 * utilities. A FileSignature built from stat data (device, inode, size, nanosecond mtime and
 * ctime) lets callers tell whether a file changed between reads. ReadWholeFile fills it from the
 * same fstat that sizes the read, and IsRecentlyChanged flags signatures too fresh to trust.
 * Failing file functions return false and restore errno from the first failure after cleanup calls
 * such as close, which could overwrite it.
 */
#include "file_util.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <ctime>

namespace platform {
namespace detail {

namespace {

// Seconds are widened to 64 bits before the multiplication, so a 32-bit time_t cannot overflow
// here.
std::int64_t ToNs(const timespec& ts) { return std::int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec; }

void FillSignature(const struct stat& st, FileSignature* sig) {
  sig->dev = st.st_dev;
  sig->ino = st.st_ino;
  sig->size = st.st_size;
  sig->mtimeNs = ToNs(st.st_mtim);
  sig->ctimeNs = ToNs(st.st_ctim);
}

// Loops because write may accept fewer bytes than asked. EINTR retries without advancing; any
// other error returns false with errno from write.
bool WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= size_t(n);
  }
  return true;
}

}  // namespace

bool IsRecentlyChanged(const FileSignature& sig) {
  struct timespec now;
  ::clock_gettime(CLOCK_REALTIME, &now);
  // 100 ms: if the newer of mtime and ctime is 40 ms old the file counts as recent; if it is 150
  // ms old it does not.
  constexpr std::int64_t kTickMarginNs = 100 * 1000000LL;
  return ToNs(now) - std::max(sig.mtimeNs, sig.ctimeNs) < kTickMarginNs;
}

bool StatSignature(const std::string& path, FileSignature* sig) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return false;
  FillSignature(st, sig);
  return true;
}

bool ReadWholeFile(const std::string& path, std::string* content, FileSignature* sig, size_t maxBytes) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    int e = errno;
    ::close(fd);
    errno = e;
    return false;
  }
  if (S_ISDIR(st.st_mode)) {
    ::close(fd);
    errno = EISDIR;
    return false;
  }
  // Refuses an oversized file before reading anything. The per-chunk check below still applies if
  // the file grows after fstat.
  if (size_t(st.st_size) > maxBytes) {
    ::close(fd);
    errno = EFBIG;
    return false;
  }
  content->clear();
  content->reserve(size_t(st.st_size));
  char buffer[65536];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      int e = errno;
      ::close(fd);
      errno = e;
      return false;
    }
    if (n == 0) break;
    if (content->size() + size_t(n) > maxBytes) {
      ::close(fd);
      errno = EFBIG;
      return false;
    }
    content->append(buffer, size_t(n));
  }
  if (sig) FillSignature(st, sig);
  ::close(fd);
  return true;
}

bool WriteFileAtomically(const std::string& path, std::string_view content, mode_t mode) {
  static std::atomic<unsigned> counter{0};
  struct stat old;
  // An existing file keeps all its permission bits, including setuid, setgid and sticky (07777),
  // in place of the mode argument.
  if (::stat(path.c_str(), &old) == 0) mode = old.st_mode & 07777;
  std::string tmp = path + ".tmp." + std::to_string(::getpid()) + "." + std::to_string(counter++);
  // O_EXCL fails rather than reuse an existing entry of that name, and O_NOFOLLOW refuses a
  // symbolic link. Mode 0600 keeps the partial file private until fchmod applies the final mode.
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return false;
  // Data is synced before the rename, so the final name never points at content not yet written to
  // disk.
  bool ok = WriteAll(fd, content.data(), content.size()) && ::fchmod(fd, mode) == 0 && ::fdatasync(fd) == 0;
  int e = errno;
  // A close error counts only when every earlier step succeeded, so errno always reports the first
  // failure.
  if (::close(fd) != 0 && ok) {
    ok = false;
    e = errno;
  }
  if (ok && ::rename(tmp.c_str(), path.c_str()) != 0) {
    ok = false;
    e = errno;
  }
  if (!ok) {
    ::unlink(tmp.c_str());
    errno = e;
  }
  return ok;
}

bool MakeDirectories(const std::string& path, mode_t mode) {
  if (path.empty()) {
    errno = ENOENT;
    return false;
  }
  struct stat st;
  if (::stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return true;
    errno = ENOTDIR;
    return false;
  }
  // Creates each prefix ending before a slash, then the whole path: "/a/b" tries "/a" and then
  // "/a/b". EEXIST is accepted for prefixes that already exist.
  size_t pos = 0;
  while (pos != std::string::npos) {
    pos = path.find('/', pos + 1);
    std::string part = path.substr(0, pos);
    if (part.empty()) continue;
    if (::mkdir(part.c_str(), mode) != 0 && errno != EEXIST) return false;
  }
  // The final stat confirms the result is a directory, since mkdir also reports EEXIST when the
  // entry is a file.
  if (::stat(path.c_str(), &st) != 0) return false;
  if (!S_ISDIR(st.st_mode)) {
    errno = ENOTDIR;
    return false;
  }
  return true;
}

std::string DirName(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string BaseName(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Blocks until the exclusive lock is held, retrying on EINTR. Any other failure closes the file
// and leaves fd_ at -1, so Locked() reports false.
FileLock::FileLock(const std::string& lockPath, mode_t mode) {
  fd_ = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, mode);
  if (fd_ < 0) return;
  while (::flock(fd_, LOCK_EX) != 0) {
    if (errno != EINTR) {
      ::close(fd_);
      fd_ = -1;
      return;
    }
  }
}

FileLock::~FileLock() {
  if (fd_ >= 0) ::close(fd_);  // closing releases the flock
}

std::string AsciiLower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  }
  return out;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// Strips only space, tab, CR and LF. The result is a view into text and is valid only while that
// storage lives.
std::string_view Trim(std::string_view text) {
  size_t b = 0, e = text.size();
  while (b < e && (text[b] == ' ' || text[b] == '\t' || text[b] == '\r' || text[b] == '\n')) ++b;
  while (e > b && (text[e - 1] == ' ' || text[e - 1] == '\t' || text[e - 1] == '\r' || text[e - 1] == '\n')) --e;
  return text.substr(b, e - b);
}

std::string GetEnv(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

std::string TimestampForFileName() {
  time_t now = ::time(nullptr);
  struct tm tmv;
  ::localtime_r(&now, &tmv);
  char buf[32];
  ::strftime(buf, sizeof buf, "%Y%m%d-%H%M%S", &tmv);
  return buf;
}

}  // namespace detail
}  // namespace platform
