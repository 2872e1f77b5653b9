// When the report sender asks for the server information again after a
// failure, and which failures get a log line. The first retries follow at the
// next turn; later ones wait twice as long each time, up to a maximum, with
// jitter so that clients that were offline together do not all come back at
// the same moment. A failure is logged when the outcome changes and then at
// most once per interval. A success starts both afresh.
#pragma once
#include <cstdint>
#include <random>

namespace operation {

class SyncRetry {
 public:
  struct Timing {
    int fastRetries;    // failures retried at once
    int firstDelayMs;   // the wait after those, doubled for each further failure
    int maxDelayMs;     // the longest wait
    int logIntervalMs;  // a repeated failure is logged at most this often
  };

  SyncRetry(Timing timing, unsigned seed);

  // Whether the next attempt is due at nowMs.
  bool Due(std::int64_t nowMs) const { return nowMs >= nextAttemptMs_; }
  // Whether a failure of an attempt made at nowMs gets a log line.
  bool LogFailure(std::int64_t nowMs) const;
  // Records a failed attempt that ended at nowMs (`logged`: its line was
  // written) and schedules the next one.
  void Failed(std::int64_t nowMs, bool logged);
  // After a success, or when the server changes: quick retries and a logged
  // first failure again.
  void Reset();

  std::int64_t NextAttemptMs() const { return nextAttemptMs_; }

 private:
  Timing timing_;
  std::minstd_rand random_;
  int failures_ = 0;
  bool failing_ = false;
  std::int64_t lastLogMs_ = 0;
  std::int64_t nextAttemptMs_ = 0;
};

}  // namespace operation
