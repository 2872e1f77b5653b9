// The update check's binding of libUpdate.so and the upgrade launch.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>

#include "core/KernelModule.h"
#include "TestEnv.h"
#include "core/UpdateCheck.h"
#include "platform/process.h"
#include "platform/registry.h"

#if LUMORA_HAVE_UPDATE
#include <poll.h>

#include "ClientChildRun.h"
#include "LoopbackServer.h"
#include "testsupport/reference_server.h"
#endif

using namespace lumora;
using namespace lumora::testing;
namespace fs = std::filesystem;

namespace {

// Points LUMORA_DEBUG_LOG at a file in the test's own home, so each test reads only the lines the
// code under test wrote. TearDown unsets it so later tests write nowhere here.
class UpdateCheckTest : public ::testing::Test {
 protected:
  void SetUp() override {
    log_ = home_.Dir() + "/debug.log";
    setenv("LUMORA_DEBUG_LOG", log_.c_str(), 1);
  }
  void TearDown() override { unsetenv("LUMORA_DEBUG_LOG"); }
  // Writes the channel and the installed version through the platform registry layer, asserting
  // each write returns 0. The version is what the update check compares and what GetVersionText
  // shows.
  void WriteInstallKeys(const std::string& version, const std::string& channel) {
    ASSERT_EQ(platform::RegSetString(platform::RegRoot::LocalMachine, "Software\\lumora", "Channel", channel), 0);
    ASSERT_EQ(platform::RegSetString(platform::RegRoot::LocalMachine,
                                     "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\lumoraSetup",
                                     "DisplayVersion", version),
              0);
  }
  TempHome home_{"update"};
  std::string log_;
};

}  // namespace

// ProgramDir holds no libUpdate.so. The check returns 1, never fires the callback, and logs the
// full library path plus the load error.
TEST_F(UpdateCheckTest, MissingLibraryIsNamedInTheDebugLine) {
  lumora::UpdateCheckOptions options{home_.ProgramDir(), "http://127.0.0.1:1/"};
  bool fired = false;
  EXPECT_EQ(on_check_upgrade_proc(options, [&] { fired = true; }), 1);
  EXPECT_FALSE(fired);
  std::string text = ReadFile(log_);
  EXPECT_NE(text.find("Lumora:load " + home_.ProgramDir() + "/libUpdate.so failed"), std::string::npos) << text;
  EXPECT_NE(text.find("Lumora:LoadLibrary failed,error:"), std::string::npos) << text;
}

TEST_F(UpdateCheckTest, EmptyPathIsRefused) {
  lumora::UpdateBinding binding;
  // The empty path is rejected with its own log line, before any attempt to load.
  EXPECT_FALSE(lumora::LoadUpdateLibrary("", &binding));
  EXPECT_NE(ReadFile(log_).find("Lumora:invalid parameter 'libFilePath'"), std::string::npos);
}

// A library from LUMORA_BIN_DIR is installed as libUpdate.so. LUMORA_TEST_QUERY_MARK names the
// file a query would leave behind. The file staying absent, together with the address-lookup
// failure line, shows that binding stopped before any query.
TEST_F(UpdateCheckTest, LibraryWithoutOneEntryPointMakesNoQuery) {
  const char* bin = std::getenv("LUMORA_BIN_DIR");
  ASSERT_NE(bin, nullptr);
  fs::copy_file(std::string(bin) + "/liblumora_test_update_nocancel.so", home_.ProgramDir() + "/libUpdate.so");
  std::string mark = home_.Dir() + "/queried";
  setenv("LUMORA_TEST_QUERY_MARK", mark.c_str(), 1);
  WriteInstallKeys("1.0.0", "test");
  lumora::UpdateCheckOptions options{home_.ProgramDir(), "http://127.0.0.1:1/"};
  bool fired = false;
  EXPECT_EQ(on_check_upgrade_proc(options, [&] { fired = true; }), 1);
  EXPECT_FALSE(fired);
  EXPECT_FALSE(fs::exists(mark));
  EXPECT_NE(ReadFile(log_).find("Lumora:get produce address failed"), std::string::npos);
  unsetenv("LUMORA_TEST_QUERY_MARK");
}

