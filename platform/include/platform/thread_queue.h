// Per-thread message queues: post a numbered message with two word-sized
// arguments to a thread id; the thread gets them in order until WM_QUIT.
// A thread has a queue once it calls EnsureThreadQueue (or any Get/Peek call);
// the queue goes away when the thread ends or calls DestroyThreadQueue.
#pragma once
#include "platform/wintypes.h"

namespace platform {

using ThreadId = DWORD;

struct ThreadMessage {
  UINT message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
};

// The kernel thread id (gettid) of the caller.
ThreadId CurrentThreadId();

void EnsureThreadQueue();
void DestroyThreadQueue();
// False when the thread has no queue.
bool PostThreadMessage(ThreadId thread, UINT message, WPARAM wParam, LPARAM lParam);
// Blocks for the next message. Returns false for WM_QUIT (its wParam is the exit code), true otherwise.
bool GetThreadMessage(ThreadMessage* msg);
// Waits up to timeoutMs; false on time-out (msg untouched). WM_QUIT is returned like any message.
bool WaitThreadMessage(ThreadMessage* msg, int timeoutMs);
// Non-blocking; remove=false leaves the message in the queue.
bool PeekThreadMessage(ThreadMessage* msg, bool remove);
// Posts WM_QUIT with the exit code to the calling thread's queue.
void PostQuitThreadMessage(int exitCode);

}  // namespace platform
