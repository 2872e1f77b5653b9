// A stand-in for libUpdate.so with the same exports, driven by the tests:
// the download takes a set time, the task ends in a chosen state, and the
// calls are counted. Built once complete and once without TarnGetTargetVersion.
#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/named_objects.h"
#include "update/update_api.h"

// FAKE_API gives each export C linkage and default visibility, so a caller can find it with dlsym
// under its plain name, as the tests do with FakeEngineConfigure.
#define FAKE_API extern "C" __attribute__((visibility("default")))

namespace {

// FakeEngineConfigure passes seven values, so building Settings from them leaves total at its
// default of 1000000 bytes for every configuration.
struct Settings {
  int downloadMs = 300;
  int taskCount = 1;
  int finalState = kTaskReady;
  int errorCode = 0;
  int applyResult = 0;
  int queryResult = 0;
  int needQuit = 0;
  int total = 1000000;
};

// One Engine holds the simulated download: Start runs a worker thread that moves received_ and
// state_ over time, and Join stops it. Join sets cancel_, waits, then clears it, so a Join during
// a download leaves state_ at kTaskCancelled.
class Engine {
 public:
  ~Engine() { Join(); }
  void Join() {
    cancel_ = true;
    if (worker_.joinable()) worker_.join();
    cancel_ = false;
  }
  // Join comes first, so at most one worker runs and the previous one has finished writing
  // received_ and state_ before they are reset here.
  void Start(platform::NamedEvent* event) {
    Join();
    received_ = 0;
    state_ = kTaskDownloading;
    worker_ = std::thread([this, event] {
      const auto begin = std::chrono::steady_clock::now();
      for (;;) {
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count();
        if (cancel_) {
          state_ = kTaskCancelled;
          break;
        }
        // Checked before the division below, so a downloadMs of 0 ends on the first pass and is
        // never divided by.
        if (ms >= settings.downloadMs) {
          received_ = settings.total;
          state_ = settings.finalState;
          break;
        }
        // Progress grows linearly: with downloadMs 400 and total 1000000, at 100 ms received_ is
        // 250000.
        received_ = static_cast<int>(settings.total * ms / settings.downloadMs);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      // Set on both ways out of the loop, so a caller waiting on the event wakes after completion
      // and after cancellation alike.
      if (event) event->Set();
    });
  }

  Settings settings;
  std::atomic<bool> queried{false};
  std::atomic<int> tasksCalls{0};
  std::atomic<int> cancelCalls{0};
  std::atomic<int> received_{0};
  std::atomic<int> state_{kTaskCreated};

 private:
  std::atomic<bool> cancel_{false};
  std::thread worker_;
};

// A function-local static, so every export in the library works on the same Engine.
Engine& Fake() {
  static Engine engine;
  return engine;
}

// memset first and copying at most size minus one bytes keep name terminated even when the source
// is longer.
void Fill(TaskState* task, const char* name) {
  std::memset(task, 0, sizeof *task);
  std::strncpy(task->name, name, sizeof task->name - 1);
  task->state = Fake().state_;
  task->received = Fake().received_;
  task->total = Fake().settings.total;
}

}  // namespace

FAKE_API void FakeEngineConfigure(int downloadMs, int taskCount, int finalState, int errorCode, int applyResult,
                                  int queryResult, int needQuit) {
  // The worker is joined before settings is replaced, and state_ is reset afterwards because that
  // Join may have left it at kTaskCancelled.
  Fake().Join();
  Fake().settings = Settings{downloadMs, taskCount, finalState, errorCode, applyResult, queryResult, needQuit};
  Fake().queried = false;
  Fake().tasksCalls = 0;
  Fake().cancelCalls = 0;
  Fake().state_ = kTaskCreated;
}
FAKE_API int FakeEngineTasksCalls() { return Fake().tasksCalls; }
FAKE_API int FakeEngineCancelCalls() { return Fake().cancelCalls; }
FAKE_API void FakeEngineJoin() { Fake().Join(); }

FAKE_API int TarnQueryUpdate(const char*, const char*, const char*, int* isInstaller) {
  if (isInstaller) *isInstaller = 0;
  // Only query results 0 and 6 allow a later TarnDownloadUpdate.
  Fake().queried = Fake().settings.queryResult == 0 || Fake().settings.queryResult == 6;
  return Fake().settings.queryResult;
}
FAKE_API int TarnDownloadUpdate(HANDLE event) {
  auto* named = reinterpret_cast<platform::NamedEvent*>(event);
  // The event is still set on refusal, so a caller waiting on it is not left blocked.
  if (!Fake().queried) {
    if (named) named->Set();
    return kResultQueryFirst;
  }
  Fake().Start(named);
  return 0;
}
FAKE_API int TarnApplyUpdate(int* needRestart) {
  if (needRestart) *needRestart = 0;
  return Fake().settings.applyResult;
}
FAKE_API void TarnUpdateCancel() {
  ++Fake().cancelCalls;
  // Joining makes the cancel synchronous: the worker has stored kTaskCancelled and set its event
  // before this returns.
  Fake().Join();
}
FAKE_API void TarnDestroyUpdater() {}
FAKE_API int TarnGetErrorCode() { return Fake().settings.errorCode; }
FAKE_API int TarnGetIsNeedTarnQuit(int* needQuit) {
  if (needQuit) *needQuit = Fake().settings.needQuit;
  return 0;
}
// Returns 1 when size is null or there are no tasks, 2 with *size set to the bytes needed when the
// buffer is missing or short (two tasks need 2 * sizeof(TaskState)), else 0 after filling every
// task.
FAKE_API int TarnGetTasksState(TaskState* buffer, unsigned* size) {
  ++Fake().tasksCalls;
  const unsigned count = static_cast<unsigned>(Fake().settings.taskCount);
  if (!size || count == 0) return 1;
  if (!buffer || *size < count * sizeof(TaskState)) {
    *size = count * sizeof(TaskState);
    return 2;
  }
  for (unsigned i = 0; i < count; ++i) Fill(&buffer[i], i == 0 ? "first" : "second");
  return 0;
}
#ifndef FAKE_NO_TARGET_VERSION
// Success returns 1; a short or missing buffer gets *length set to 6, the size including the
// terminator, and 2; a null length returns 0.
FAKE_API int TarnGetTargetVersion(char* buffer, unsigned* length) {
  static const char kVersion[] = "9.9.9";
  if (!length) return 0;
  if (!buffer || *length < sizeof kVersion) {
    *length = sizeof kVersion;
    return 2;
  }
  std::memcpy(buffer, kVersion, sizeof kVersion);
  return 1;
}
#endif
