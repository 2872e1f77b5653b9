#include "shm_object.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <dirent.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

#include "platform/folders.h"

namespace platform {
namespace detail {

namespace {

int OpenLocked(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return -1;
  while (::flock(fd, LOCK_EX) != 0) {
    if (errno != EINTR) {
      ::close(fd);
      return -1;
    }
  }
  return fd;
}

// Every segment starts with a header that names the live file of its runtime
// folder, so segments whose holders all ended without cleaning up (killed, or
// their runtime folder removed) can be found and removed by the next process.
constexpr std::uint32_t kSegmentMagic = 0x4c4d5348;  // "LMSH"
constexpr size_t kHeaderSize = 1024;                 // keeps the data 16-byte aligned
struct SegmentHeader {
  std::uint32_t magic;
  std::uint32_t pathLength;
  char livePath[kHeaderSize - 8];
};
static_assert(sizeof(SegmentHeader) == kHeaderSize, "header size");

std::string SegmentPrefix() { return "lumora-" + std::to_string(::getuid()) + "-"; }

std::string GuardFor(const std::string& live) {
  const std::string suffix = ".live";
  if (live.size() <= suffix.size() || live.compare(live.size() - suffix.size(), suffix.size(), suffix) != 0) return "";
  return live.substr(0, live.size() - suffix.size()) + ".guard";
}

// The live file a segment names, or "" when the segment is not one of ours in full.
std::string LivePathOf(const std::string& shmName) {
  int fd = ::shm_open(shmName.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW, 0);
  if (fd < 0) return "";
  std::string path;
  struct stat st;
  if (::fstat(fd, &st) == 0 && st.st_uid == ::getuid() && size_t(st.st_size) >= kHeaderSize) {
    SegmentHeader header;
    if (::pread(fd, &header, sizeof header, 0) == ssize_t(sizeof header) && header.magic == kSegmentMagic &&
        header.pathLength > 0 && header.pathLength < sizeof header.livePath) {
      path.assign(header.livePath, header.pathLength);
    }
  }
  ::close(fd);
  return path;
}

// Removes this user's segments that no live process holds any more.
void SweepStaleSegments(const std::string& except) {
  DIR* dir = ::opendir("/dev/shm");
  if (!dir) return;
  const std::string prefix = SegmentPrefix();
  std::vector<std::string> names;
  while (struct dirent* e = ::readdir(dir)) {
    if (std::strncmp(e->d_name, prefix.c_str(), prefix.size()) == 0) names.push_back(std::string("/") + e->d_name);
  }
  ::closedir(dir);
  for (const std::string& name : names) {
    if (name == except) continue;
    const std::string live = LivePathOf(name);
    const std::string guardPath = GuardFor(live);
    if (guardPath.empty()) continue;
    // Holders keep a shared lock on the live file; the guard keeps a creator
    // from attaching while we look.
    int guard = ::open(guardPath.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (guard >= 0 && ::flock(guard, LOCK_EX) != 0) {
      ::close(guard);
      continue;
    }
    if (LivePathOf(name) == live) {
      int liveFd = ::open(live.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
      if (liveFd < 0) {
        if (errno == ENOENT) ::shm_unlink(name.c_str());
      } else {
        if (::flock(liveFd, LOCK_EX | LOCK_NB) == 0) {
          ::shm_unlink(name.c_str());
          ::unlink(live.c_str());
        }
        ::close(liveFd);
      }
    }
    if (guard >= 0) ::close(guard);
  }
}

}  // namespace

std::string EncodeObjectName(const std::string& name) {
  std::string out;
  for (unsigned char c : name) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
        c == '.') {
      out.push_back(char(c));
    } else {
      char buf[4];
      std::snprintf(buf, sizeof buf, "%%%02X", c);
      out.append(buf);
    }
  }
  if (out.size() > 160) {
    // Keep file names within NAME_MAX; the hash keeps long names apart.
    unsigned long long h = 1469598103934665603ULL;
    for (unsigned char c : name) h = (h ^ c) * 1099511628211ULL;
    char buf[24];
    std::snprintf(buf, sizeof buf, "~%016llx", h);
    out = out.substr(0, 140) + buf;
  }
  return out;
}

SharedObjectPaths SharedPathsFor(const char* kind, const std::string& name) {
  std::string enc = EncodeObjectName(name);
  std::string dir = GetKnownFolder(KnownFolder::RuntimeDir);
  SharedObjectPaths p;
  // The segment belongs to the runtime folder, as the lock files beside it do:
  // two sessions (or test runs) with their own runtime folders never meet.
  char scope[24];
  std::snprintf(scope, sizeof scope, "%016llx", static_cast<unsigned long long>(std::hash<std::string>()(dir)));
  p.shm = "/lumora-" + std::to_string(::getuid()) + "-" + scope + "-" + kind + "-" + enc;
  p.live = dir + "/" + kind + "-" + enc + ".live";
  p.guard = dir + "/" + kind + "-" + enc + ".guard";
  return p;
}

bool AttachShared(const SharedObjectPaths& paths, size_t size, bool create, const std::function<void(void*)>& init,
                  AttachedObject* out) {
  if (size == 0) return false;
  if (create) SweepStaleSegments(paths.shm);
  int guard = OpenLocked(paths.guard);
  if (guard < 0) return false;
  bool ok = false;
  int shm = -1;
  int live = ::open(paths.live.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | (create ? O_CREAT : 0), 0600);
  if (live >= 0) {
    // Taking the exclusive lock succeeds only when no live process holds the object.
    bool stale = ::flock(live, LOCK_EX | LOCK_NB) == 0;
    void* data = MAP_FAILED;
    const size_t mapped = kHeaderSize + size;
    if (stale && create) {
      ::shm_unlink(paths.shm.c_str());  // left by a holder that ended without cleaning up
      shm = ::shm_open(paths.shm.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
      if (shm >= 0 && ::ftruncate(shm, off_t(mapped)) == 0) {
        data = ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_SHARED, shm, 0);
        if (data != MAP_FAILED) {
          auto* header = static_cast<SegmentHeader*>(data);
          header->pathLength = std::uint32_t(std::min(paths.live.size(), sizeof header->livePath - 1));
          std::memcpy(header->livePath, paths.live.data(), header->pathLength);
          header->magic = kSegmentMagic;
          if (init) init(static_cast<char*>(data) + kHeaderSize);
        }
      }
      out->created = true;
    } else if (!stale) {
      shm = ::shm_open(paths.shm.c_str(), O_RDWR | O_CLOEXEC, 0600);
      struct stat st;
      if (shm >= 0 && ::fstat(shm, &st) == 0 && size_t(st.st_size) >= mapped) {
        data = ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_SHARED, shm, 0);
      }
      out->created = false;
    }
    if (data != MAP_FAILED && ::flock(live, LOCK_SH) == 0) {
      out->data = static_cast<char*>(data) + kHeaderSize;
      out->size = size;
      out->liveFd = live;
      ok = true;
    } else {
      if (data != MAP_FAILED) ::munmap(data, mapped);
      if (out->created) ::shm_unlink(paths.shm.c_str());
      ::close(live);
    }
  }
  if (shm >= 0) ::close(shm);
  ::close(guard);
  return ok;
}

void DetachShared(const SharedObjectPaths& paths, const AttachedObject& object) {
  if (object.data) ::munmap(static_cast<char*>(object.data) - kHeaderSize, kHeaderSize + object.size);
  if (object.liveFd < 0) return;
  int guard = OpenLocked(paths.guard);
  // The last holder removes the object; the others only let go of it.
  const bool last = ::flock(object.liveFd, LOCK_EX | LOCK_NB) == 0;
  if (last) {
    ::shm_unlink(paths.shm.c_str());
    ::unlink(paths.live.c_str());
  }
  ::close(object.liveFd);
  if (guard >= 0) ::close(guard);
  if (last) SweepStaleSegments(paths.shm);
}

}  // namespace detail
}  // namespace platform
