/*
 * An event with set, reset and wait. A named event uses the platform's named event, while an
 * unnamed one uses a mutex and condition variable inside this process. Impl sits behind a
 * shared_ptr, so copies of a CEventSync share one event, which lives while any holder keeps it.
 */
#include "adservice/EventSync.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "platform/encoding.h"
#include "platform/named_objects.h"

namespace orinad {

// Either a named event of the platform or one of this process.
struct CEventSync::Impl {
  std::unique_ptr<platform::NamedEvent> named;
  std::mutex lock;
  std::condition_variable changed;
  bool signalled = false;
  bool manualReset = false;

  bool Set() {
    if (named) return named->Set();
    {
      std::lock_guard<std::mutex> guard(lock);
      signalled = true;
    }
    changed.notify_all();
    return true;
  }
  bool Reset() {
    if (named) return named->Reset();
    std::lock_guard<std::mutex> guard(lock);
    signalled = false;
    return true;
  }
  // kInfinite becomes -1 for the named event, and other times are capped at INT_MAX. An auto-reset
  // event uses up its signal here, so a second WaitSignal(0) after one success returns 0.
  bool Wait(unsigned long ms) {
    if (named) return named->Wait(ms == kInfinite ? -1 : static_cast<int>(std::min<unsigned long>(ms, 0x7FFFFFFF)));
    std::unique_lock<std::mutex> guard(lock);
    const auto ready = [this] { return signalled; };
    if (ms == kInfinite) changed.wait(guard, ready);
    else if (!changed.wait_for(guard, std::chrono::milliseconds(ms), ready)) return false;
    if (!manualReset) signalled = false;  // an auto-reset event wakes one waiter
    return true;
  }
};

// A second Create is refused and the first event stays. A named event that cannot be created
// leaves no event at all. The last parameter is ignored.
int CEventSync::Create(int initialState, int manualReset, const wchar_t* name, const void*) {
  if (m_event) return 0;
  auto event = std::make_shared<Impl>();
  event->manualReset = manualReset != 0;
  event->signalled = initialState != 0;
  if (name && *name) {
    event->named = platform::NamedEvent::Create(platform::WideToUtf8(name), manualReset != 0, initialState != 0);
    if (!event->named) return 0;
  }
  m_event = std::move(event);
  return 1;
}

void CEventSync::Destroy() { m_event.reset(); }

int CEventSync::Signals() { return m_event && m_event->Set() ? 1 : 0; }

int CEventSync::NoSignals() { return m_event && m_event->Reset() ? 1 : 0; }

int CEventSync::WaitSignal(unsigned long milliseconds) { return m_event && m_event->Wait(milliseconds) ? 1 : 0; }

}  // namespace orinad
