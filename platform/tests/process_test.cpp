/*
 * Tests for starting, waiting on, listing and ending processes through the platform layer.
 * Programs run in temporary folders and report back through files or exit codes that the test
 * reads. Children from StartProgram are collected by WaitProcess, while children from
 * StartDetachedProgram must never become the test's own children. Processes ended by name are
 * copies of system programs under a name that carries the test's pid, so other processes with the
 * stock name are never hit.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <limits.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>

#include <fstream>
#include <thread>

#include "platform/process.h"
#include "test_support.h"

namespace {

using lumora_test::TempDir;

TEST(Process, StartWaitAndExitCodes) {
  TempDir dir;
  int code = -1;
  // The shell writes its working folder into out.txt, which shows that the third argument sets the
  // child's folder; exit code 3 comes back through WaitProcess.
  platform::ProcessId pid = platform::StartProgram("/bin/sh", {"-c", "pwd > out.txt; exit 3"}, dir.path());
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(platform::WaitProcess(pid, 10000, &code));
  EXPECT_EQ(code, 3);
  EXPECT_EQ(lumora_test::ReadFile(dir / "out.txt"), dir.path() + "\n");

  pid = platform::StartProgram("sleep", {"5"});  // found through PATH
  ASSERT_GT(pid, 0);
  EXPECT_TRUE(platform::IsProcessAlive(pid));
  // A 50 ms wait on a 5 s sleep returns false while the child still runs.
  EXPECT_FALSE(platform::WaitProcess(pid, 50, &code));
  ::kill(pid, SIGKILL);
  ASSERT_TRUE(platform::WaitProcess(pid, 5000, &code));
  // A child ended by a signal reports 128 plus the signal number, so SIGKILL (9) gives 137.
  EXPECT_EQ(code, 128 + SIGKILL);
  EXPECT_FALSE(platform::IsProcessAlive(pid));

  EXPECT_EQ(platform::StartProgram(dir / "no-such-program", {}), -1);

  // A relative program path is resolved before the child changes its directory.
  TempDir other;
  lumora_test::WriteFile(dir / "tool.sh", "#!/bin/sh\nexit 5\n");
  ::chmod((dir / "tool.sh").c_str(), 0755);
  char cwd[PATH_MAX];
  ASSERT_TRUE(::getcwd(cwd, sizeof cwd));
  ASSERT_EQ(::chdir(dir.path().c_str()), 0);
  // The parent sits in dir while the child is told to run in other, so "./tool.sh" exists only
  // relative to the parent's folder. Exit code 5 shows the path was made absolute before the child
  // changed folder.
  pid = platform::StartProgram("./tool.sh", {}, other.path());
  ASSERT_EQ(::chdir(cwd), 0);
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(platform::WaitProcess(pid, 10000, &code));
  EXPECT_EQ(code, 5);
}

// A detached program belongs to init, not to us: it never lingers as our
// defunct child, and a start that cannot work still reports its error.
TEST(Process, DetachedProgramsAreNotOurChildren) {
  TempDir dir;
  platform::ProcessId pid = platform::StartDetachedProgram(
      "/bin/sh", {"-c", "pwd > out.tmp; echo \"$1\" >> out.tmp; mv out.tmp out.txt", "sh", "a b"}, dir.path());
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(platform::WaitProcess(pid, 10000));
  // Polls up to 200 times at 10 ms, about 2 s, because out.txt may not be in place yet when
  // WaitProcess returns.
  for (int i = 0; i < 200 && !std::ifstream(dir / "out.txt"); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(lumora_test::ReadFile(dir / "out.txt"), dir.path() + "\na b\n");
  errno = 0;
  // ECHILD from waitpid, both for this pid and for any child, shows the process was never left for
  // the test to reap.
  EXPECT_EQ(::waitpid(pid, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
  EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);  // no child of ours left behind
  EXPECT_EQ(errno, ECHILD);

  // Each failed start returns -1 and leaves the listed errno: ENOENT for a missing program, a
  // relative path or a missing working folder, and EACCES when the program is a folder.
  struct Case {
    std::string program;
    std::string workDir;
    int error;
  } cases[] = {{dir / "no-such-program", "", ENOENT},
               {"relative/program", "", ENOENT},
               {"/bin/sh", dir / "no-such-folder", ENOENT},
               {dir.path(), "", EACCES}};
  for (const auto& c : cases) {
    // errno is cleared before each call, so a value left over from an earlier case cannot pass the
    // check.
    errno = 0;
    EXPECT_EQ(platform::StartDetachedProgram(c.program, {}, c.workDir), -1) << c.program;
    EXPECT_EQ(errno, c.error) << c.program;
  }
}

TEST(Process, ShellExecuteSplitsParameters) {
  TempDir dir;
  const std::string script = dir / "args.sh";
  lumora_test::WriteFile(script,
                         "#!/bin/sh\nfor a in \"$@\"; do echo \"[$a]\"; done > \"$(dirname \"$0\")/args.txt\"\n");
  ::chmod(script.c_str(), 0755);
  // The parameter text is split like a command line. The comma-joined flags stay one argument, the
  // quoted pair becomes "two words", and a\"b becomes a"b.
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
  // Runs of spaces separate arguments, and quotes group text and are removed. "" is one empty
  // argument. Backslashes stand as they are unless a quote follows: then a pair becomes one
  // backslash and an odd one escapes the quote. An unclosed quote runs to the end of the line.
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

// A copy of a system program under a name no other test (or test run) uses,
// so that ending processes by name cannot hit anything else.
std::string UniqueProgram(const TempDir& dir, const char* original, const char* base) {
  // The pid in the name keeps concurrent test runs apart. Returns an empty string when cp fails.
  std::string name = std::string(base) + "_" + std::to_string(::getpid());
  std::string copy = dir / name;
  if (std::system(("cp " + std::string(original) + " '" + copy + "'").c_str()) != 0) return std::string();
  return copy;
}

TEST(Process, ListAndTerminateByName) {
  TempDir dir;
  const std::string program = UniqueProgram(dir, "/bin/sleep", "lumora_victim");
  ASSERT_FALSE(program.empty());
  // The base name after the last slash is what ListProcesses reports as exeName.
  const std::string name = program.substr(program.rfind('/') + 1);
  platform::ProcessId a = platform::StartProgram(program, {"60"});
  platform::ProcessId b = platform::StartProgram(program, {"60"});
  ASSERT_GT(a, 0);
  ASSERT_GT(b, 0);
  // Give both a moment to exec so /proc shows the program, not our own image.
  for (int i = 0; i < 200; ++i) {
    int found = 0;
    for (const auto& p : platform::ListProcesses()) {
      if ((p.pid == a || p.pid == b) && p.exeName == name) ++found;
    }
    if (found == 2) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  auto list = platform::ListProcesses();
  auto self = std::find_if(list.begin(), list.end(), [](const auto& p) { return p.pid == ::getpid(); });
  ASSERT_NE(self, list.end());
  // The entry for the test process itself must give ProgramPath as its exePath and the test's own
  // parent as parentPid.
  EXPECT_EQ(self->exePath, platform::ProgramPath());
  EXPECT_EQ(self->parentPid, ::getppid());
  auto child = std::find_if(list.begin(), list.end(), [a](const auto& p) { return p.pid == a; });
  ASSERT_NE(child, list.end());
  EXPECT_EQ(child->exeName, name);
  EXPECT_EQ(child->exePath, program);
  EXPECT_EQ(child->parentPid, ::getpid());

  std::string upper = name;
  for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
  // The name is uppercased, so a count of 2 shows that matching by name ignores case. The second
  // call, with a 100 ms grace, finds nothing left and returns 0.
  EXPECT_EQ(platform::TerminateProcessesByName(upper, 3000), 2);
  EXPECT_FALSE(platform::IsProcessAlive(a));
  EXPECT_FALSE(platform::IsProcessAlive(b));
  EXPECT_EQ(platform::TerminateProcessesByName(name, 100), 0);
}

TEST(Process, TerminateFallsBackToKillForStubbornProcesses) {
  // The shell ignores SIGTERM, so only the SIGKILL after the grace time ends it.
  TempDir dir;
  const std::string copy = UniqueProgram(dir, "/bin/sh", "lumora_stubborn");
  ASSERT_FALSE(copy.empty());
  platform::ProcessId pid = platform::StartProgram(copy, {"-c", "trap '' TERM; while :; do sleep 1; done"});
  ASSERT_GT(pid, 0);
  // The 300 ms pause gives the shell time to set its trap first; an earlier SIGTERM could end it
  // before the trap exists and leave the SIGKILL path untested.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(platform::TerminateProcessesByName(copy.substr(copy.rfind('/') + 1), 300), 1);
  EXPECT_FALSE(platform::IsProcessAlive(pid));
}

}  // namespace
