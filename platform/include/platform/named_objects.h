// Named kernel objects shared between the processes of one user session.
// Every name lives in the session's runtime folder (see folders.h): names the
// Windows product makes machine-wide included, so another user can neither
// hold nor block them.
#pragma once
#include <cstddef>
#include <memory>
#include <string>
#include <utility>

namespace platform {

// A lock file (mode 0600, O_NOFOLLOW) in the runtime folder held with flock for
// the life of the object. A crashed holder releases the name with its process.
class NamedMutex {
 public:
  // Never null unless the lock file cannot be opened at all. AlreadyExists()
  // tells that another live process holds the name (this object then does not own it).
  static std::unique_ptr<NamedMutex> Create(const std::string& name);
  ~NamedMutex();
  NamedMutex(const NamedMutex&) = delete;
  NamedMutex& operator=(const NamedMutex&) = delete;

  bool AlreadyExists() const { return !owned_; }
  bool Owned() const { return owned_; }
  // Tries again to take the name (for a process that waits for the holder to end).
  bool TryAcquire();

 private:
  NamedMutex(int fd, bool owned) : fd_(fd), owned_(owned) {}
  int fd_;
  bool owned_;
};

// A named event a second process can open, set and reset; waiting threads wake.
class NamedEvent {
 public:
  // Creates the event or opens it when it exists (existed reports which).
  static std::unique_ptr<NamedEvent> Create(const std::string& name, bool manualReset, bool initialState,
                                            bool* existed = nullptr);
  // Opens an event created by a live process; null when there is none.
  static std::unique_ptr<NamedEvent> Open(const std::string& name);
  ~NamedEvent();
  NamedEvent(const NamedEvent&) = delete;
  NamedEvent& operator=(const NamedEvent&) = delete;

  bool Set();
  bool Reset();
  // Waits up to timeoutMs (-1 = forever). True when signalled; an auto-reset
  // event is reset by the wake-up.
  bool Wait(int timeoutMs);

  struct Impl;

 private:
  explicit NamedEvent(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// A named shared-memory block (shm_open), zero-filled when created.
class SharedMapping {
 public:
  static std::unique_ptr<SharedMapping> Create(const std::string& name, size_t size, bool* existed = nullptr);
  // Opens a mapping created by a live process; null when there is none.
  static std::unique_ptr<SharedMapping> Open(const std::string& name, size_t size);
  ~SharedMapping();
  SharedMapping(const SharedMapping&) = delete;
  SharedMapping& operator=(const SharedMapping&) = delete;

  void* Data() const { return data_; }
  size_t Size() const { return size_; }

 private:
  SharedMapping(std::string shmName, void* data, size_t size, bool creator)
      : shmName_(std::move(shmName)), data_(data), size_(size), creator_(creator) {}
  std::string shmName_;
  void* data_;
  size_t size_;
  bool creator_;
  int liveFd_ = -1;  // shared lock that marks this process as a holder
};

}  // namespace platform
