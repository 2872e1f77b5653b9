// Usage records, auto-start and the crash filter.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>

#include "core/Companion.h"
#include "core/KernelModule.h"
#include "TestEnv.h"

using namespace lumora;
using namespace lumora::testing;
namespace fs = std::filesystem;

// Each record is a container node with parentId 0 holding the key, then one leaf per pair whose
// parent is the container and whose value is the number as decimal text, minus sign included.
TEST(UsageRecords, NodeIdsRunOnAcrossRecords) {
  auto first = lumora::BuildUsageRecord(6004, {{300103, 30000}, {300104, -13}});
  auto second = lumora::BuildUsageRecord(6003, {{300102, 42}});
  ASSERT_EQ(first.size(), 3u);
  ASSERT_EQ(second.size(), 2u);
  EXPECT_TRUE(first[0].isContainer);
  EXPECT_EQ(first[0].parentId, 0u);
  EXPECT_EQ(first[0].keyNumber, 6004u);
  EXPECT_EQ(first[1].id, first[0].id + 1);
  EXPECT_EQ(first[2].id, first[0].id + 2);
  EXPECT_EQ(first[1].parentId, static_cast<std::uint32_t>(first[0].id));
  EXPECT_FALSE(first[2].isContainer);
  EXPECT_EQ(first[1].value, "30000");
  EXPECT_EQ(first[2].value, "-13");
  EXPECT_EQ(first[2].keyNumber, 300104u);
  // Ids continue across calls. If first[0].id is n, the leaves are n+1 and n+2 and the next
  // record's container is n+3, so no other record may be built between the two calls.
  EXPECT_EQ(second[0].id, first[2].id + 1);
  EXPECT_EQ(second[1].value, "42");
}

TEST(UsageRecords, ReportsNeverFail) {
  EXPECT_TRUE(ReportExitUsage());
  EXPECT_TRUE(ReportWallpaperSet(7));
  EXPECT_TRUE(ReportAutoChange(60000, 3));
}

// The start time is shared. After the 120 ms sleep the count is at least 100 ms, and a second
// ReportSoftStart restarts it.
TEST(UsageRecords, StopDurationCountsFromTheLastStart) {
  ReportSoftStart(1007);
  std::this_thread::sleep_for(std::chrono::milliseconds(120));
  EXPECT_GE(lumora::MillisecondsSinceLastStart(), 100);
  ReportSoftStart(1008);
  EXPECT_LT(lumora::MillisecondsSinceLastStart(), 100);
}

// The space in the program folder means the Exec line must quote the path, with -dHide outside the
// quotes. A second DisableAutoRun returns false once the file is gone.
TEST(AutoRun, EnableWritesTheQuotedProgramWithHide) {
  TempHome home("autorun");
  CKernelModule kernel(home.ProgramDir() + "/my lumora/lumora");
  EXPECT_FALSE(kernel.IsAutoRunEnabled());
  ASSERT_TRUE(kernel.EnableAutoRun());
  EXPECT_TRUE(kernel.IsAutoRunEnabled());
  std::string entry = ReadFile(home.Dir() + "/config/autostart/Lumora.desktop");
  EXPECT_NE(entry.find("Exec=\"" + home.ProgramDir() + "/my lumora/lumora\" -dHide"), std::string::npos) << entry;
  ASSERT_TRUE(kernel.DisableAutoRun());
  EXPECT_FALSE(kernel.IsAutoRunEnabled());
  EXPECT_FALSE(fs::exists(home.Dir() + "/config/autostart/Lumora.desktop"));
  EXPECT_FALSE(kernel.DisableAutoRun());
}

// The crash runs in a forked child so the test process survives. Exit 3 means the filter could not
// be installed, and exit 4 means SIGABRT did not end the process. The child must still die of
// SIGABRT after the dump and log line are written.
TEST(CrashFilter, WritesTheDumpAndTheDebugLine) {
  TempHome home("crash");
  std::string log = home.Dir() + "/debug.log";
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // This is set before the filter is installed, so its debug line goes to this test's own log.
    setenv("LUMORA_DEBUG_LOG", log.c_str(), 1);
    if (!CKernelModule::InstallCrashFilter()) _exit(3);
    ReportSoftStart(1003);
    raise(SIGABRT);
    _exit(4);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFSIGNALED(status)) << "exit " << WEXITSTATUS(status);
  EXPECT_EQ(WTERMSIG(status), SIGABRT);
  std::string dump = home.AppData() + "/LumoraCrash.dmp";
  EXPECT_TRUE(fs::exists(dump));
  EXPECT_GT(fs::file_size(dump), 0u);
  EXPECT_NE(ReadFile(log).find("Lumora:CKernelModule::unHandledExceptionFilter=>" + dump), std::string::npos);
}
