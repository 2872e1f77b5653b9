// The upgrade flow of Program and MainWin on the headless host, with a fake
// engine standing in for libUpdate.so and the reference server taking the
// upgrade report.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "Program.h"
#include "platform/product_files.h"
#include "WindowMessages.h"
#include "kit/native/DesktopServices.h"
#include "platform/encoding.h"
#include "platform/registry.h"
#include "test_util.h"
#include "testsupport/reference_server.h"
#include "window_test_util.h"

namespace upgrade {
namespace {

namespace fs = std::filesystem;
using upgradetest::ControlText;
using upgradetest::Later;
using upgradetest::ScratchDir;

// The same key InstallProduct writes; DisplayVersion reads it and StartUpFailures alters it.
const char kUninstallKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\lumoraSetup";

// The server is shared by the whole suite; every test gets its own scratch folder, registry,
// engine copy and Program.
class Flow : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { server_ = std::make_unique<lumora::testing::ReferenceServer>(); }
  static void TearDownTestSuite() { server_.reset(); }

  // StartUpFailures and UiTestPagesTouchNoEngine call SetUp again within a test, so each step here
  // has to be repeatable on the same folder.
  void SetUp() override {
    // A program that ended asked the loop to quit; that is over for the next one.
    kit::DispatchPosted();
    // Running the loop consumes a quit request a finished program posted; left in place, it would
    // end the next test's loop at once.
    if (kit::QuitRequested()) kit::RunMessageLoop();
    host_ = &kit::HeadlessHost::Install();
    auto desktop = std::make_unique<kit::FakeDesktopServices>();
    desktop_ = desktop.get();
    kit::InstallDesktopServices(std::move(desktop));
    ::setenv("LUMORA_REGISTRY_DIR", (dir_ / "registry").c_str(), 1);
    ::setenv("LUMORA_PROGRAM_DIR", dir_.Path().c_str(), 1);
    // overwrite_existing lets the repeated SetUp calls put the engine back after a case has
    // removed it.
    fs::copy_file(upgradetest::BinDir() + "/libupgrade_fake_engine.so", dir_ / "libUpdate.so",
                  fs::copy_options::overwrite_existing);
    // A LoadSpaceTime of 50 keeps the polling quick in most tests.
    upgradetest::WriteFile(dir_ / "configure.xml", upgradetest::ConfigureXml(server_->BaseUrl(), "", "", 50));
    upgradetest::InstallProduct("1.0.0.0", dir_ / "uninstall", "default");
    context_.programDirectory = dir_.Wide();
    context_.modulePath = dir_.Wide("Upgrade");
    context_.moduleName = L"Upgrade";
    context_.autoUpgradeMode = true;
    // skipVersionCheck goes straight to querying, with no check window.
    context_.skipVersionCheck = true;
    server_->ResetControl();
  }
  // program_ is destroyed while the desktop services it may hold are still installed.
  void TearDown() override {
    program_.reset();
    kit::InstallDesktopServices(nullptr);
    ::unsetenv("LUMORA_REGISTRY_DIR");
    ::unsetenv("LUMORA_PROGRAM_DIR");
  }

  // Loads the engine through the program and sets how its download goes.
  void Fake(int downloadMs, int finalState = kTaskReady, int errorCode = 0, int applyResult = 0) {
    // dlopen of the same file the program loads shares one loaded instance, so the settings made
    // here are those its engine sees.
    void* lib = ::dlopen((dir_ / "libUpdate.so").c_str(), RTLD_NOW);
    ASSERT_NE(lib, nullptr);
    configure_ = reinterpret_cast<void (*)(int, int, int, int, int, int, int)>(::dlsym(lib, "FakeEngineConfigure"));
    tasksCalls_ = reinterpret_cast<int (*)()>(::dlsym(lib, "FakeEngineTasksCalls"));
    // One task, with query result 0 so TarnDownloadUpdate is allowed, and no quit request.
    configure_(downloadMs, 1, finalState, errorCode, applyResult, 0, 0);
    lib_ = lib;
  }
  // Returns done() again after the loop, so stopping on the deadline gives false.
  bool RunUntil(const std::function<bool()>& done, int seconds = 30) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    return kit::RunLoopUntil([&] { return done() || std::chrono::steady_clock::now() > limit; }) && done();
  }
  MainWin& Main() { return program_->MainWindow(); }
  // The window as it looks now, for a person to check: $LUMORA_TEST_DATA/upgrade-<name>.png.
  void Render(HWND hWnd, const std::string& name) {
    const char* dir = std::getenv("LUMORA_TEST_DATA");
    fs::create_directories(dir ? dir : "/tmp");
    EXPECT_TRUE(host_->RenderToPng(hWnd, std::string(dir ? dir : "/tmp") + "/upgrade-" + name + ".png"));
  }
  std::string DisplayVersion() {
    std::string version;
    platform::RegGetString(platform::RegRoot::LocalMachine, kUninstallKey, "DisplayVersion", &version);
    return version;
  }

