#include "core/PictureUrl.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "core/CoreModule.h"
#include "core/DataModule.h"
#include "platform/numeric_locale.h"

namespace lumora {

namespace {

bool ReadDisplaySize(int* width, int* height) {
  if (!std::getenv("DISPLAY")) return false;
  Display* dpy = XOpenDisplay(nullptr);
  if (!dpy) return false;
  Window root = DefaultRootWindow(dpy);
  bool found = false;
  int eventBase = 0, errorBase = 0;
  if (XRRQueryExtension(dpy, &eventBase, &errorBase)) {
    XRRScreenResources* res = XRRGetScreenResourcesCurrent(dpy, root);
    if (res) {
      RROutput primary = XRRGetOutputPrimary(dpy, root);
      for (int i = 0; i < res->noutput && !found; ++i) {
        if (primary != None && res->outputs[i] != primary) continue;
        XRROutputInfo* out = XRRGetOutputInfo(dpy, res, res->outputs[i]);
        if (out && out->crtc) {
          XRRCrtcInfo* crtc = XRRGetCrtcInfo(dpy, res, out->crtc);
          if (crtc && crtc->width > 0 && crtc->height > 0) {
            *width = static_cast<int>(crtc->width);
            *height = static_cast<int>(crtc->height);
            found = true;
          }
          if (crtc) XRRFreeCrtcInfo(crtc);
        }
        if (out) XRRFreeOutputInfo(out);
      }
      XRRFreeScreenResources(res);
    }
  }
  if (!found) {
    int screen = DefaultScreen(dpy);
    *width = DisplayWidth(dpy, screen);
    *height = DisplayHeight(dpy, screen);
    found = *width > 0 && *height > 0;
  }
  XCloseDisplay(dpy);
  return found;
}

}  // namespace

namespace {

// The display's size, read once and again after each display change.
std::mutex g_screenLock;
bool g_screenKnown = false;
int g_screenWidth = 0, g_screenHeight = 0;

}  // namespace

void PrimaryScreenSize(int* width, int* height) {
  const char* forced = std::getenv("LUMORA_SCREEN_SIZE");
  int w = 0, h = 0;
  if (forced && std::sscanf(forced, "%dx%d", &w, &h) == 2 && w > 0 && h > 0) {
    *width = w;
    *height = h;
    return;
  }
  std::lock_guard<std::mutex> lock(g_screenLock);
  if (!g_screenKnown) {
    if (!ReadDisplaySize(&g_screenWidth, &g_screenHeight)) {
      g_screenWidth = 1920;
      g_screenHeight = 1080;
    }
    g_screenKnown = true;
  }
  *width = g_screenWidth;
  *height = g_screenHeight;
}

void OnDisplayChanged() {
  std::lock_guard<std::mutex> lock(g_screenLock);
  g_screenKnown = false;
}

std::wstring SelectPictureUrlForSize(const lumora_bizhi_struct& record, int width, int height) {
  if (height <= 0) return record.url;
  // The ratio is cut, not rounded: 1.78 gives 1.7. Written with a point under every locale.
  const std::string text = platform::FormatDouble("%0.2f", static_cast<double>(width) / height).substr(0, 3);
  struct Choice {
    const char* ratio;
    std::wstring lumora_bizhi_struct::*field;
  };
  static const Choice kChoices[] = {{"1.2", &lumora_bizhi_struct::img_1_2},
                                    {"1.3", &lumora_bizhi_struct::img_1_3},
                                    {"1.6", &lumora_bizhi_struct::img_1_6},
                                    {"1.7", &lumora_bizhi_struct::img_1_7},
                                    {"2.1", &lumora_bizhi_struct::img_2_1}};
  for (const auto& c : kChoices)
    if (text == c.ratio) return record.*(c.field);
  return record.url;
}

std::wstring SelectPictureUrl(const lumora_bizhi_struct& record) {
  int w = 0, h = 0;
  PrimaryScreenSize(&w, &h);
  return SelectPictureUrlForSize(record, w, h);
}

std::wstring SelectPictureUrl(int wallpaperId) {
  auto core = CCoreModule::Instance();
  if (!core) return std::wstring();
  return SelectPictureUrl(core->GetData()->GetWallpaper(wallpaperId));
}

}  // namespace lumora
