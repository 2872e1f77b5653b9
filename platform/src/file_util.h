// Small file helpers shared by the registry, the INI files and the named objects.
#pragma once
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {
namespace detail {

// What identifies one version of a file: a rewrite through rename gives a new
// inode, an in-place edit a new size or time stamp.
struct FileSignature {
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = -1;
  std::int64_t mtimeNs = 0;
  std::int64_t ctimeNs = 0;
  bool operator==(const FileSignature& o) const {
    return dev == o.dev && ino == o.ino && size == o.size && mtimeNs == o.mtimeNs && ctimeNs == o.ctimeNs;
  }
  bool operator!=(const FileSignature& o) const { return !(*this == o); }
};

// True when the file changed so recently that a further change within the
// same clock tick would leave the signature as it is: a cache must not trust
// what it read from such a file.
bool IsRecentlyChanged(const FileSignature& sig);

// False with errno set when the file cannot be stat'ed.
bool StatSignature(const std::string& path, FileSignature* sig);

// Reads the whole file (at most maxBytes). False with errno set on failure
// (EFBIG when the file is larger than maxBytes).
bool ReadWholeFile(const std::string& path, std::string* content, FileSignature* sig = nullptr,
                   size_t maxBytes = 64u << 20);

// Writes `content` to a temporary file beside `path`, syncs it and renames it
// over `path`, so readers see the old or the new file, never a mix. The new
// file gets `mode` (or the old file's mode when it exists). False with errno set.
bool WriteFileAtomically(const std::string& path, std::string_view content, mode_t mode = 0644);

// mkdir -p; existing directories are fine. False with errno set.
bool MakeDirectories(const std::string& path, mode_t mode = 0755);

std::string DirName(const std::string& path);
std::string BaseName(const std::string& path);

// An exclusive flock on a lock file, held for the life of the object.
class FileLock {
 public:
  explicit FileLock(const std::string& lockPath, mode_t mode = 0600);
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  bool Locked() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

// ASCII lower case; other bytes (UTF-8 sequences) are kept.
std::string AsciiLower(std::string_view text);
bool EqualsNoCase(std::string_view a, std::string_view b);
std::string_view Trim(std::string_view text);

// Calls f(line) for every line of `text` (without "\n" / "\r\n"); f returns
// false to stop early.
template <typename F>
void ForEachLine(std::string_view text, F&& f) {
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    pos = end + 1;
    if (!f(line)) return;
  }
}

// Reads the current value of an environment variable; empty when unset.
std::string GetEnv(const char* name);

// "20261213-074512": local time for names of files moved aside.
std::string TimestampForFileName();

}  // namespace detail
}  // namespace platform
