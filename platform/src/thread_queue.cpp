// Per-thread message queues: a deque with a mutex and a condition variable per
// thread, found through one process-wide table by kernel thread id.
#include "platform/thread_queue.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace platform {

namespace {

// Posting beyond this fails, as a flooded queue does on the desktop we stand in for.
constexpr size_t kMaxQueuedMessages = 10000;

struct Queue {
  std::mutex mutex;
  std::condition_variable cv;
  std::deque<ThreadMessage> messages;
};

std::mutex g_tableMutex;
std::unordered_map<ThreadId, std::shared_ptr<Queue>>& Table() {
  static auto* table = new std::unordered_map<ThreadId, std::shared_ptr<Queue>>();  // outlives thread exits at shutdown
  return *table;
}

// Removes the thread's queue when the thread ends.
struct QueueOwner {
  std::shared_ptr<Queue> queue;
  ThreadId id = 0;
  ~QueueOwner() { Drop(); }
  void Drop() {
    if (!queue) return;
    std::lock_guard<std::mutex> lock(g_tableMutex);
    auto it = Table().find(id);
    if (it != Table().end() && it->second == queue) Table().erase(it);
    queue.reset();
  }
};
thread_local QueueOwner t_owner;

Queue* OwnQueue() {
  EnsureThreadQueue();
  return t_owner.queue.get();
}

std::shared_ptr<Queue> FindQueue(ThreadId thread) {
  std::lock_guard<std::mutex> lock(g_tableMutex);
  auto it = Table().find(thread);
  return it == Table().end() ? nullptr : it->second;
}

}  // namespace

// Not cached: a forked child's thread has a new id.
ThreadId CurrentThreadId() { return ThreadId(::syscall(SYS_gettid)); }

void EnsureThreadQueue() {
  if (t_owner.queue) return;
  auto queue = std::make_shared<Queue>();
  ThreadId id = CurrentThreadId();
  {
    std::lock_guard<std::mutex> lock(g_tableMutex);
    Table()[id] = queue;
  }
  t_owner.queue = queue;
  t_owner.id = id;
}

void DestroyThreadQueue() { t_owner.Drop(); }

bool PostThreadMessage(ThreadId thread, UINT message, WPARAM wParam, LPARAM lParam) {
  std::shared_ptr<Queue> queue = FindQueue(thread);
  if (!queue) return false;
  {
    std::lock_guard<std::mutex> lock(queue->mutex);
    if (queue->messages.size() >= kMaxQueuedMessages) return false;
    queue->messages.push_back(ThreadMessage{message, wParam, lParam});
  }
  queue->cv.notify_one();
  return true;
}

bool GetThreadMessage(ThreadMessage* msg) {
  Queue* q = OwnQueue();
  std::unique_lock<std::mutex> lock(q->mutex);
  q->cv.wait(lock, [q] { return !q->messages.empty(); });
  *msg = q->messages.front();
  q->messages.pop_front();
  return msg->message != WM_QUIT;
}

bool WaitThreadMessage(ThreadMessage* msg, int timeoutMs) {
  Queue* q = OwnQueue();
  std::unique_lock<std::mutex> lock(q->mutex);
  auto ready = [q] { return !q->messages.empty(); };
  if (timeoutMs < 0) {
    q->cv.wait(lock, ready);
  } else if (!q->cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), ready)) {
    return false;
  }
  *msg = q->messages.front();
  q->messages.pop_front();
  return true;
}

bool PeekThreadMessage(ThreadMessage* msg, bool remove) {
  Queue* q = OwnQueue();
  std::lock_guard<std::mutex> lock(q->mutex);
  if (q->messages.empty()) return false;
  *msg = q->messages.front();
  if (remove) q->messages.pop_front();
  return true;
}

void PostQuitThreadMessage(int exitCode) {
  Queue* q = OwnQueue();
  {
    std::lock_guard<std::mutex> lock(q->mutex);
    q->messages.push_back(ThreadMessage{WM_QUIT, WPARAM(exitCode), 0});
  }
  q->cv.notify_one();
}

}  // namespace platform
