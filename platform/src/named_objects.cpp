// Named mutex (flock on a lock file), named event (a process-shared mutex and
// condition variable in shared memory) and named shared memory.
#include "platform/named_objects.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "platform/folders.h"
#include "shm_object.h"

namespace platform {

// ---------------------------------------------------------------- NamedMutex

std::unique_ptr<NamedMutex> NamedMutex::Create(const std::string& name, ObjectScope scope) {
  std::string enc = detail::EncodeObjectName(name);
  std::string path = scope == ObjectScope::Machine ? "/tmp/lumora-mutex-" + enc + ".lock"
                                                   : GetKnownFolder(KnownFolder::RuntimeDir) + "/mutex-" + enc + ".lock";
  mode_t mode = scope == ObjectScope::Machine ? 0666 : 0600;
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, mode);
  if (fd >= 0 && scope == ObjectScope::Machine) {
    struct stat st;
    if (::fstat(fd, &st) == 0 && st.st_uid == ::getuid()) ::fchmod(fd, 0666);  // despite the umask
  }
  // A machine-wide lock file of another user may only be readable; flock works on it anyway.
  if (fd < 0 && errno == EACCES) fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return nullptr;
  bool owned = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
  return std::unique_ptr<NamedMutex>(new NamedMutex(fd, owned));
}

NamedMutex::~NamedMutex() {
  if (fd_ >= 0) ::close(fd_);  // releases the lock; the file stays so that no one races on its removal
}

bool NamedMutex::TryAcquire() {
  if (!owned_ && fd_ >= 0) owned_ = ::flock(fd_, LOCK_EX | LOCK_NB) == 0;
  return owned_;
}

// ---------------------------------------------------------------- NamedEvent

namespace {

constexpr std::uint32_t kEventMagic = 0x4c4d4556;  // "LMEV"

struct SharedEventState {
  std::uint32_t magic;
  std::int32_t manualReset;
  std::int32_t signalled;
  pthread_mutex_t mutex;
  pthread_cond_t cond;
};

void InitEventState(void* memory, bool manualReset, bool initialState) {
  auto* s = static_cast<SharedEventState*>(memory);
  pthread_mutexattr_t ma;
  pthread_mutexattr_init(&ma);
  pthread_mutexattr_setpshared(&ma, PTHREAD_PROCESS_SHARED);
  pthread_mutexattr_setrobust(&ma, PTHREAD_MUTEX_ROBUST);
  pthread_mutex_init(&s->mutex, &ma);
  pthread_mutexattr_destroy(&ma);
  pthread_condattr_t ca;
  pthread_condattr_init(&ca);
  pthread_condattr_setpshared(&ca, PTHREAD_PROCESS_SHARED);
  pthread_condattr_setclock(&ca, CLOCK_MONOTONIC);
  pthread_cond_init(&s->cond, &ca);
  pthread_condattr_destroy(&ca);
  s->manualReset = manualReset ? 1 : 0;
  s->signalled = initialState ? 1 : 0;
  s->magic = kEventMagic;
}

// Locks the shared mutex, repairing it when its holder died inside.
bool LockShared(SharedEventState* s) {
  int rc = pthread_mutex_lock(&s->mutex);
  if (rc == EOWNERDEAD) {
    pthread_mutex_consistent(&s->mutex);
    return true;
  }
  return rc == 0;
}

}  // namespace

struct NamedEvent::Impl {
  detail::SharedObjectPaths paths;
  detail::AttachedObject object;
  SharedEventState* state() const { return static_cast<SharedEventState*>(object.data); }
  ~Impl() { detail::DetachShared(paths, object); }
};

