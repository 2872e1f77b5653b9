// The real Upgrade program on the X server against the reference server: a
// product installed in a scratch program folder (registry below it too), a
// running stand-in named like the product, a package built by the server.
// xdotool clicks, screenshots show what a person sees.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/process.h"
#include "platform/registry.h"
#include "test_util.h"
#include "testsupport/reference_server.h"

// The test's own environment, from which Start copies only selected variables.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using upgradetest::ReadFile;
using upgradetest::ScratchDir;
using upgradetest::WriteFile;
using Clock = std::chrono::steady_clock;

// The key the scratch registry holds the installed product under; DisplayVersion reads the version
// from here.
const char kUninstallKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\lumoraSetup";

// Returns all the command printed on stdout. A failed popen gives an empty string, the same as no
// output, and the exit status is not looked at.
std::string Run(const std::string& command) {
  std::string out;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buf[512];
    while (std::fgets(buf, sizeof buf, pipe)) out += buf;
    ::pclose(pipe);
  }
  return out;
}

struct Rect {
  int x = 0, y = 0, w = 0, h = 0;
};

// The visible window with exactly this title, waited for.
bool FindWindow(const std::string& title, Rect* rect, int timeoutMs = 30000) {
  // Polls every 200 ms until the timeout. The title is anchored with ^ and $, so a title that
  // merely contains it does not match. When several windows match, tail -1 keeps the last id. A
  // window whose reported width is not positive counts as not found yet.
  const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
  while (Clock::now() < end) {
    const std::string id =
        Run("LC_ALL=C.UTF-8 xdotool search --onlyvisible --name '^" + title + "$' 2>/dev/null | tail -1");
    if (!id.empty()) {
      const std::string geometry = Run("xdotool getwindowgeometry --shell " + id);
      // Reads the integer that follows a key such as "X="; a key missing from the output gives -1.
      auto value = [&](const char* key) {
        const size_t at = geometry.find(key);
        return at == std::string::npos ? -1 : std::atoi(geometry.c_str() + at + std::strlen(key));
      };
      *rect = Rect{value("X="), value("Y="), value("WIDTH="), value("HEIGHT=")};
      if (rect->w > 0) return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  return false;
}

// The coordinates are relative to the window's top-left corner. --sync waits until the pointer has
// arrived, and the pauses let the window see the hover before the click and react after it.
void ClickAt(const Rect& window, int x, int y) {
  Run("xdotool mousemove --sync " + std::to_string(window.x + x) + " " + std::to_string(window.y + y));
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  Run("xdotool click 1");
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
}

// Crops the whole screen to the window's rectangle, so anything covering the window shows as a
// person would see it. Files go to LUMORA_TEST_DATA, or /tmp when that is unset, as
// upgrade-<name>.png.
void Screenshot(const Rect& window, const std::string& name) {
  const char* dir = std::getenv("LUMORA_TEST_DATA");
  const std::string out = std::string(dir ? dir : "/tmp") + "/upgrade-" + name + ".png";
  fs::create_directories(fs::path(out).parent_path());
  Run("import -window root -crop " + std::to_string(window.w) + "x" + std::to_string(window.h) + "+" +
      std::to_string(window.x) + "+" + std::to_string(window.y) + " " + out);
}

// Where the layouts put the buttons (client coordinates).
constexpr int kMainFooterX = 393, kMainFooterY = 280;    // "BtnCancel", and "BtnExperience" when finished
constexpr int kCheckUpdateX = 281, kCheckUpdateY = 142;  // "BtnUpdate" of the check window
// The confirm window's two buttons share one row.
constexpr int kConfirmGiveUpX = 161, kConfirmContinueX = 281, kConfirmButtonsY = 148;

// A product installed in a scratch program folder with the upgrade program
// next to it.
class InstalledProduct {
 public:
  explicit InstalledProduct(const std::string& serverUrl, bool withEngine = true) {
    const std::string bin = upgradetest::BinDir();
    for (const char* file : {"Upgrade", "libOperation.so", "liblumora_kit.so", "libUpdate.so"}) {
      if (!withEngine && std::string(file) == "libUpdate.so") continue;
      fs::copy_file(bin + "/" + file, dir_ / file);
    }
    fs::copy(bin + "/skin", dir_ / "skin", fs::copy_options::recursive);
    standin_ = "lumora-standin-" + std::to_string(::getpid());
    fs::copy_file(bin + "/upgrade_standin", dir_ / standin_);
    fs::copy_file(bin + "/upgrade_standin", dir_ / "recorder");
    WriteFile(dir_ / "configure.xml", upgradetest::ConfigureXml(serverUrl, standin_, standin_, 200));
    WriteFile(dir_ / "data/version.txt", "1.0");
    ::setenv("LUMORA_REGISTRY_DIR", (dir_ / "registry").c_str(), 1);
    upgradetest::InstallProduct("1.0.0.0", dir_ / "uninstall", "default");
  }
  ~InstalledProduct() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    EndStandins();
    ::unsetenv("LUMORA_REGISTRY_DIR");
  }

  const ScratchDir& Dir() const { return dir_; }
  const std::string& StandinName() const { return standin_; }

  void Start(const std::string& args) {
    // The program sees the scratch registry and the debug log in its own folder, a forced X11
    // backend, and no accessibility bridge or persistent settings store.
    std::vector<std::string> env = {"LUMORA_REGISTRY_DIR=" + (dir_ / "registry"),
                                    "LUMORA_DEBUG_LOG=" + (dir_ / "debug.log"),
                                    "ASAN_OPTIONS=detect_leaks=0",
                                    "GDK_BACKEND=x11",
                                    "NO_AT_BRIDGE=1",
                                    "GSETTINGS_BACKEND=memory"};
    // Only the display, home, path, temp, runtime-dir and locale variables are inherited;
    // everything else in the test's environment is dropped.
    for (char** e = environ; *e; ++e) {
      const std::string entry = *e;
      if (entry.rfind("DISPLAY=", 0) == 0 || entry.rfind("HOME=", 0) == 0 || entry.rfind("PATH=", 0) == 0 ||
          entry.rfind("XDG_RUNTIME_DIR=", 0) == 0 || entry.rfind("TMPDIR=", 0) == 0 || entry.rfind("LANG=", 0) == 0 ||
          entry.rfind("LC_", 0) == 0 || entry.rfind("LOCPATH=", 0) == 0)  // a locale made for the run
        env.push_back(entry);
    }
    // Texts on the screen are UTF-8: the program needs a UTF-8 locale.
    if (!std::getenv("LANG") && !std::getenv("LC_ALL")) env.push_back("LANG=C.UTF-8");
    // envp and argv point into env, program and argument, which must stay alive until posix_spawn
    // returns.
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string program = dir_ / "Upgrade";
    std::string argument = args;
    std::vector<char*> argv = {program.data()};
    // An empty args string passes no argument at all, so the program sees a bare start.
    if (!argument.empty()) argv.push_back(argument.data());
    argv.push_back(nullptr);
    ASSERT_EQ(::posix_spawn(&pid_, program.c_str(), nullptr, nullptr, argv.data(), envp.data()), 0);
  }
  // The exit code, or -1 when the program is still running after timeoutMs.
  int Wait(int timeoutMs = 60000) {
    // Polls without blocking every 100 ms. A death by signal is reported as 128 plus the signal,
    // so SIGKILL (9) gives 137. pid_ is reset to -1 so that the destructor does not kill an id
    // that was already reaped.
    const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (Clock::now() < end) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return -1;
  }
  std::string Log() const { return ReadFile(dir_ / "debug.log"); }
  // Re-reads the whole debug log every 100 ms until the text appears or the timeout passes.
  bool WaitForLog(const std::string& text, int timeoutMs = 60000) const {
    const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (Clock::now() < end) {
      if (Log().find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }

  int StartStandin() { return platform::StartProgram(dir_ / standin_, {}, dir_.Path()); }
  // Matches by executable name, which the pid-based name keeps unique to this run.
  int RunningStandins() const {
    int count = 0;
    for (const platform::ProcessInfo& p : platform::ListProcesses())
      if (p.exeName == standin_) ++count;
    return count;
  }
  void EndStandins() {
    for (const platform::ProcessInfo& p : platform::ListProcesses()) {
      if (p.exeName == standin_) {
        ::kill(p.pid, SIGKILL);
        ::waitpid(p.pid, nullptr, WNOHANG);
      }
    }
  }
  // The version stays empty when the value cannot be read.
  std::string DisplayVersion() const {
    std::string version;
    platform::RegGetString(platform::RegRoot::LocalMachine, kUninstallKey, "DisplayVersion", &version);
    return version;
  }

 private:
  // Declared first, so the folder exists before the constructor body copies files into it.
  ScratchDir dir_{"upgrade-e2e"};
  std::string standin_;
  pid_t pid_ = -1;
};

class UpgradeOnX11 : public ::testing::Test {
 protected:
  // One reference server serves every test in the suite and is torn down after the last one.
  static void SetUpTestSuite() { server_ = std::make_unique<lumora::testing::ReferenceServer>(); }
  static void TearDownTestSuite() { server_.reset(); }
  void SetUp() override {
    // Every test needs an X display; without DISPLAY the test fails here and not later in
    // FindWindow.
    ASSERT_NE(std::getenv("DISPLAY"), nullptr);
    // Clears any release, delay or scripted answer a previous test left on the shared server.
    server_->ResetControl();
    server_->Received("api/operation", true);
  }

  // The server offers 9.9.9 as a package it builds from a folder: a new
  // data/version.txt, and commands before and after the files are replaced.
  void ReleaseBuiltPackage(const std::string& archive) {
    // The built package carries data/version.txt "9.9.9" and a manifest that asks for a restart
    // and runs recorder before and after the files are replaced. The tests check recorded.txt for
    // "before\nafter\n".
    WriteFile(release_ / "pkg/data/version.txt", "9.9.9");
    server_->SetRelease(R"({"channels":{"*":{"version":"9.9.9","package":{"build_from":"pkg","archive":")" + archive +
                            R"(","manifest":{"need_restart_app":true,)"
                            R"("execute_befor_update":"\"recorder\" record before",)"
                            R"("execute_after_update":"\"recorder\" record after"}}}}})",
                        release_.Path());
  }
  // The upgrade reports the server received: their JSON texts.
  std::string Reports() { return server_->Received("api/operation"); }

  static inline std::unique_ptr<lumora::testing::ReferenceServer> server_;
  ScratchDir release_{"upgrade-release"};
};

