#include <gtest/gtest.h>

#include <algorithm>
#include <sys/stat.h>

#include <fstream>
#include <thread>

#include "platform/process.h"
#include "test_support.h"

namespace {

using lumora_test::TempDir;

TEST(Process, StartWaitAndExitCodes) {
  TempDir dir;
  int code = -1;
  platform::ProcessId pid = platform::StartProgram("/bin/sh", {"-c", "pwd > out.txt; exit 3"}, dir.path());
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(platform::WaitProcess(pid, 10000, &code));
  EXPECT_EQ(code, 3);
  EXPECT_EQ(lumora_test::ReadFile(dir / "out.txt"), dir.path() + "\n");

  pid = platform::StartProgram("sleep", {"5"});  // found through PATH
  ASSERT_GT(pid, 0);
  EXPECT_TRUE(platform::IsProcessAlive(pid));
  EXPECT_FALSE(platform::WaitProcess(pid, 50, &code));
  ::kill(pid, SIGKILL);
  ASSERT_TRUE(platform::WaitProcess(pid, 5000, &code));
  EXPECT_EQ(code, 128 + SIGKILL);
  EXPECT_FALSE(platform::IsProcessAlive(pid));

  EXPECT_EQ(platform::StartProgram(dir / "no-such-program", {}), -1);
}

TEST(Process, ShellExecuteSplitsParameters) {
  TempDir dir;
  const std::string script = dir / "args.sh";
  lumora_test::WriteFile(script, "#!/bin/sh\nfor a in \"$@\"; do echo \"[$a]\"; done > \"$(dirname \"$0\")/args.txt\"\n");
  ::chmod(script.c_str(), 0755);
  platform::ProcessId pid = platform::ShellExecute(script, "-dautoUpgradMode:1,-dskipVerCheck:1 \"two words\" a\\\"b");
  ASSERT_GT(pid, 0);
  int code = -1;
  ASSERT_TRUE(platform::WaitProcess(pid, 10000, &code));
  EXPECT_EQ(code, 0);
  EXPECT_EQ(lumora_test::ReadFile(dir / "args.txt"), "[-dautoUpgradMode:1,-dskipVerCheck:1]\n[two words]\n[a\"b]\n");
}

TEST(Process, SplitCommandLineRules) {
  struct Case {
    const char* line;
    std::vector<std::string> args;
  };
  const Case cases[] = {
      {"", {}},
      {"  a   b ", {"a", "b"}},
      {"\"a b\" c", {"a b", "c"}},
      {"\"\"", {""}},
      {"a\\\\b", {"a\\\\b"}},
      {"a\\\"b", {"a\"b"}},
      {"\"a\\\\\" b", {"a\\", "b"}},
      {"x\"y z\"w", {"xy zw"}},
      {"\"unterminated arg", {"unterminated arg"}},
  };
  for (const auto& c : cases) EXPECT_EQ(platform::SplitCommandLine(c.line), c.args) << c.line;
}

TEST(Process, ListAndTerminateByName) {
  const std::string helper = lumora_test::Helper();
  platform::ProcessId a = platform::StartProgram(helper, {"sleep", "60"});
  platform::ProcessId b = platform::StartProgram(helper, {"sleep", "60"});
  ASSERT_GT(a, 0);
  ASSERT_GT(b, 0);
  // Give both a moment to exec so /proc shows the helper, not our own image.
  for (int i = 0; i < 200; ++i) {
    auto list = platform::ListProcesses();
    int found = 0;
    for (const auto& p : list) {
      if ((p.pid == a || p.pid == b) && p.exeName == "platform_test_helper") ++found;
    }
    if (found == 2) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  auto list = platform::ListProcesses();
  auto self = std::find_if(list.begin(), list.end(), [](const auto& p) { return p.pid == ::getpid(); });
  ASSERT_NE(self, list.end());
  EXPECT_EQ(self->exePath, platform::ProgramPath());
  EXPECT_EQ(self->parentPid, ::getppid());
  auto child = std::find_if(list.begin(), list.end(), [a](const auto& p) { return p.pid == a; });
  ASSERT_NE(child, list.end());
  EXPECT_EQ(child->exeName, "platform_test_helper");
  EXPECT_EQ(child->parentPid, ::getpid());

  EXPECT_EQ(platform::TerminateProcessesByName("PLATFORM_TEST_HELPER", 3000), 2);
  EXPECT_FALSE(platform::IsProcessAlive(a));
  EXPECT_FALSE(platform::IsProcessAlive(b));
  EXPECT_EQ(platform::TerminateProcessesByName("platform_test_helper", 100), 0);
}

TEST(Process, TerminateFallsBackToKillForStubbornProcesses) {
  // The shell ignores SIGTERM, so only the SIGKILL after the grace time ends it.
  TempDir dir;
  const std::string copy = dir / "stubborn_sleeper";
  ASSERT_EQ(std::system(("cp /bin/sh '" + copy + "'").c_str()), 0);
  platform::ProcessId pid = platform::StartProgram(copy, {"-c", "trap '' TERM; while :; do sleep 1; done"});
  ASSERT_GT(pid, 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(platform::TerminateProcessesByName("stubborn_sleeper", 300), 1);
  EXPECT_FALSE(platform::IsProcessAlive(pid));
}

}  // namespace