  // static inline so SetUpTestSuite can create one server before any fixture exists.
  static inline std::unique_ptr<lumora::testing::ReferenceServer> server_;
  ScratchDir dir_{"upgrade-flow"};
  kit::HeadlessHost* host_ = nullptr;
  kit::FakeDesktopServices* desktop_ = nullptr;
  UpgradeContext context_;
  // Declared after context_, so context_ is constructed before Program is built from it.
  std::unique_ptr<Program> program_ = std::make_unique<Program>(context_);
  void (*configure_)(int, int, int, int, int, int, int) = nullptr;
  int (*tasksCalls_)() = nullptr;
  void* lib_ = nullptr;
};

// A 400 ms download with LoadSpaceTime 50 gives several polls, so an intermediate percentage
// should appear before the end.
TEST_F(Flow, SkippedCheckQueriesDownloadsInstallsAndWritesTheVersion) {
  Fake(400);
  ASSERT_TRUE(program_->Run()) << platform::WideToUtf8(program_->Message());
  HWND hWnd = Main().GetHWND();
  ASSERT_TRUE(kit::IsWindowVisible(hWnd));
  EXPECT_FALSE(program_->CheckWindow().IsCreated());  // no check window with -dskipVerCheck
  int lastPercent = -1;
  bool sawProgress = false;
  ASSERT_TRUE(RunUntil([&] {
    const std::wstring percent = ControlText(hWnd, L"txtPrsPercent");
    if (percent != L"0%" && percent != L"100%") sawProgress = true;
    // lastPercent holds the last value sampled before Finished turned true, which must be 100.
    lastPercent = static_cast<kit::CProgressUI*>(upgradetest::Control(hWnd, L"prsPrepareDoing"))->GetValue();
    return Main().Finished();
  }));
  EXPECT_TRUE(sawProgress);
  EXPECT_EQ(lastPercent, 100);
  EXPECT_EQ(static_cast<kit::CTabLayoutUI*>(upgradetest::Control(hWnd, L"tabPage"))->GetCurSel(), 2);
  EXPECT_EQ(context_.productVersion, L"1.0.0.0");
  EXPECT_EQ(context_.channel, L"default");
  EXPECT_EQ(context_.installDirectory, dir_.Wide());
  EXPECT_EQ(context_.TargetVersion(), L"9.9.9");
  EXPECT_EQ(DisplayVersion(), "9.9.9");
  EXPECT_EQ(program_->OutcomeCode(), 0);
  EXPECT_TRUE(upgradetest::Control(hWnd, L"BtnExperience")->IsVisible());

  // Finished: closing ends the program and reports kind 1, result 0.
  EXPECT_TRUE(host_->ClickControl(hWnd, L"BtnClose"));
  EXPECT_TRUE(program_->Exited());
  const std::string received = server_->Received("api/operation");
  EXPECT_NE(received.find("100001"), std::string::npos) << received;
}

// With LoadSpaceTime 500, a 2.7 s run allows at most 7 calls (2.7 * 2 truncated to 5, plus 2), and
// a 2.6 s download must take at least 4.
TEST_F(Flow, PollingEveryHalfSecondAsksAtMostTwiceASecond) {
  upgradetest::WriteFile(dir_ / "configure.xml", upgradetest::ConfigureXml(server_->BaseUrl(), "", "", 500));
  Fake(2600);
  ASSERT_TRUE(program_->Run());
  const auto begin = std::chrono::steady_clock::now();
  ASSERT_TRUE(RunUntil([&] { return Main().Finished(); }));
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  // One look per 500 ms while downloading, one more when it ends.
  EXPECT_LE(tasksCalls_(), static_cast<int>(seconds * 2) + 2) << seconds;
  EXPECT_GE(tasksCalls_(), 4);
}

// Clicks land at 50 and 100 ms, well inside the 1500 ms download, so Continue resumes a running
// download that then ends normally.
TEST_F(Flow, CancelThenContinueKeepsTheDownloadGoing) {
  Fake(1500);
  ASSERT_TRUE(program_->Run());
  HWND hWnd = Main().GetHWND();
  Later later;
  bool confirmSeen = false;
  later.At(50, [&] { EXPECT_TRUE(host_->ClickControl(hWnd, L"BtnCancel")); });
  later.At(100, [&] {
    HWND confirm = upgradetest::FindWindowByClass(L"CConfirmWinWin");
    ASSERT_NE(confirm, nullptr);
    confirmSeen = true;
    EXPECT_TRUE(host_->ClickControl(confirm, L"BtnContinue"));
  });
  ASSERT_TRUE(RunUntil([&] { return Main().Finished(); }));
  EXPECT_TRUE(confirmSeen);
  EXPECT_FALSE(program_->Exited());
  EXPECT_EQ(DisplayVersion(), "9.9.9");
}