TEST_F(UpgradeOnX11, AutomaticUpgradeFromTheTipToTheNewVersionRunning) {
  ReleaseBuiltPackage("e2e.zip");
  InstalledProduct product(server_->BaseUrl());
  ASSERT_GT(product.StartStandin(), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  ASSERT_EQ(product.RunningStandins(), 1);

  product.Start("-dautoUpgradMode:1,-dskipVerCheck:1");
  Rect main;
  ASSERT_TRUE(FindWindow("升级程序", &main)) << product.Log();
  // 480 by 320 is the size of the main layout.
  EXPECT_EQ(main.w, 480);
  EXPECT_EQ(main.h, 320);
  ASSERT_TRUE(product.WaitForLog("upgrade finished")) << product.Log();
  // Lets the finished page paint after the log line before the screenshot is taken.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  Screenshot(main, "finished");

  EXPECT_EQ(product.RunningStandins(), 0);  // stopped before the files were replaced
  EXPECT_EQ(ReadFile(product.Dir() / "data/version.txt"), "9.9.9");
  EXPECT_EQ(ReadFile(product.Dir() / "recorded.txt"), "before\nafter\n");
  EXPECT_EQ(product.DisplayVersion(), "9.9.9");
  const std::string log = product.Log();
  EXPECT_NE(log.find("do_quit_modules:" + product.StandinName()), std::string::npos) << log;
  EXPECT_NE(log.find("添加注册表更新任务:将版本号更新为 9.9.9"), std::string::npos) << log;

  ClickAt(main, kMainFooterX, kMainFooterY);  // "BtnExperience"
  EXPECT_EQ(product.Wait(), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(product.RunningStandins(), 1);  // the product runs again
  const std::string reports = Reports();
  // The update record (3003): result 0, kind 1 (automatic), and the new version as the product's.
  EXPECT_NE(reports.find(R"("3003":{"100000":"0","100001":"1")"), std::string::npos) << reports;
  EXPECT_NE(reports.find(R"("softver":"9.9.9")"), std::string::npos) << reports;
  EXPECT_NE(reports.find(R"("signature_ok":true)"), std::string::npos) << reports;
}

TEST_F(UpgradeOnX11, ManualStartGoesThroughTheCheckWindow) {
  ReleaseBuiltPackage("manual.zip");
  InstalledProduct product(server_->BaseUrl());
  // Without switches, the check window comes first.
  product.Start("");
  Rect check;
  ASSERT_TRUE(FindWindow("CCheckUpgradeWin", &check)) << product.Log();
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // the query is answered
  Screenshot(check, "check-available");
  ClickAt(check, kCheckUpdateX, kCheckUpdateY);  // "BtnUpdate"
  Rect main;
  ASSERT_TRUE(FindWindow("升级程序", &main)) << product.Log();
  ASSERT_TRUE(product.WaitForLog("upgrade finished")) << product.Log();
  EXPECT_EQ(ReadFile(product.Dir() / "data/version.txt"), "9.9.9");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  // Near the right end of the 480-pixel-wide main window's top edge.
  ClickAt(main, 460, 16);  // "BtnClose" once finished ends the program
  EXPECT_EQ(product.Wait(), 0);
  const std::string reports = Reports();
  // Kind 2 tells this manual run from the automatic one.
  EXPECT_NE(reports.find(R"("3003":{"100000":"0","100001":"2")"), std::string::npos) << reports;  // kind 2: by hand
}

TEST_F(UpgradeOnX11, ManualStartWithTheServerDownEndsFromTheCheckWindow) {
  // The check query fails because nothing listens at this address.
  InstalledProduct product("http://127.0.0.1:9/");
  product.Start("");
  Rect check;
  ASSERT_TRUE(FindWindow("CCheckUpgradeWin", &check)) << product.Log();
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // the query has failed
  Screenshot(check, "check-failed");
  ClickAt(check, 342, 18);  // "BtnClose"
  EXPECT_EQ(product.Wait(), 0);
  Rect none;
  // A 500 ms search is enough, because the program has already exited.
  EXPECT_FALSE(FindWindow("升级程序", &none, 500));  // no main window was opened
  const std::string reports = Reports();
  EXPECT_EQ(reports, "[]");  // the report went to the same address that is down; nothing reached the server
}

TEST_F(UpgradeOnX11, ServerDownShowsTheFailureAndCancelAsksFirst) {
  InstalledProduct product("http://127.0.0.1:9/");  // nothing listens there
  product.Start("-dautoUpgradMode:1,-dskipVerCheck:1");
  Rect main;
  ASSERT_TRUE(FindWindow("升级程序", &main)) << product.Log();
  // The logged error code shows that the failure was reported.
  ASSERT_TRUE(product.WaitForLog(",错误码:")) << product.Log();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  Screenshot(main, "server-down");
  ClickAt(main, kMainFooterX, kMainFooterY);  // "BtnCancel"
  Rect confirm;
  ASSERT_TRUE(FindWindow("CConfirmWinWin", &confirm));
  Screenshot(confirm, "confirm");
  // Giving up ends with 0 and leaves the version file and the registry at 1.0.
  ClickAt(confirm, kConfirmGiveUpX, kConfirmButtonsY);
  EXPECT_EQ(product.Wait(), 0);
  EXPECT_EQ(ReadFile(product.Dir() / "data/version.txt"), "1.0");
  EXPECT_EQ(product.DisplayVersion(), "1.0.0.0");
}

// Each case arranges the server, installs a fresh product and runs it in automatic mode. It
// expects the failure text in the log, untouched files and registry, and no before-update command
// run. It then gives up through the confirm window.
TEST_F(UpgradeOnX11, BadDownloadsLeaveTheInstallationAlone) {
  struct Case {
    const char* name;
    std::function<void()> arrange;
    std::string shown;
  } cases[] = {
      {"md5 mismatch",
       [&] {
         // bad.zip holds a layout file's bytes, so the checksum check fails with 17.
         WriteFile(server_->DataDir() + "/files/bad.zip", ReadFile(upgradetest::BinDir() + "/skin/main.xml"));
         server_->SetRelease(
             R"({"channels":{"*":{"version":"9.9.9","package":{"file":"bad.zip","md5":"00000000000000000000000000000000"}}}})");
       },
       "错误码:17"},
      {"truncated zip",
       [&] {
         WriteFile(release_ / "pkg/data/version.txt", "9.9.9");
         server_->SetRelease(
             R"({"channels":{"*":{"version":"9.9.9","package":{"build_from":"pkg","archive":"whole.zip"}}}})",
             release_.Path());
         // The first release makes the server build whole.zip. Half of that archive is then
         // published as cut.zip, and the expected failure is 18.
         const std::string whole = ReadFile(server_->DataDir() + "/files/whole.zip");
         WriteFile(server_->DataDir() + "/files/cut.zip", whole.substr(0, whole.size() / 2));
         server_->SetRelease(R"({"channels":{"*":{"version":"9.9.9","package":{"file":"cut.zip"}}}})");
       },
       "错误码:18"},
      {"answer that is not JSON", [&] { server_->AnswerNextWith("Update2", -1, "this is not json"); }, "错误码:"},
  };
  for (const Case& c : cases) {
    // Reset for each case, so one case's release or scripted answer does not reach the next.
    server_->ResetControl();
    c.arrange();
    InstalledProduct product(server_->BaseUrl());
    product.Start("-dautoUpgradMode:1,-dskipVerCheck:1");
    Rect main;
    ASSERT_TRUE(FindWindow("升级程序", &main)) << c.name << product.Log();
    ASSERT_TRUE(product.WaitForLog(c.shown)) << c.name << product.Log();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // The screenshot name follows the expected text: 17 gives failed-md5, 18 gives failed-zip, and
    // anything else gives failed-json.
    Screenshot(main, std::string("failed-") + (c.shown == "错误码:17"   ? "md5"
                                               : c.shown == "错误码:18" ? "zip"
                                                                        : "json"));
    EXPECT_EQ(ReadFile(product.Dir() / "data/version.txt"), "1.0") << c.name;
    EXPECT_EQ(product.DisplayVersion(), "1.0.0.0") << c.name;
    EXPECT_FALSE(upgradetest::Exists(product.Dir() / "recorded.txt")) << c.name;
    ClickAt(main, kMainFooterX, kMainFooterY);  // "BtnCancel"
    Rect confirm;
    ASSERT_TRUE(FindWindow("CConfirmWinWin", &confirm)) << c.name;
    ClickAt(confirm, kConfirmGiveUpX, kConfirmButtonsY);
    EXPECT_EQ(product.Wait(), 0) << c.name;
  }
  // Leaves the shared server without this test's releases for the tests that follow.
  server_->ResetControl();
}

TEST_F(UpgradeOnX11, CancelThenContinue) {
  ReleaseBuiltPackage("slow.zip");
  // Holds back the package download for 4000 ms, so the cancel click at 800 ms lands while the
  // package is still on its way.
  server_->DelayNext("files/", 1, 4000);
  InstalledProduct product(server_->BaseUrl());
  product.Start("-dautoUpgradMode:1,-dskipVerCheck:1");
  Rect main;
  ASSERT_TRUE(FindWindow("升级程序", &main)) << product.Log();
  std::this_thread::sleep_for(std::chrono::milliseconds(800));
  ClickAt(main, kMainFooterX, kMainFooterY);  // "BtnCancel" while the package is on its way
  Rect confirm;
  ASSERT_TRUE(FindWindow("CConfirmWinWin", &confirm));
  // Continuing closes the confirm window, and the upgrade carries on to the end.
  ClickAt(confirm, kConfirmContinueX, kConfirmButtonsY);
  ASSERT_TRUE(product.WaitForLog("upgrade finished")) << product.Log();
  EXPECT_EQ(ReadFile(product.Dir() / "data/version.txt"), "9.9.9");
  ClickAt(main, kMainFooterX, kMainFooterY);  // "BtnExperience"
  EXPECT_EQ(product.Wait(), 0);
  product.EndStandins();
}

// Every start-up failure exits with 1 and logs its reason. Only the non-XML configuration in a
// manual start shows a messageBox, which "BtnOK" at 281,148 dismisses.
TEST_F(UpgradeOnX11, StartUpProblemsEndWithCodeOne) {
  struct Case {
    const char* name;
    bool withEngine;
    std::string configure;  // empty: the good one
    std::string args;
    std::string logged;
    const char* box;  // window shown, or null for none
  } cases[] = {
      {"missing engine, automatic", false, "", "-dautoUpgradMode:1,-dskipVerCheck:1", "加载TarnUpdate模块失败",
       nullptr},
      {"empty configure.xml", true, " ", "-dautoUpgradMode:1", "读取配置文件失败,", nullptr},
      {"configure.xml not XML", true, "{\"json\": true}", "", "读取配置文件失败,", "messageBox"},
      {"wrong types", true, "<Configuration><LoadSpaceTime value='soon'/></Configuration>", "-dautoUpgradMode:1",
       "invalid value(soon)", nullptr},
  };
  for (const Case& c : cases) {
    InstalledProduct product(server_->BaseUrl(), c.withEngine);
    // An empty configure field keeps the good file; " " writes a file holding only a space.
    if (!c.configure.empty()) WriteFile(product.Dir() / "configure.xml", c.configure);
    product.Start(c.args);
    if (c.box) {
      Rect box;
      ASSERT_TRUE(FindWindow(c.box, &box)) << c.name;
      Screenshot(box, "startup-failure");
      ClickAt(box, 281, 148);  // "BtnOK"
    } else {
      Rect none;
      // With no box expected, the main window must not appear within 1.5 s either.
      EXPECT_FALSE(FindWindow("升级程序", &none, 1500)) << c.name;
    }
    EXPECT_EQ(product.Wait(), 1) << c.name << product.Log();
    EXPECT_NE(product.Log().find(c.logged), std::string::npos) << c.name << product.Log();
  }
}

// Test pages need no engine. The confirm page appears under the program's title at 360 pixels
// wide, and an unknown page name gets a messageBox; both runs end with 0.
TEST_F(UpgradeOnX11, TestPagesShowOneWindow) {
  InstalledProduct product(server_->BaseUrl(), false);
  product.Start("-dtestUI:confirm");
  Rect confirm;
  ASSERT_TRUE(FindWindow("升级程序", &confirm)) << product.Log();  // test pages carry the program's title
  EXPECT_EQ(confirm.w, 360);
  ClickAt(confirm, kConfirmGiveUpX, kConfirmButtonsY);
  EXPECT_EQ(product.Wait(), 0);

  InstalledProduct unknown(server_->BaseUrl(), false);
  unknown.Start("-dtestUI:foo");
  Rect box;
  ASSERT_TRUE(FindWindow("messageBox", &box)) << unknown.Log();
  Screenshot(box, "unknown-page");
  ClickAt(box, 281, 148);
  EXPECT_EQ(unknown.Wait(), 0);
}

}  // namespace