TEST_F(UpdateCheckTest, LaunchUpgradePassesTheExactParameters) {
  // A stand-in Upgrade that records its arguments and working directory.
  std::string record = home_.Dir() + "/args.txt";
  std::string script = home_.ProgramDir() + "/Upgrade";
  // The script writes its working directory, then each argument in brackets, then "end" to a
  // temporary file and renames it, so the record appears complete or not at all.
  WriteFile(script, "#!/bin/sh\n{ pwd; for a in \"$@\"; do echo \"[$a]\"; done; echo end; } > '" + record +
                        ".tmp'\nmv '" + record + ".tmp' '" + record + "'\n");
  fs::permissions(script, fs::perms::owner_all);
  // In auto mode a single argv entry is expected, one bracket pair holding both switches with
  // their comma; otherwise no arguments at all. Both runs must start in ProgramDir, the first
  // recorded line.
  struct Case {
    bool autoMode;
    std::string expected;
  } cases[] = {{true, home_.ProgramDir() + "\n[-dautoUpgradMode:1,-dskipVerCheck:1]\nend\n"},
               {false, home_.ProgramDir() + "\nend\n"}};
  for (const auto& c : cases) {
    // Removed each round so a record left by the previous case cannot satisfy the next one.
    fs::remove(record);
    int pid = LaunchUpgrade(c.autoMode, home_.ProgramDir());
    ASSERT_GT(pid, 0);
    // Waits up to 10000 ms for the process. Because the script renames its record only at the end,
    // the record is complete once the process has ended.
    ASSERT_TRUE(platform::WaitProcess(pid, 10000));
    EXPECT_EQ(ReadFile(record), c.expected);
  }
  EXPECT_NE(ReadFile(log_).find("Lumora:execute upgrade program succeed!"), std::string::npos);
}

TEST_F(UpdateCheckTest, LaunchUpgradeWithoutTheProgramFails) {
  // Without an Upgrade program in ProgramDir, the launch returns a negative value and logs the
  // failure line.
  EXPECT_LT(LaunchUpgrade(true, home_.ProgramDir()), 0);
  EXPECT_NE(ReadFile(log_).find("Lumora:DoUpgrade.ShellExecuteEx failed,error:"), std::string::npos);
}

TEST_F(UpdateCheckTest, VersionText) {
  // Without the install keys the text is the fixed failure wording. Once a version is written, it
  // follows the same prefix; the channel plays no part.
  EXPECT_EQ(CKernelModule::GetVersionText(), L"版本信息：获取失败");
  WriteInstallKeys("2.3.4", "web");
  EXPECT_EQ(CKernelModule::GetVersionText(), L"版本信息：2.3.4");
}

#if LUMORA_HAVE_UPDATE
TEST_F(UpdateCheckTest, RealEngineAnnouncesANewVersion) {
  ReferenceServer server;
  // The release announces 9.9.9 for the "*" channel. With 1.0.0 installed the check returns 0 and
  // fires the callback once; with 9.9.9 installed it still returns 0 but leaves fired at 1.
  server.SetRelease(R"({"channels":{"*":{"version":"9.9.9","package":{"url":"files/lumora-9.9.9.zip",
      "md5":"0123456789abcdef0123456789abcdef","pack_type":"zip"}}}})");
  const char* bin = std::getenv("LUMORA_BIN_DIR");
  ASSERT_NE(bin, nullptr);
  WriteInstallKeys("1.0.0", "test");
  lumora::UpdateCheckOptions options{bin, server.BaseUrl()};
  std::atomic<int> fired{0};
  EXPECT_EQ(on_check_upgrade_proc(options, [&] { ++fired; }), 0);
  EXPECT_EQ(fired, 1) << ReadFile(log_);
  EXPECT_NE(ReadFile(log_).find("Lumora:check update: QueryUpdate => 0"), std::string::npos);
  // Already the latest version: no callback.
  WriteInstallKeys("9.9.9", "test");
  EXPECT_EQ(on_check_upgrade_proc(options, [&] { ++fired; }), 0);
  EXPECT_EQ(fired, 1);
}

TEST_F(UpdateCheckTest, ExitEndsTheProcessPromptlyWhileTheQueryHangs) {
  // An update server that takes the request and never answers.
  std::atomic<int> queries{0};
  // Counts each query and holds the connection for up to 60 s, returning early only when the
  // client closes its side.
  LoopbackServer silent([&](const std::string&, int fd) {
    ++queries;
    for (int waited = 0; waited < 60000; waited += 50) {
      pollfd p{fd, POLLIN, 0};
      char c;
      if (poll(&p, 1, 50) > 0 && recv(fd, &c, 1, 0) <= 0) return;  // the client went away
    }
  });
  WriteInstallKeys("1.0.0", "test");
  const char* bin = std::getenv("LUMORA_BIN_DIR");
  ASSERT_NE(bin, nullptr);
  // The client runs as a child process given "exit", the silent server's address and the build
  // directory. After its query is blocked, one line sent to it must end it with status 0 within 2
  // s, far below the server's 60 s hold.
  ClientChildRun child({"exit", silent.Url("/"), bin});
  ASSERT_TRUE(child.Started());
  ASSERT_TRUE(WaitUntil([&] { return queries == 1; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the query is now waiting for its answer
  auto start = std::chrono::steady_clock::now();
  child.SendLine();
  int status = child.Wait(10000);
  auto took = std::chrono::steady_clock::now() - start;
  // Wait gives -1 when the child has not ended within its 10000 ms.
  ASSERT_NE(status, -1) << "the client did not end within 10 s";
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_LT(took, std::chrono::seconds(2));
}
#endif