// At 20000 ms the download cannot end by itself, so only the confirmed cancel can finish the
// program; RunUntil is not asserted because the checks below report it.
TEST_F(Flow, CancelAndGiveUpExitsWithTheCancelReported) {
  Fake(20000);
  ASSERT_TRUE(program_->Run());
  HWND hWnd = Main().GetHWND();
  Later later;
  later.At(50, [&] { EXPECT_TRUE(host_->ClickControl(hWnd, L"BtnCancel")); });
  later.At(100,
           [&] { EXPECT_TRUE(host_->ClickControl(upgradetest::FindWindowByClass(L"CConfirmWinWin"), L"BtnCancel")); });
  RunUntil([&] { return program_->Exited(); });
  EXPECT_TRUE(program_->Exited());
  EXPECT_EQ(program_->OutcomeCode(), kResultDownloadCancelled);
  EXPECT_EQ(DisplayVersion(), "1.0.0.0");
}

// The first three cases fail in the download with errorCode, shown on page 0; the last fails in
// the install with applyResult, shown on page 1.
TEST_F(Flow, FailuresShowTheirTextInRed) {
  struct Case {
    int finalState, errorCode, applyResult;
    const wchar_t* control;
    std::wstring text;
    int page;
  } cases[] = {
      {kTaskCheckFailed, 17, 0, L"txtPrepare", L"压缩包或者安装包的md5校验失败了,错误码:17", 0},
      {kTaskCheckFailed, 34, 0, L"txtPrepare", L"升级包签名校验失败，已停止安装,错误码:34", 0},
      {kTaskFailed, 13, 0, L"txtPrepare", L"下载文件失败了,错误码:13", 0},
      {kTaskReady, 0, 23, L"txtUpgrade", L"安装过程错误,错误码:23", 1},
  };
  for (const Case& c : cases) {
    // context_ is shared by the cases, so the target version one case may have set is cleared
    // before the next run.
    program_ = std::make_unique<Program>(context_);
    context_.SetTargetVersion(L"");
    // Reconfiguring joins the previous case's worker before the new settings take effect.
    Fake(100, c.finalState, c.errorCode, c.applyResult);
    ASSERT_TRUE(program_->Run());
    HWND hWnd = Main().GetHWND();
    ASSERT_TRUE(RunUntil([&] { return Main().State() == MainWin::kFailed; }));
    // Handles messages posted when the state changed, before the controls are read.
    kit::DispatchPosted();
    EXPECT_EQ(ControlText(hWnd, c.control), c.text);
    // 0xFFFF0000 is opaque red in ARGB.
    EXPECT_EQ(static_cast<kit::CLabelUI*>(upgradetest::Control(hWnd, c.control))->GetTextColor(), 0xFFFF0000u);
    EXPECT_EQ(static_cast<kit::CTabLayoutUI*>(upgradetest::Control(hWnd, L"tabPage"))->GetCurSel(), c.page);
    // The outcome is errorCode when it is nonzero, otherwise applyResult: 17, 34 and 13 for the
    // download cases, 23 for the install case.
    EXPECT_EQ(program_->OutcomeCode(), c.errorCode ? c.errorCode : c.applyResult);
    EXPECT_EQ(DisplayVersion(), "1.0.0.0");
    if (c.page == 1) Render(hWnd, "install-failed");
    // After a failure "BtnClose" does nothing.
    EXPECT_TRUE(host_->ClickControl(hWnd, L"BtnClose"));
    EXPECT_FALSE(program_->Exited());
    EXPECT_TRUE(kit::IsWindowVisible(hWnd));
  }
}

// A 3000 ms download keeps the window in the downloading state while it is minimised at 20 ms and
// checked at 60 ms.
TEST_F(Flow, MinimiseGoesToTheTrayWithATip) {
  Fake(3000);
  ASSERT_TRUE(program_->Run());
  HWND hWnd = Main().GetHWND();
  Later later;
  bool tipSeen = false;
  later.At(20, [&] { EXPECT_TRUE(host_->ClickControl(hWnd, L"BtnMin")); });
  later.At(60, [&] {
    ASSERT_NE(Main().Tip(), nullptr);
    EXPECT_EQ(ControlText(Main().Tip()->GetHWND(), L"labContent"), L"点击图标可查看更新进度");
    EXPECT_FALSE(kit::IsWindowVisible(hWnd));
    ASSERT_EQ(desktop_->icons.size(), 1u);
    EXPECT_TRUE(desktop_->icons[0]->visible);
    tipSeen = true;
    desktop_->icons[0]->onClick(POINT{0, 0});  // the tray icon brings the window back and closes the tip
  });
  // Waiting for tipSeen first keeps a missing or closed tip before the check from ending the wait.
  ASSERT_TRUE(RunUntil([&] { return tipSeen && Main().Tip() && !Main().Tip()->IsTipOpen(); }));
  kit::DispatchPosted();
  EXPECT_TRUE(kit::IsWindowVisible(hWnd));
  EXPECT_TRUE(Main().InTray());
}

