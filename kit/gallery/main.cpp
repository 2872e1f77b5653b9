// kit-gallery: shows every control of the window kit.
//   kit-gallery [--log FILE] [--pos X,Y]       a real window on the display
//   kit-gallery --headless-png FILE             renders the window to a PNG without a display
#include <cstdio>
#include <cstring>
#include <string>

#include "gallery/GalleryWindow.h"
#include "kit/host/GtkHost.h"
#include "kit/host/HeadlessHost.h"

using namespace kit;

int main(int argc, char** argv) {
  std::string png;
  const char* logPath = nullptr;
  int x = -1, y = -1;
  // An option without its value, or any unknown argument, prints usage and exits with 2; a --pos
  // that does not parse as two integers falls back to centering.
  for (int i = 1; i < argc; ++i) {
    if (strcmp(argv[i], "--headless-png") == 0 && i + 1 < argc) png = argv[++i];
    else if (strcmp(argv[i], "--log") == 0 && i + 1 < argc) logPath = argv[++i];
    else if (strcmp(argv[i], "--pos") == 0 && i + 1 < argc) {
      if (sscanf(argv[++i], "%d,%d", &x, &y) != 2) x = y = -1;
    } else {
      fprintf(stderr, "usage: kit-gallery [--log FILE] [--pos X,Y] [--headless-png FILE]\n");
      return 2;
    }
  }
  gallery::OpenLog(logPath);
  // A PNG path selects the headless host, which needs no display; otherwise a failing program host
  // ends with exit code 1.
  if (png.empty()) {
    if (!InstallProgramHost("kit-gallery", &argc, &argv)) return 1;
  } else {
    HeadlessHost::Install();
  }

  gallery::GalleryWindow window(CPaintManagerUI::GetInstancePath() + L"gallery/");
  if (!window.Create(nullptr, L"Lumora 控件一览", WS_POPUP, WS_EX_STATICEDGE)) {
    fprintf(stderr, "kit-gallery: the window could not be built\n");
    return 1;
  }
  if (x >= 0 && y >= 0) SetWindowPos(window, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  else window.CenterWindow();
  window.ShowWindow(true);

  // Headless mode renders once and exits without a message loop; exit code 0 means the PNG was
  // written.
  if (!png.empty()) {
    const bool ok = HeadlessHost::Current()->RenderToPng(window, png);
    gallery::Log("rss_kb %ld", gallery::ResidentKb());
    gallery::Log(ok ? "rendered %s" : "cannot write %s", png.c_str());
    return ok ? 0 : 1;
  }
  // The ready timer fires inside the loop, where GalleryWindow::HandleCustomMessage logs the
  // layout.
  kit::SetTimer(window, gallery::GalleryWindow::kReadyTimer, 300);
  const int code = RunMessageLoop();
  gallery::Log("exit %d", code);
  return code;
}