NamedEvent::NamedEvent(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
NamedEvent::~NamedEvent() = default;

std::unique_ptr<NamedEvent> NamedEvent::Create(const std::string& name, bool manualReset, bool initialState,
                                               bool* existed) {
  auto impl = std::make_unique<Impl>();
  impl->paths = detail::SharedPathsFor("event", name);
  if (!detail::AttachShared(impl->paths, sizeof(SharedEventState), true,
                            [&](void* m) { InitEventState(m, manualReset, initialState); }, &impl->object)) {
    return nullptr;
  }
  if (impl->state()->magic != kEventMagic) return nullptr;
  if (existed) *existed = !impl->object.created;
  return std::unique_ptr<NamedEvent>(new NamedEvent(std::move(impl)));
}

std::unique_ptr<NamedEvent> NamedEvent::Open(const std::string& name) {
  auto impl = std::make_unique<Impl>();
  impl->paths = detail::SharedPathsFor("event", name);
  if (!detail::AttachShared(impl->paths, sizeof(SharedEventState), false, nullptr, &impl->object)) return nullptr;
  if (impl->state()->magic != kEventMagic) return nullptr;
  return std::unique_ptr<NamedEvent>(new NamedEvent(std::move(impl)));
}

bool NamedEvent::Set() {
  SharedEventState* s = impl_->state();
  if (!LockShared(s)) return false;
  s->signalled = 1;
  if (s->manualReset) {
    pthread_cond_broadcast(&s->cond);
  } else {
    pthread_cond_signal(&s->cond);
  }
  pthread_mutex_unlock(&s->mutex);
  return true;
}

bool NamedEvent::Reset() {
  SharedEventState* s = impl_->state();
  if (!LockShared(s)) return false;
  s->signalled = 0;
  pthread_mutex_unlock(&s->mutex);
  return true;
}

bool NamedEvent::Wait(int timeoutMs) {
  SharedEventState* s = impl_->state();
  struct timespec deadline;
  clock_gettime(CLOCK_MONOTONIC, &deadline);
  if (timeoutMs > 0) {
    deadline.tv_sec += timeoutMs / 1000;
    deadline.tv_nsec += long(timeoutMs % 1000) * 1000000L;
    if (deadline.tv_nsec >= 1000000000L) {
      deadline.tv_sec += 1;
      deadline.tv_nsec -= 1000000000L;
    }
  }
  if (!LockShared(s)) return false;
  bool signalled = true;
  while (!s->signalled) {
    if (timeoutMs == 0) {
      signalled = false;
      break;
    }
    int rc = timeoutMs < 0 ? pthread_cond_wait(&s->cond, &s->mutex)
                           : pthread_cond_timedwait(&s->cond, &s->mutex, &deadline);
    if (rc == EOWNERDEAD) {
      pthread_mutex_consistent(&s->mutex);
    } else if (rc == ETIMEDOUT) {
      signalled = s->signalled != 0;
      break;
    } else if (rc != 0 && rc != EINTR) {
      pthread_mutex_unlock(&s->mutex);
      return false;
    }
  }
  if (signalled && !s->manualReset) s->signalled = 0;
  pthread_mutex_unlock(&s->mutex);
  return signalled;
}

// ------------------------------------------------------------- SharedMapping

std::unique_ptr<SharedMapping> SharedMapping::Create(const std::string& name, size_t size, bool* existed) {
  detail::AttachedObject object;
  if (!detail::AttachShared(detail::SharedPathsFor("mapping", name), size, true, nullptr, &object)) return nullptr;
  if (existed) *existed = !object.created;
  std::unique_ptr<SharedMapping> m(new SharedMapping(name, object.data, object.size, object.created));
  m->liveFd_ = object.liveFd;
  return m;
}

std::unique_ptr<SharedMapping> SharedMapping::Open(const std::string& name, size_t size) {
  detail::AttachedObject object;
  if (!detail::AttachShared(detail::SharedPathsFor("mapping", name), size, false, nullptr, &object)) return nullptr;
  std::unique_ptr<SharedMapping> m(new SharedMapping(name, object.data, object.size, false));
  m->liveFd_ = object.liveFd;
  return m;
}

SharedMapping::~SharedMapping() {
  detail::AttachedObject object;
  object.data = data_;
  object.size = size_;
  object.liveFd = liveFd_;
  object.created = creator_;
  detail::DetachShared(detail::SharedPathsFor("mapping", shmName_), object);
}

}  // namespace platform