// Each case runs a whole SetUp and TearDown on the shared folder. arrange then breaks one thing,
// and Program is built afterwards so it sees the change. Only cases with autoMode false show a
// message box, which the delayed callback closes.
TEST_F(Flow, StartUpFailures) {
  struct Case {
    const char* what;
    std::function<void()> arrange;
    bool autoMode;
    std::wstring error;  // start of the program's error text
  } cases[] = {
      {"missing engine", [&] { fs::remove(dir_ / "libUpdate.so"); }, true, L"加载TarnUpdate模块失败,"},
      {"missing configure.xml", [&] { fs::remove(dir_ / "configure.xml"); }, true, L"configure file is not exist"},
      {"empty configure.xml", [&] { upgradetest::WriteFile(dir_ / "configure.xml", ""); }, false,
       L"No document element found"},
      {"DisplayVersion of the wrong type",
       [&] { platform::RegSetDword(platform::RegRoot::LocalMachine, kUninstallKey, "DisplayVersion", 5); }, true,
       L"无法识别当前产品版本号"},
      {"no Channel", [&] { platform::RegDeleteValue(platform::RegRoot::LocalMachine, "Software\\lumora", "Channel"); },
       true, L"无法识别当前产品渠道号"},
      {"no uninstall key", [&] { platform::RegDeleteKey(platform::RegRoot::LocalMachine, kUninstallKey); }, true,
       L"打开产品卸载注册表项失败,2-"},
      // Started by hand in a folder the package manager owns: refused before the engine is loaded.
      {"package-managed folder",
       [&] {
         // The engine is removed too, so reporting the marker's text and not the engine-load error
         // shows the folder is refused before loading.
         upgradetest::WriteFile(dir_ / platform::kPackageMarkerName, "");
         fs::remove(dir_ / "libUpdate.so");
       },
       false, L"此程序由系统的软件包管理器安装"},
  };
  for (const Case& c : cases) {
    SetUp();
    c.arrange();
    context_.autoUpgradeMode = c.autoMode;
    program_ = std::make_unique<Program>(context_);
    Later later;
    bool boxSeen = false;
    later.At(10, [&] {
      HWND box = program_->MessageBox().GetHWND();
      boxSeen = box != nullptr;
      if (!box) return;
      EXPECT_EQ(ControlText(box, L"labTitle"), L"初始化失败");
      host_->ClickControl(box, L"BtnOK");
    });
    EXPECT_FALSE(program_->Run()) << c.what;
    // rfind(error, 0) == 0 means the message begins with the expected text.
    EXPECT_EQ(program_->Message().rfind(c.error, 0), 0u) << c.what << ": " << platform::WideToUtf8(program_->Message());
    EXPECT_EQ(boxSeen, !c.autoMode) << c.what;  // automatic mode only logs
    EXPECT_FALSE(Main().IsCreated()) << c.what;
    TearDown();
  }
}

// The CONFIRM page runs with no engine file; the unknown page "foo" then gives a parameter error
// box, no main window and uiTest false.
TEST_F(Flow, UiTestPagesTouchNoEngine) {
  fs::remove(dir_ / "libUpdate.so");
  context_.uiTestPage = L"CONFIRM";
  Later later;
  later.At(10,
           [&] { EXPECT_TRUE(host_->ClickControl(upgradetest::FindWindowByClass(L"CConfirmWinWin"), L"BtnCancel")); });
  EXPECT_TRUE(program_->Run());
  EXPECT_TRUE(context_.uiTest);
  EXPECT_FALSE(program_->Engine().IsLoaded());

  // Program is rebuilt before SetUp, and uiTestPage is set after it so SetUp's context values do
  // not replace it.
  program_ = std::make_unique<Program>(context_);
  SetUp();
  context_.uiTestPage = L"foo";
  later.At(10, [&] {
    HWND box = program_->MessageBox().GetHWND();
    EXPECT_EQ(ControlText(box, L"labTitle"), L"参数错误");
    EXPECT_EQ(ControlText(box, L"labContent"), L"不存在\"foo\"页面");
    EXPECT_EQ(upgradetest::FindWindowByClass(L"CMainWin"), nullptr);
    host_->ClickControl(box, L"BtnOK");
  });
  EXPECT_TRUE(program_->Run());
  EXPECT_FALSE(context_.uiTest);
}

}  // namespace
}  // namespace upgrade
