/*
 * Picks, for each wallpaper record, the picture size that best fits a monitor, and finds the
 * monitors to fit. DisplayMonitors reads the X display once through RandR (or takes a list from
 * LUMORA_SCREEN_SIZE), caches it under g_screenLock until OnDisplayChanged, and puts the primary
 * monitor first. OfferedPictures lists the sizes a record has, and ChoosePicture matches one to a
 * monitor by shape, then by size. SelectPictureUrl applies this to the primary monitor and
 * remembers the record's offers under the chosen file name. MonitorPictureUrls and
 * MonitorPictureFiles later look those offers up by file name to pick per-monitor URLs and the
 * files already saved for them.
 */
#include "core/PictureUrl.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <deque>
#include <map>
#include <mutex>

#include "core/CoreModule.h"
#include "core/DataModule.h"
#include "core/FileUtil.h"

namespace lumora {

namespace {

// RandR monitors (what `xrandr --listmonitors` shows), else the outputs' CRTCs.
std::vector<MonitorArea> ReadDisplayMonitors() {
  std::vector<MonitorArea> out;
  // Without DISPLAY there is no X server to ask, and the empty result lets DisplayMonitors use its
  // fallback size.
  if (!std::getenv("DISPLAY")) return out;
  Display* dpy = XOpenDisplay(nullptr);
  if (!dpy) return out;
  Window root = DefaultRootWindow(dpy);
  int eventBase = 0, errorBase = 0, major = 0, minor = 0;
  if (XRRQueryExtension(dpy, &eventBase, &errorBase) && XRRQueryVersion(dpy, &major, &minor)) {
    // Monitor objects need RandR 1.5; older servers go straight to the CRTC fallback below.
    if (major > 1 || (major == 1 && minor >= 5)) {
      int count = 0;
      XRRMonitorInfo* monitors = XRRGetMonitors(dpy, root, True, &count);
      for (int i = 0; monitors && i < count; ++i) {
        if (monitors[i].width <= 0 || monitors[i].height <= 0) continue;
        char* name = monitors[i].name != None ? XGetAtomName(dpy, monitors[i].name) : nullptr;
        out.push_back({monitors[i].x, monitors[i].y, monitors[i].width, monitors[i].height, monitors[i].primary != 0,
                       name ? name : ""});
        if (name) XFree(name);
      }
      if (monitors) XRRFreeMonitors(monitors);
    }
    // Also reached when RandR 1.5 listed no usable monitor, so such a server still yields its
    // active CRTCs.
    if (out.empty()) {
      XRRScreenResources* res = XRRGetScreenResourcesCurrent(dpy, root);
      RROutput primary = XRRGetOutputPrimary(dpy, root);
      for (int i = 0; res && i < res->noutput; ++i) {
        XRROutputInfo* info = XRRGetOutputInfo(dpy, res, res->outputs[i]);
        // Outputs without a CRTC show no picture and are skipped.
        if (info && info->crtc) {
          XRRCrtcInfo* crtc = XRRGetCrtcInfo(dpy, res, info->crtc);
          if (crtc && crtc->width > 0 && crtc->height > 0)
            out.push_back({crtc->x, crtc->y, static_cast<int>(crtc->width), static_cast<int>(crtc->height),
                           res->outputs[i] == primary, info->name ? info->name : ""});
          if (crtc) XRRFreeCrtcInfo(crtc);
        }
        if (info) XRRFreeOutputInfo(info);
      }
      if (res) XRRFreeScreenResources(res);
    }
  }
  // Last resort when RandR is missing or found nothing: the whole screen as one primary monitor.
  if (out.empty()) {
    int screen = DefaultScreen(dpy);
    if (DisplayWidth(dpy, screen) > 0 && DisplayHeight(dpy, screen) > 0)
      out.push_back({0, 0, DisplayWidth(dpy, screen), DisplayHeight(dpy, screen), true, ""});
  }
  XCloseDisplay(dpy);
  return out;
}

// "1920x1080" or "2560x1440,1080x1920": monitors side by side, the first primary.
std::vector<MonitorArea> ParseMonitorList(const char* text) {
  // Example: "2560x1440,1080x1920" gives {0,0,2560,1440,primary} and {2560,0,1080,1920}, with x
  // advancing by each width. Any malformed part, such as "1920x" or "1920x1080;", gives an empty
  // list, and so does a null text; callers read an empty list as no override.
  std::vector<MonitorArea> out;
  int x = 0;
  for (const char* p = text; p && *p;) {
    int w = 0, h = 0, used = 0;
    if (std::sscanf(p, "%dx%d%n", &w, &h, &used) != 2 || w <= 0 || h <= 0) return {};
    out.push_back({x, 0, w, h, out.empty(), ""});
    x += w;
    p += used;
    if (*p == ',') ++p;
    else if (*p) return {};
  }
  return out;
}

// The primary monitor first; monitors without one take the first as primary.
void PutPrimaryFirst(std::vector<MonitorArea>* monitors) {
  // Only the first monitor flagged primary is moved; any later flags stay set.
  auto primary = std::find_if(monitors->begin(), monitors->end(), [](const MonitorArea& m) { return m.primary; });
  if (primary == monitors->end()) {
    if (!monitors->empty()) monitors->front().primary = true;
    return;
  }
  // Rotating the single element to the front keeps the others in their order: B,C,P,D becomes
  // P,B,C,D.
  std::rotate(monitors->begin(), primary, primary + 1);
}

// The display's monitors, read once and again after each display change.
std::mutex g_screenLock;
// False makes the next DisplayMonitors call read the display again.
bool g_screenKnown = false;
std::vector<MonitorArea> g_monitors;

// What each chosen wallpaper offers, under its primary picture's file name;
// the oldest names are forgotten first.
constexpr size_t kRememberedWallpapers = 1024;
std::mutex g_offeredLock;
// Maps a primary file name to its offers; g_offeredOrder holds the same names in insertion order
// for eviction.
std::map<std::wstring, std::vector<OfferedPicture>> g_offered;
std::deque<std::wstring> g_offeredOrder;

void RememberOffered(const std::wstring& fileName, std::vector<OfferedPicture> offered) {
  // A record with fewer than two sizes has nothing to choose per monitor, so it is not kept.
  if (fileName.empty() || offered.size() < 2) return;
  std::lock_guard<std::mutex> lock(g_offeredLock);
  auto it = g_offered.find(fileName);
  // A known name gets the new offers but keeps its place in the order, so it is not made younger.
  if (it != g_offered.end()) {
    it->second = std::move(offered);
    return;
  }
  // At 1024 names, the oldest inserted name is dropped from both the map and the order before the
  // new one is added.
  if (g_offeredOrder.size() >= kRememberedWallpapers) {
    g_offered.erase(g_offeredOrder.front());
    g_offeredOrder.pop_front();
  }
  g_offered.emplace(fileName, std::move(offered));
  g_offeredOrder.push_back(fileName);
}

// The address chosen for each monitor; empty when the name is unknown.
std::vector<std::wstring> ChosenForMonitors(const std::wstring& fileName, const std::vector<MonitorArea>& monitors) {
  std::vector<OfferedPicture> offered;
  {
    std::lock_guard<std::mutex> lock(g_offeredLock);
    auto it = g_offered.find(fileName);
    if (it == g_offered.end()) return {};
    // Copied under the lock so ChoosePicture runs without holding it.
    offered = it->second;
  }
  std::vector<std::wstring> out;
  for (const MonitorArea& m : monitors) {
    const int chosen = ChoosePicture(offered, m.width, m.height);
    out.push_back(chosen < 0 ? std::wstring() : offered[static_cast<size_t>(chosen)].url);
  }
  return out;
}

bool ParseSize(const std::wstring& text, int* width, int* height) {
  return std::swscanf(text.c_str(), L"%dx%d", width, height) == 2 && *width > 0 && *height > 0;
}

}  // namespace

std::vector<MonitorArea> DisplayMonitors() {
  // The override is parsed on every call and is never cached or reordered; its first entry is
  // primary by construction.
  std::vector<MonitorArea> forced = ParseMonitorList(std::getenv("LUMORA_SCREEN_SIZE"));
  if (!forced.empty()) return forced;
  std::lock_guard<std::mutex> lock(g_screenLock);
  if (!g_screenKnown) {
    g_monitors = ReadDisplayMonitors();
    // A display that could not be read still counts as one 1920x1080 monitor, so callers can rely
    // on front().
    if (g_monitors.empty()) g_monitors.push_back({0, 0, 1920, 1080, true, ""});
    PutPrimaryFirst(&g_monitors);
    g_screenKnown = true;
  }
  return g_monitors;
}

void PrimaryScreenSize(int* width, int* height) {
  const MonitorArea primary = DisplayMonitors().front();
  *width = primary.width;
  *height = primary.height;
}

void OnDisplayChanged() {
  std::lock_guard<std::mutex> lock(g_screenLock);
  g_screenKnown = false;
}

std::vector<OfferedPicture> OfferedPictures(const lumora_bizhi_struct& record) {
  int fullWidth = 1920, fullHeight = 1200;
  // ParseSize may have written one value before failing, so both values are reset to the default.
  if (!ParseSize(record.resolution, &fullWidth, &fullHeight)) {
    fullWidth = 1920;
    fullHeight = 1200;
  }
  // The full picture comes first because ChoosePicture returns index 0 for a monitor with no valid
  // size.
  const OfferedPicture all[] = {
      {fullWidth, fullHeight, record.url}, {1280, 1024, record.img_1_2},       {1024, 768, record.img_1_3},
      {1440, 900, record.img_1_6},         {1920, 1080, record.img_1_7},       {2560, 1080, record.img_2_1},
      {2560, 1440, record.img_2560x1440},  {2560, 1600, record.img_2560x1600}, {3440, 1440, record.img_3440x1440},
      {3840, 2160, record.img_3840x2160},
  };
  std::vector<OfferedPicture> out;
  for (const auto& p : all)
    if (!p.url.empty()) out.push_back(p);
  return out;
}

int ChoosePicture(const std::vector<OfferedPicture>& offered, int width, int height) {
  // Returns -1 only for an empty list; a non-positive width or height gives 0.
  if (offered.empty() || width <= 0 || height <= 0) return offered.empty() ? -1 : 0;
  // Shapes compared on a log scale: 4:3 is as far from 1:1 as 1:1 from 3:4.
  auto distance = [&](const OfferedPicture& p) {
    // Example: a 1920x1200 picture on a 2560x1440 monitor gives |log(1.6/1.778)| ≈ 0.105, while
    // every 16:9 picture gives 0.
    return std::fabs(std::log((static_cast<double>(p.width) / p.height) / (static_cast<double>(width) / height)));
  };
  double best = distance(offered.front());
  for (const auto& p : offered) best = std::min(best, distance(p));
  // Within 1 % of the closest shape counts as that shape (2560x1080 and 3440x1440 are both "21:9").
  constexpr double kSameShape = 0.01;
  int smallestCovering = -1, largest = -1;
  for (int i = 0; i < static_cast<int>(offered.size()); ++i) {
    const OfferedPicture& p = offered[static_cast<size_t>(i)];
    // Only pictures whose shape lies within kSameShape of the best are considered.
    if (distance(p) > best + kSameShape) continue;
    const long long area = static_cast<long long>(p.width) * p.height;
    auto areaOf = [&](int k) {
      return static_cast<long long>(offered[static_cast<size_t>(k)].width) * offered[static_cast<size_t>(k)].height;
    };
    // Example: for a 2560x1440 monitor with 16:9 offers of 1920x1080, 2560x1440 and 3840x2160, the
    // two larger ones cover it, and 2560x1440 wins with the smaller area.
    if (p.width >= width && p.height >= height && (smallestCovering < 0 || area < areaOf(smallestCovering)))
      smallestCovering = i;
    if (largest < 0 || area > areaOf(largest)) largest = i;
  }
  // When no picture of that shape covers the monitor, the largest one is taken; for a 3840x2400
  // monitor, 1920x1200 would be the only candidate.
  return smallestCovering >= 0 ? smallestCovering : largest;
}

std::wstring SelectPictureUrlForSize(const lumora_bizhi_struct& record, int width, int height) {
  const std::vector<OfferedPicture> offered = OfferedPictures(record);
  const int chosen = ChoosePicture(offered, width, height);
  // With no offers at all, the record's own url is returned.
  return chosen < 0 ? record.url : offered[static_cast<size_t>(chosen)].url;
}

std::vector<std::wstring> SelectPictureUrls(const lumora_bizhi_struct& record,
                                            const std::vector<MonitorArea>& monitors) {
  std::vector<std::wstring> out;
  for (const MonitorArea& m : monitors) out.push_back(SelectPictureUrlForSize(record, m.width, m.height));
  return out;
}

std::wstring SelectGridPictureUrl(const lumora_bizhi_struct& record, int scale) {
  // The doubled grid picture is used for scale 2 and above, and only when the record has one.
  return scale >= 2 && !record.url_mid_2x.empty() ? record.url_mid_2x : record.url_mid;
}

std::wstring SelectPictureUrl(const lumora_bizhi_struct& record) {
  int w = 0, h = 0;
  PrimaryScreenSize(&w, &h);
  std::wstring url = SelectPictureUrlForSize(record, w, h);
  // Stored under the file name of the URL just chosen, which is the key that MonitorPictureUrls
  // and MonitorPictureFiles look up later.
  RememberOffered(LastSegment(url), OfferedPictures(record));
  return url;
}

std::wstring SelectPictureUrl(int wallpaperId) {
  auto core = CCoreModule::Instance();
  if (!core) return std::wstring();
  return SelectPictureUrl(core->GetData()->GetWallpaper(wallpaperId));
}

std::vector<std::wstring> MonitorPictureUrls(const std::wstring& fileName) {
  std::vector<std::wstring> out;
  // Returns only the extra pictures for the other monitors: empty choices, the primary's own file
  // and repeats are dropped.
  for (const std::wstring& url : ChosenForMonitors(fileName, DisplayMonitors()))
    if (!url.empty() && LastSegment(url) != fileName && std::find(out.begin(), out.end(), url) == out.end())
      out.push_back(url);
  return out;
}

std::vector<std::wstring> MonitorPictureFiles(const std::wstring& primaryFile,
                                              const std::vector<MonitorArea>& monitors) {
  // Each monitor starts with the primary file and keeps it unless its own picture is already
  // saved.
  std::vector<std::wstring> out(monitors.size(), primaryFile);
  const size_t slash = primaryFile.rfind(L'/');
  // Example: "/pics/a.jpg" splits into folder "/pics/" and name "a.jpg"; a bare name has an empty
  // folder.
  const std::wstring folder = slash == std::wstring::npos ? std::wstring() : primaryFile.substr(0, slash + 1);
  const std::wstring name = slash == std::wstring::npos ? primaryFile : primaryFile.substr(slash + 1);
  const std::vector<std::wstring> urls = ChosenForMonitors(name, monitors);
  for (size_t i = 0; i < urls.size() && i < out.size(); ++i) {
    const std::wstring own = LastSegment(urls[i]);
    // Skipped when the monitor has no choice, gets the primary's own file, or its name fails
    // IsSafeFileName.
    if (own.empty() || own == name || !IsSafeFileName(own)) continue;
    const std::wstring path = folder + kMonitorPicturesFolder + L"/" + own;
    if (FileExists(path)) out[i] = path;
  }
  return out;
}

}  // namespace lumora
