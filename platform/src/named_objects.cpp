// Named mutex (flock on a lock file), named event (atomics and a futex in
// shared memory) and named shared memory.
#include "platform/named_objects.h"

#include <fcntl.h>
#include <linux/futex.h>
#include <sys/syscall.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <new>

#include "platform/folders.h"
#include "shm_object.h"

namespace platform {

// ---------------------------------------------------------------- NamedMutex

std::unique_ptr<NamedMutex> NamedMutex::Create(const std::string& name) {
  const std::string dir = GetKnownFolder(KnownFolder::RuntimeDir);
  if (dir.empty()) return nullptr;
  const std::string path = dir + "/mutex-" + detail::EncodeObjectName(name) + ".lock";
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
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

constexpr std::uint32_t kEventMagic = 0x4c4d4557;  // "LMEW"

// The event lives in shared memory as two words and a futex: no lock is ever
// held, so a process killed at any point (inside a wait included) cannot stop
// the others. Set raises `signalled` and then bumps `sequence`; a waiter reads
// `sequence` before it looks at `signalled` and sleeps only while `sequence`
// is unchanged, so no wake-up is lost.
struct SharedEventState {
  std::uint32_t magic;
  std::uint32_t manualReset;
  std::atomic<std::uint32_t> signalled;
  std::atomic<std::uint32_t> sequence;
};
static_assert(std::atomic<std::uint32_t>::is_always_lock_free, "shared-memory atomics must be lock-free");

void InitEventState(void* memory, bool manualReset, bool initialState) {
  auto* s = new (memory) SharedEventState;
  s->manualReset = manualReset ? 1 : 0;
  s->signalled.store(initialState ? 1 : 0);
  s->sequence.store(0);
  s->magic = kEventMagic;
}

// Shared (not process-private) futex calls: the word lives in a MAP_SHARED mapping.
int FutexWait(std::atomic<std::uint32_t>* word, std::uint32_t expected, const struct timespec* absoluteDeadline) {
  return int(::syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(word), FUTEX_WAIT_BITSET, expected, absoluteDeadline,
                       nullptr, FUTEX_BITSET_MATCH_ANY));
}

void FutexWakeAll(std::atomic<std::uint32_t>* word) {
  ::syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(word), FUTEX_WAKE, INT_MAX, nullptr, nullptr, 0);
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
  if (!detail::AttachShared(
          impl->paths, sizeof(SharedEventState), true, [&](void* m) { InitEventState(m, manualReset, initialState); },
          &impl->object)) {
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
  s->signalled.store(1);
  s->sequence.fetch_add(1);
  // Everyone wakes; for an auto-reset event the first to take the signal wins
  // and the others sleep again.
  FutexWakeAll(&s->sequence);
  return true;
}

bool NamedEvent::Reset() {
  impl_->state()->signalled.store(0);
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
  for (;;) {
    std::uint32_t seen = s->sequence.load();
    if (s->manualReset) {
      if (s->signalled.load() != 0) return true;
    } else {
      std::uint32_t one = 1;
      if (s->signalled.compare_exchange_strong(one, 0)) return true;
    }
    if (timeoutMs == 0) return false;
    const int rc = FutexWait(&s->sequence, seen, timeoutMs < 0 ? nullptr : &deadline);
    // A manual-reset event releases every thread that was waiting when it was
    // set, even if another holder (another process) resets it before this
    // thread runs again: a Set always bumps the sequence.
    if (s->manualReset && s->sequence.load() != seen) return true;
    if (rc != 0 && errno == ETIMEDOUT) {
      // One last look: a Set may have come just as the time ran out.
      if (s->manualReset) return s->signalled.load() != 0;
      std::uint32_t one = 1;
      return s->signalled.compare_exchange_strong(one, 0);
    }
  }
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
