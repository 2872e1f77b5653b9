/*
 * Tracks failed server-information requests. Failed counts the failures and sets the next due
 * time, LogFailure and lastLogMs_ limit how often failures are logged, and Reset clears both after
 * a success.
 */
#include "sync_retry.h"

#include <algorithm>

namespace operation {

SyncRetry::SyncRetry(Timing timing, unsigned seed) : timing_(timing), random_(seed ? seed : 1) {}

bool SyncRetry::LogFailure(std::int64_t nowMs) const {
  // The first failure after a reset is always logged, because failing_ is still false.
  return !failing_ || nowMs - lastLogMs_ >= timing_.logIntervalMs;
}

void SyncRetry::Failed(std::int64_t nowMs, bool logged) {
  ++failures_;
  failing_ = true;
  if (logged) lastLogMs_ = nowMs;
  if (failures_ <= timing_.fastRetries) {
    nextAttemptMs_ = nowMs;
    return;
  }
  std::int64_t delay = std::max(timing_.firstDelayMs, 1);
  // Using the sender's defaults (10 fast retries, a 200 ms first delay, a 60000 ms maximum), the
  // 11th failure waits 200 ms, the 12th 400 ms and the 13th 800 ms, before jitter.
  for (int i = failures_ - timing_.fastRetries - 1; i > 0 && delay < timing_.maxDelayMs; --i) delay *= 2;
  delay = std::min<std::int64_t>(delay, timing_.maxDelayMs);
  // Between half and all of the wait.
  std::uniform_int_distribution<std::int64_t> spread(delay / 2, delay);
  nextAttemptMs_ = nowMs + spread(random_);
}

void SyncRetry::Reset() {
  failures_ = 0;
  failing_ = false;
  lastLogMs_ = 0;
  nextAttemptMs_ = 0;
}

}  // namespace operation
