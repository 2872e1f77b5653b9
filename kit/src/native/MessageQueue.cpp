#include "MessageQueue.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <future>
#include <mutex>

#include "kit/native/Backend.h"
#include "kit/native/WindowRecord.h"
#include "kit/native/WindowWnd.h"

namespace kit {
namespace {

// One queued message, or a task for RunOnUiThread, for the UI thread.
struct Posted {
  HWND hWnd;
  std::uint64_t serial;
  UINT msg;
  WPARAM wParam;
  LPARAM lParam;
  std::promise<LRESULT>* reply;                 // set for SendMessage from another thread
  const std::function<void()>* task = nullptr;  // RunOnUiThread
};
std::mutex g_queueLock;
std::deque<Posted> g_queue;
bool g_quit = false;
int g_quitCode = 0;
// Set once the message loop has ended (or WM_QUIT was taken): nobody will
// answer cross-thread requests any more, so their callers stop waiting.
std::atomic<bool> g_loopEnded{false};

// Waits for the UI thread's answer to a queued cross-thread request. Gives up
// when the loop has ended or the time is up, taking the request back out of
// the queue so that it never runs late; a request being handled right now is
// waited for.
bool AwaitReply(std::promise<LRESULT>* reply, std::future<LRESULT>& answer, int timeoutMs, LRESULT* result) {
  const auto start = std::chrono::steady_clock::now();
  for (;;) {
    if (answer.wait_for(std::chrono::milliseconds(20)) == std::future_status::ready) {
      *result = answer.get();
      return true;
    }
    const bool late =
        timeoutMs >= 0 && std::chrono::steady_clock::now() - start >= std::chrono::milliseconds(timeoutMs);
    if (!late && !g_loopEnded) continue;
    std::lock_guard<std::mutex> lock(g_queueLock);
    auto it = std::find_if(g_queue.begin(), g_queue.end(), [reply](const Posted& p) { return p.reply == reply; });
    if (it != g_queue.end()) {
      g_queue.erase(it);
      return false;
    }
  }
}

}  // namespace

void ResetLoopEnded() { g_loopEnded = false; }

bool SendMessageTimeout(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam, int timeoutMs, LRESULT* result) {
  LRESULT ignored = 0;
  if (!result) result = &ignored;
  if (!Alive(hWnd)) return false;
  if (!IsUiThread()) {
    if (g_loopEnded) return false;
    std::promise<LRESULT> reply;
    std::future<LRESULT> answer = reply.get_future();
    {
      std::lock_guard<std::mutex> lock(g_queueLock);
      g_queue.push_back(Posted{hWnd, hWnd->serial, msg, wParam, lParam, &reply});
    }
    Backend().Wake();
    return AwaitReply(&reply, answer, timeoutMs, result);
  }
  if (hWnd->window) *result = hWnd->window->HandleMessage(msg, wParam, lParam);
  else *result = DefWindowProc(hWnd, msg, wParam, lParam);
  return true;
}

LRESULT SendMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  return SendMessageTimeout(hWnd, msg, wParam, lParam, -1, &result) ? result : 0;
}

bool RunOnUiThread(const std::function<void()>& task, int timeoutMs) {
  if (!task) return false;
  if (IsUiThread()) {
    task();
    return true;
  }
  if (g_loopEnded) return false;
  std::promise<LRESULT> reply;
  std::future<LRESULT> answer = reply.get_future();
  {
    std::lock_guard<std::mutex> lock(g_queueLock);
    g_queue.push_back(Posted{nullptr, 0, WM_NULL, 0, 0, &reply, &task});
  }
  Backend().Wake();
  LRESULT result = 0;
  return AwaitReply(&reply, answer, timeoutMs, &result);
}

bool PostMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  std::uint64_t serial;
  if (!LiveSerial(hWnd, &serial)) return false;
  {
    std::lock_guard<std::mutex> lock(g_queueLock);
    g_queue.push_back(Posted{hWnd, serial, msg, wParam, lParam, nullptr});
  }
  Backend().Wake();
  return true;
}

void PostQuitMessage(int exitCode) {
  {
    std::lock_guard<std::mutex> lock(g_queueLock);
    g_queue.push_back(Posted{nullptr, 0, WM_QUIT, static_cast<WPARAM>(exitCode), 0, nullptr});
  }
  Backend().Wake();
}

int DispatchPosted() {
  int count = 0;
  for (;;) {
    Posted item;
    {
      std::lock_guard<std::mutex> lock(g_queueLock);
      if (g_queue.empty() || g_quit) break;
      item = g_queue.front();
      g_queue.pop_front();
    }
    ++count;
    if (item.task) {
      (*item.task)();
      item.reply->set_value(0);
      continue;
    }
    if (item.msg == WM_QUIT && !item.hWnd) {
      g_quit = true;
      g_quitCode = static_cast<int>(item.wParam);
      g_loopEnded = true;
      break;
    }
    std::uint64_t serial = 0;
    const bool alive = LiveSerial(item.hWnd, &serial) && serial == item.serial;
    LRESULT result = 0;
    if (alive) {
      if (item.hWnd->window) result = item.hWnd->window->HandleMessage(item.msg, item.wParam, item.lParam);
      else result = DefWindowProc(item.hWnd, item.msg, item.wParam, item.lParam);
    }
    if (item.reply) item.reply->set_value(result);
  }
  return count;
}

bool QuitRequested() { return g_quit; }

bool RunLoopUntil(const std::function<bool()>& done) {
  Backend().RunLoop([&] { return g_quit || done(); });
  return !g_quit;
}

int RunMessageLoop() {
  g_loopEnded = false;
  Backend().RunLoop([] { return g_quit; });
  g_quit = false;
  g_loopEnded = true;  // whoever still waits for an answer stops waiting
  return g_quitCode;
}

}  // namespace kit
