// What the kit's window registry (Window.cpp) and its cross-thread queue
// and message loop (MessageQueue.cpp) share. Callers use the functions of
// kit/native/Window.h: PostMessage, SendMessage, RunOnUiThread,
// DispatchPosted, RunMessageLoop, ...
#pragma once
#include <cstdint>

#include "kit/native/Window.h"

namespace kit {

// Window.cpp: whether a window record is alive, and its serial (a record
// freed and another made at the same address get different serials).
bool Alive(HWND hWnd);
bool LiveSerial(HWND hWnd, std::uint64_t* serial);

// MessageQueue.cpp: a newly installed backend starts with a loop that has
// not ended.
void ResetLoopEnded();

}  // namespace kit
