// Shared fixture of the tests of the pendant, menus, settings, clean-up,
// preview and collections: the reference server, a private home, the core,
// the headless host with stand-in desktop services, and the main window with
// the client's windows plugged in. Message boxes and opened folders are
// written down instead of shown.
#pragma once
#include <cairo.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../../core/tests/TestEnv.h"
#include "core/ConfigModule.h"
#include "core/CoreModule.h"
#include "kit/native/DesktopServices.h"
#include "kit/host/HeadlessHost.h"
#include "main/MainUI.h"
#include "platform/encoding.h"
#include "testsupport/reference_server.h"
#include "windows/ClientWindows.h"

namespace uiwin {

namespace fs = std::filesystem;
using lumora::CConfigModule;
using lumora::CCoreModule;
using lumora::CMainUI;
using lumora::GetMainWindowHooks;
using lumora::MainWindowHooks;
using lumora::WindowImplBaseEx;
using lumora::testing::ReferenceServer;
using lumora::testing::TempHome;
using lumora::testing::WaitUntil;

class ClientWindowsTest : public ::testing::Test {
 protected:
  explicit ClientWindowsTest(const char* tag = "uiwin") : home_(tag) {}

  void SetUp() override {
    host_ = &kit::HeadlessHost::Install();
    auto desktop = std::make_unique<kit::FakeDesktopServices>();
    desktop_ = desktop.get();
    kit::InstallDesktopServices(std::move(desktop));
    core_ = CCoreModule::Create(home_.Options(server_.BaseUrl()));
    lumora::InstallClientWindows();
    GetMainWindowHooks().messageBox = [this](HWND, const std::wstring& text, const std::wstring& link) {
      messages_.push_back(text + L"|" + link);
      return answer_;
    };
    lumora::SetShellOpenHook([this](const std::wstring& target) { opened_.push_back(target); });
    if (WithMainWindow()) {
      main_ = std::make_unique<CMainUI>(false);
      ASSERT_NE(main_->CreateMainWindow(), nullptr);
      kit::ShowWindow(main_->GetHWND(), SW_SHOWNORMAL);
    }
  }
  void TearDown() override {
    lumora::DestroyClientWindows();
    main_.reset();
    // Menus and prompts that delete themselves go with their windows.
    host_->AdvanceClock(50);
    GetMainWindowHooks() = MainWindowHooks();
    lumora::SetShellOpenHook(nullptr);
    core_.reset();
    CCoreModule::Release();
  }
  virtual bool WithMainWindow() const { return true; }

  // Runs queues and timers until the predicate holds.
  bool Pump(const std::function<bool()>& ready, int timeoutMs = 15000) {
    return WaitUntil(
        [&] {
          host_->AdvanceClock(20);
          return ready();
        },
        timeoutMs);
  }
  void PumpFor(int ms) {
    Pump([] { return false; }, ms);
  }

  static void Notify(WindowImplBaseEx& window, kit::CControlUI* sender, const wchar_t* type) {
    ASSERT_NE(sender, nullptr) << platform::WideToUtf8(type);
    kit::TNotifyUI msg;
    msg.sType = type;
    msg.pSender = sender;
    window.Notify(msg);
  }
  std::string Folder(std::wstring (CConfigModule::*getter)()) {
    return platform::WideToUtf8((core_->GetConfig()->*getter)());
  }
  static size_t FileCount(const std::string& dir) {
    std::error_code ec;
    size_t n = 0;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) ++n;
    return n;
  }
  // A small real picture (a PNG of w x h) at path.
  static void WritePicture(const std::string& path, int w = 64, int h = 36) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
    cairo_t* cr = cairo_create(s);
    cairo_set_source_rgb(cr, 0.2, 0.5, 0.8);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_write_to_png(s, path.c_str());
    cairo_surface_destroy(s);
  }
  std::string Shot(const std::string& name) const { return home_.Dir() + "/../" + name + ".png"; }

  ReferenceServer server_;
  TempHome home_;
  kit::HeadlessHost* host_ = nullptr;
  kit::FakeDesktopServices* desktop_ = nullptr;
  std::shared_ptr<CCoreModule> core_;
  std::unique_ptr<CMainUI> main_;
  std::vector<std::wstring> messages_;
  std::vector<std::wstring> opened_;
  int answer_ = 1;
};

}  // namespace uiwin
