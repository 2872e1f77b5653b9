// A small host of the ad service for tests and the benchmark: a GTK program
// that reports to the statistics server at BASE, starts the ad service for
// CHANNEL with the ad server at BASE and runs the message loop until SIGTERM.
//   adservice_host BASE CHANNEL [--no-ads] [--close-after MS] [--mutex NAME]
// --no-ads runs the same program without the service (a baseline);
// --close-after closes each popup MS after it became visible, as its close button does;
// --mutex uses another machine-wide name than the product's (tests beside a running client).

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "adservice/ADPopupDialog.h"
#include "adservice/ADService.h"
#include "kit/host/GtkHost.h"
#include "kit/native/Window.h"
#include "operation/operation.h"
#include "platform/encoding.h"

namespace {

int g_closeAfterMs = -1;

// Closes the visible popup after a while, through its close button window.
void WatchPopup() {
  static HWND scheduled = nullptr;
  orinad::CADPopupDialog* popup = orinad::CADPopupDialog::Current();
  HWND window = popup ? popup->GetHWND() : nullptr;
  if (window && kit::IsWindowVisible(window) && scheduled != window) {
    scheduled = window;
    HWND button = popup->CloseButton()->GetHWND();
    std::thread([button] {
      std::this_thread::sleep_for(std::chrono::milliseconds(g_closeAfterMs));
      kit::PostMessage(button, WM_CLOSE);
    }).detach();
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s BASE CHANNEL [--no-ads] [--close-after MS] [--mutex NAME]\n", argv[0]);
    return 2;
  }
  const std::string base = argv[1];
  const std::wstring channel = platform::Utf8ToWide(argv[2]);
  bool ads = true;
  orinad::ADServiceOptions options;
  for (int i = 3; i < argc; ++i) {
    if (std::strcmp(argv[i], "--no-ads") == 0) ads = false;
    else if (std::strcmp(argv[i], "--close-after") == 0 && i + 1 < argc) g_closeAfterMs = std::atoi(argv[++i]);
    else if (std::strcmp(argv[i], "--mutex") == 0 && i + 1 < argc) options.mutexName = argv[++i];
  }
  if (!kit::InstallGtkHost(&argc, &argv)) return 1;
  // SIGTERM and SIGINT end the loop: the GTK host sees to that.

  OperationInitInfo info{};
  info.softType = 4;
  const std::u16string host16 = platform::Utf8ToUtf16(base);
  std::copy_n(host16.begin(), std::min<size_t>(host16.size(), 255), info.host);
  std::copy_n(u"lumora", 6, info.regName);
  std::copy_n(u"lumoraSetup", 11, info.uninstallRegName);
  DllInit(info);

  if (ads) {
    orinad::CADService* service = orinad::CADService::Instance(options);
    if (!service || !service->Start(platform::Utf8ToWide(base).c_str(), channel.c_str())) return 1;
  }
  std::printf("ad host ready\n");
  std::fflush(stdout);
  // Looks for a visible popup a few times a second.
  struct Ticker : kit::CWindowWnd {
    kit::LPCTSTR GetWindowClassName() const override { return L"AdHostTicker"; }
    LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override {
      if (msg == WM_TIMER) WatchPopup();
      return CWindowWnd::HandleMessage(msg, wParam, lParam);
    }
  } ticker;
  if (g_closeAfterMs >= 0 && ticker.Create(kit::HWND_MESSAGE, L"", 0, 0)) kit::SetTimer(ticker.GetHWND(), 1, 200);
  kit::RunMessageLoop();
  orinad::CADService::Uninstance();
  DllSetImmediatelySend();
  return 0;
}
