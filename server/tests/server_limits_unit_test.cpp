// The limits that need no socket: token buckets per key, the folders a
// release may name, and the settings that carry the limits.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>

#include "ControlApi.h"
#include "FileUtil.h"
#include "RateLimiter.h"
#include "ServerOptions.h"

using namespace lumora::server;
using namespace std::chrono_literals;

namespace {

// The limiter is driven with explicit time points through AllowAt, so each step's time is exact
// and the real clock plays no part. At 2 tokens a second, 400 ms gives 0.8 of a token and is
// refused, while 500 ms gives a whole token. At 10 s, 20 tokens would have accrued, but the bucket
// holds only the burst of 3, so exactly three calls pass.
TEST(RateLimiter, BurstThenRefillPerKey) {
  RateLimiter limiter(2.0, 3.0);  // 2 a second, 3 at once
  // A fixed start one hour past the steady clock's epoch; every step is an offset from it.
  const auto t0 = std::chrono::steady_clock::time_point() + 1h;
  struct Step {
    const char* key;
    std::chrono::milliseconds at;
    bool allowed;
  } steps[] = {
      {"a", 0ms, true},      {"a", 0ms, true},     {"a", 0ms, true},     {"a", 0ms, false},  // the burst, then empty
      {"b", 0ms, true},                                                                      // keys are apart
      {"a", 400ms, false},                                                                   // 0.8 of a token
      {"a", 500ms, true},                                                                    // one token after 0.5 s
      {"a", 500ms, false},   {"a", 10000ms, true}, {"a", 10000ms, true}, {"a", 10000ms, true},
      {"a", 10000ms, false},  // refilled to the burst, not beyond
  };
  for (const Step& s : steps) {
    // Labels any failure with the key and offset of the step that produced it.
    SCOPED_TRACE(std::string(s.key) + " at " + std::to_string(s.at.count()) + " ms");
    EXPECT_EQ(limiter.AllowAt(s.key, t0 + s.at), s.allowed);
  }
}

TEST(RateLimiter, ZeroRateIsNoLimitAndKeysStayBounded) {
  // Rate 0 with a burst of 1 still lets 100 calls in a row through, so a zero rate switches
  // limiting off rather than leaving one token.
  RateLimiter open(0, 1);
  for (int i = 0; i < 100; ++i) EXPECT_TRUE(open.Allow("same"));
  // The third argument is checked at the end: after 10000 distinct keys, at most 100 are kept.
  RateLimiter limiter(1.0, 1.0, 100);
  const auto t0 = std::chrono::steady_clock::time_point() + 1h;
  // All calls are at the same instant t0, and each uses a new key, so only the number of tracked
  // keys grows.
  for (int i = 0; i < 10000; ++i) limiter.AllowAt("client-" + std::to_string(i), t0);
  EXPECT_LE(limiter.Keys(), 100u);
}

TEST(ReleaseFolders, ConfinedToTheRoots) {
  const char* root = std::getenv("LUMORA_TEST_DATA");
  // The process id in the folder name keeps runs that happen at the same time from sharing
  // folders.
  const std::string base =
      MakeDirs(std::string(root && *root ? root : "/tmp") + "/server-limits-" + std::to_string(::getpid()));
  const std::string data = MakeDirs(base + "/data");
  const std::string extra = MakeDirs(base + "/extra");
  MakeDirs(data + "/rel");
  ::symlink("/etc", (data + "/escape").c_str());
  const std::vector<std::string> roots = {data, extra};
  struct Case {
    std::string dir;
    std::string expected;  // empty: refused
  } cases[] = {
      {".", data},     {"rel", data + "/rel"},    {extra, extra}, {data + "/rel/..", data}, {"..", ""}, {"/", ""},
      {"escape", ""},  // a link out of the folder
      {"missing", ""}, {base + "/dataother", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dir);
    char resolved[4096];
    // Expected folders go through realpath, so a base that itself passes through a link still
    // compares equal. An empty expectation stays empty, meaning refused.
    const std::string expected = c.expected.empty() ? "" : std::string(::realpath(c.expected.c_str(), resolved));
    EXPECT_EQ(ConfinedFolder(c.dir, roots), expected);
  }
}

TEST(ServerOptions, LimitsFromSettingsAndCommandLine) {
  std::vector<std::string> args = {"lumora-server",
                                   "--set",
                                   "server.head_timeout_ms=1500",
                                   "--set",
                                   "limits.reports_per_second_per_cid=0.5",
                                   "--set",
                                   "server.trusted_proxies=127.0.0.1 10.0.0.2",
                                   "--release-root",
                                   "/a",
                                   "--release-root",
                                   "/b",
                                   "--public-url",
                                   "https://cdn.example/"};
  std::vector<char*> argv;
  // argv needs non-const char*; the pointers stay valid while args is alive and unchanged.
  for (std::string& a : args) argv.push_back(a.data());
  ServerOptions o = ParseServerOptions(static_cast<int>(argv.size()), argv.data());
  EXPECT_EQ(o.headTimeoutMs, 1500);
  EXPECT_DOUBLE_EQ(o.reportsPerSecondPerCid, 0.5);
  // A space-separated setting value becomes one list entry per word.
  EXPECT_EQ(o.trustedProxies, (std::vector<std::string>{"127.0.0.1", "10.0.0.2"}));
  // Each repeated --release-root is kept, in order.
  EXPECT_EQ(o.releaseRoots, (std::vector<std::string>{"/a", "/b"}));
  EXPECT_EQ(o.publicUrl, "https://cdn.example/");
  // Each value is malformed: "--set=x" and "nodot=1" have no section.key name, and "limits.x" has
  // no '='. Each must throw.
  for (const char* bad : {"--set=x", "nodot=1", "limits.x"}) {
    std::vector<std::string> badArgs = {"lumora-server", "--set", bad};
    std::vector<char*> badArgv;
    for (std::string& a : badArgs) badArgv.push_back(a.data());
    EXPECT_THROW(ParseServerOptions(3, badArgv.data()), std::runtime_error) << bad;
  }
  std::vector<std::string> badUrl = {"lumora-server", "--database", "mysql://x"};
  std::vector<char*> badUrlArgv;
  for (std::string& a : badUrl) badUrlArgv.push_back(a.data());
  EXPECT_THROW(ParseServerOptions(3, badUrlArgv.data()), std::runtime_error);
}

}  // namespace
