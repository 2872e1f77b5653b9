// CEventSync: an event object. Unnamed events live in this process; a named
// one is the platform's named event, which other processes can open too.
// Copies share the one event; it is closed when the last holder lets it go.
#pragma once
#include <memory>

namespace orinad {

class CEventSync {
 public:
  CEventSync() = default;
  ~CEventSync() { Destroy(); }

  // 0 when this object already holds an event; 1 when the event was made.
  // securityAttributes is accepted for callers that pass one and has no meaning here.
  int Create(int initialState, int manualReset, const wchar_t* name = nullptr,
             const void* securityAttributes = nullptr);
  void Destroy();
  int Signals();
  int NoSignals();
  // 1 when the event was set within the time (0xFFFFFFFF waits forever), else 0.
  int WaitSignal(unsigned long milliseconds);

  struct Impl;

 private:
  std::shared_ptr<Impl> m_event;
};

constexpr unsigned long kInfinite = 0xFFFFFFFFul;

}  // namespace orinad
