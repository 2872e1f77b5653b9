// The caller's completion event: a platform::NamedEvent* passed as HANDLE.
#pragma once
#include "platform/named_objects.h"
#include "platform/wintypes.h"

namespace update {

inline void SignalEvent(HANDLE event) {
  if (event) static_cast<platform::NamedEvent*>(event)->Set();
}

inline void ClearEvent(HANDLE event) {
  if (event) static_cast<platform::NamedEvent*>(event)->Reset();
}

}  // namespace update
