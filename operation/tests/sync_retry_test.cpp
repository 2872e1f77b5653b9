// The retry plan for the server information on a simulated clock: how many
// requests and log lines a long outage costs, the longest wait, the jitter,
// and what a success starts afresh.
#include <gtest/gtest.h>

#include "sync_retry.h"

using namespace operation;

namespace {

const SyncRetry::Timing kTiming{10, 200, 60000, 60000};

struct Outage {
  int attempts = 0;
  int lines = 0;
};

// Fails every request that is due at the sender's 100 ms turns in [from, to).
Outage FailBetween(SyncRetry& retry, std::int64_t from, std::int64_t to) {
  Outage outage;
  for (std::int64_t now = from; now < to; now += 100) {
    if (!retry.Due(now)) continue;
    bool log = retry.LogFailure(now);
    ++outage.attempts;
    outage.lines += log ? 1 : 0;
    retry.Failed(now, log);
  }
  return outage;
}

TEST(SyncRetry, LongOutageCostsFewRequestsAndLines) {
  struct Case {
    std::int64_t minutes;
    int minAttempts, maxAttempts;
    int minLines, maxLines;
  };
  // Ten quick retries, then waits of 0.2, 0.4 … 51.2 s and 60 s, each cut to between half and all.
  const Case cases[] = {{1, 15, 22, 1, 1}, {10, 25, 45, 3, 10}};
  for (unsigned seed : {1u, 7u, 4242u}) {
    for (const auto& c : cases) {
      SyncRetry retry(kTiming, seed);
      Outage outage = FailBetween(retry, 0, c.minutes * 60000);
      EXPECT_GE(outage.attempts, c.minAttempts) << c.minutes << " min, seed " << seed;
      EXPECT_LE(outage.attempts, c.maxAttempts) << c.minutes << " min, seed " << seed;
      EXPECT_GE(outage.lines, c.minLines) << c.minutes << " min, seed " << seed;
      EXPECT_LE(outage.lines, c.maxLines) << c.minutes << " min, seed " << seed;
    }
  }
}

TEST(SyncRetry, WaitsAtMostTheMaximumWithJitter) {
  SyncRetry a(kTiming, 1), b(kTiming, 2);
  std::int64_t now = 0;
  bool differ = false;
  for (int i = 0; i < 40; ++i, now += 1000) {
    a.Failed(now, false);
    b.Failed(now, false);
    EXPECT_LE(a.NextAttemptMs() - now, 60000);
    differ |= a.NextAttemptMs() != b.NextAttemptMs();
    if (i < 10) {
      EXPECT_TRUE(a.Due(now)) << "quick retry " << i;
    }
  }
  EXPECT_GE(a.NextAttemptMs() - now + 1000, 30000) << "the longest wait is at least half the maximum";
  EXPECT_TRUE(differ) << "clients do not come back in step";
}

TEST(SyncRetry, SuccessStartsQuickRetriesAndLoggingAfresh) {
  SyncRetry retry(kTiming, 3);
  FailBetween(retry, 0, 120000);
  EXPECT_FALSE(retry.Due(120000));
  retry.Reset();
  EXPECT_TRUE(retry.Due(120000));
  EXPECT_TRUE(retry.LogFailure(120000)) << "the first failure after a success is a change";
  retry.Failed(120000, true);
  EXPECT_TRUE(retry.Due(120000)) << "quick retries again";
  EXPECT_FALSE(retry.LogFailure(120100));
}

}  // namespace
