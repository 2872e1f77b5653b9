#include "shm_object.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <functional>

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
  int guard = OpenLocked(paths.guard);
  if (guard < 0) return false;
  bool ok = false;
  int shm = -1;
  int live = ::open(paths.live.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | (create ? O_CREAT : 0), 0600);
  if (live >= 0) {
    // Taking the exclusive lock succeeds only when no live process holds the object.
    bool stale = ::flock(live, LOCK_EX | LOCK_NB) == 0;
    void* data = MAP_FAILED;
    size_t mapped = size;
    if (stale && create) {
      ::shm_unlink(paths.shm.c_str());  // left by a holder that ended without cleaning up
      shm = ::shm_open(paths.shm.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
      if (shm >= 0 && ::ftruncate(shm, off_t(size)) == 0) {
        data = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, shm, 0);
        if (data != MAP_FAILED && init) init(data);
      }
      out->created = true;
    } else if (!stale) {
      shm = ::shm_open(paths.shm.c_str(), O_RDWR | O_CLOEXEC, 0600);
      struct stat st;
      if (shm >= 0 && ::fstat(shm, &st) == 0 && size_t(st.st_size) >= size) {
        data = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, shm, 0);
      }
      out->created = false;
    }
    if (data != MAP_FAILED && ::flock(live, LOCK_SH) == 0) {
      out->data = data;
      out->size = mapped;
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
  if (object.data) ::munmap(object.data, object.size);
  if (object.liveFd < 0) return;
  int guard = OpenLocked(paths.guard);
  // The last holder removes the object; the others only let go of it.
  if (::flock(object.liveFd, LOCK_EX | LOCK_NB) == 0) {
    ::shm_unlink(paths.shm.c_str());
    ::unlink(paths.live.c_str());
  }
  ::close(object.liveFd);
  if (guard >= 0) ::close(guard);
}

}  // namespace detail
}  // namespace platform
