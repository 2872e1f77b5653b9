/*
 * Runs the crash child as its own process for each way of crashing and checks what it leaves
 * behind. In each parameterised case the child must still die by the expected signal, must replace
 * a stale report with one naming the signal, address, registers, backtrace and memory map, and
 * must have run the hook with that signal number. A last case removes the handler before crashing
 * and expects no report file at all.
 */
#include <gtest/gtest.h>

#include "test_support.h"

namespace {

using lumora_test::Child;
using lumora_test::ReadFile;
using lumora_test::TempDir;

struct CrashCase {
  const char* how;
  int signal;
  const char* signalName;
};

class CrashTest : public ::testing::TestWithParam<CrashCase> {
 protected:
  TempDir dir_;
};

TEST_P(CrashTest, ChildWritesTheReportAndStillDiesWithTheSignal) {
  const CrashCase& c = GetParam();
  const std::string dump = dir_ / "LumoraCrash.dmp";
  const std::string hook = dir_ / "hook.txt";
  // Seeding the dump path with old text lets the test tell a freshly written report from a
  // leftover one.
  lumora_test::WriteFile(dump, "an older report that must be replaced");
  Child child(lumora_test::BinDir() + "/platform_crash_child", {dump, c.how, hook});
  ASSERT_TRUE(child.started());
  int status = child.Wait();
  ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
  EXPECT_EQ(WTERMSIG(status), c.signal);

  std::string report = ReadFile(dump);
  ASSERT_FALSE(report.empty());
  EXPECT_EQ(report.find("older report"), std::string::npos);
  EXPECT_NE(report.find(std::string("Signal: ") + c.signalName + " (" + std::to_string(c.signal) + ")"),
            std::string::npos)
      << report.substr(0, 300);
  EXPECT_NE(report.find("Address: 0x"), std::string::npos);
  EXPECT_NE(report.find("rip = 0x"), std::string::npos);
  EXPECT_NE(report.find("Backtrace:\n"), std::string::npos);
  EXPECT_NE(report.find("Memory map:\n"), std::string::npos);
  EXPECT_NE(report.find("platform_crash_child"), std::string::npos);  // the maps name the program
  // The child's hook writes "hook <signal>" plus a newline into its fourth argument, so this
  // proves the hook ran with the same signal that killed the child.
  EXPECT_EQ(ReadFile(hook), "hook " + std::to_string(c.signal) + "\n");
}

INSTANTIATE_TEST_SUITE_P(Signals, CrashTest,
                         ::testing::Values(CrashCase{"null", SIGSEGV, "SIGSEGV"},
                                           CrashCase{"abort", SIGABRT, "SIGABRT"}, CrashCase{"fpe", SIGFPE, "SIGFPE"}),
                         [](const auto& info) { return std::string(info.param.how); });

TEST(CrashHandler, RemovedHandlerWritesNothing) {
  TempDir dir;
  const std::string dump = dir / "LumoraCrash.dmp";
  Child child(lumora_test::BinDir() + "/platform_crash_child", {dump, "removed"});
  int status = child.Wait();
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGSEGV);
  // access fails when the path does not exist, so a nonzero result shows nothing was written.
  EXPECT_NE(::access(dump.c_str(), F_OK), 0);
}

}  // namespace
