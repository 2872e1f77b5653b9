#include "core/ClientExit.h"

#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <thread>

#if LUMORA_HAVE_OPERATION
#include "operation/operation.h"
#endif

namespace lumora {

namespace {

#if LUMORA_HAVE_OPERATION
// The library's flush waits up to 10 s for an unreachable server; here it gets
// sendLimitMs. A flush still running then ends with the process.
void SendQueuedRecords(int sendLimitMs) {
  if (DllTermOperationWaitSendCount() <= 0) return;
  struct State {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
  };
  auto state = std::make_shared<State>();
  std::thread sender([state] {
    DllSetImmediatelySend();
    std::lock_guard<std::mutex> lock(state->mutex);
    state->finished = true;
    state->done.notify_all();
  });
  std::unique_lock<std::mutex> lock(state->mutex);
  if (state->done.wait_for(lock, std::chrono::milliseconds(sendLimitMs), [&] { return state->finished; })) {
    lock.unlock();
    sender.join();
  } else {
    sender.detach();
  }
}
#else
void SendQueuedRecords(int) {}
#endif

}  // namespace

void ExitClientNow(int exitCode, int sendLimitMs) {
  SendQueuedRecords(sendLimitMs);
  std::fflush(nullptr);
  _exit(exitCode);
}

}  // namespace lumora
