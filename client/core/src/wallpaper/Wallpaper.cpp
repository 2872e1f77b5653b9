/*
 * Chooses how this desktop's wallpaper is set and hands the pictures to that backend.
 * ChooseBackend tries an override variable first, then the desktop-name variables, then the
 * session type, matching names without case against two tables. SetWallpapers checks every
 * picture's header before dispatching and logs a refusal. CoverArea and PictureForMonitor are
 * shared with the backends: the scale and offsets for a covering fit, and which picture a monitor
 * at a given place gets.
 */
#include "core/wallpaper/Wallpaper.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <strings.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/debug.h"
#include "platform/picture_limits.h"

namespace lumora::wallpaper {
namespace {

// One entry of either name table; the same backend may appear under several names.
struct NamedBackend {
  const char* name;
  Backend backend;
};

// Desktop names as the sessions write them (compared without case).
constexpr NamedBackend kDesktopNames[] = {
    {"gnome", Backend::Gnome},         {"gnome-xorg", Backend::Gnome},
    {"gnome-classic", Backend::Gnome}, {"gnome-flashback", Backend::Gnome},
    {"ubuntu", Backend::Gnome},        {"unity", Backend::Gnome},
    {"budgie", Backend::Gnome},        {"budgie-desktop", Backend::Gnome},
    {"pantheon", Backend::Gnome},      {"cinnamon", Backend::Cinnamon},
    {"x-cinnamon", Backend::Cinnamon}, {"cinnamon2d", Backend::Cinnamon},
    {"mate", Backend::Mate},           {"xfce", Backend::Xfce},
    {"xubuntu", Backend::Xfce},        {"kde", Backend::Kde},
    {"plasma", Backend::Kde},          {"plasmawayland", Backend::Kde},
    {"plasmax11", Backend::Kde},       {"kde-plasma", Backend::Kde},
    {"lxqt", Backend::Lxqt},           {"lubuntu", Backend::Lxqt},
    {"lxde", Backend::Lxde},           {"lxsession", Backend::Lxde},
    {"sway", Backend::Sway},           {"hyprland", Backend::Hyprland},
};

// The names LUMORA_WALLPAPER_BACKEND takes.
constexpr NamedBackend kBackendNames[] = {
    {"gnome", Backend::Gnome},       {"cinnamon", Backend::Cinnamon}, {"mate", Backend::Mate}, {"xfce", Backend::Xfce},
    {"kde", Backend::Kde},           {"lxqt", Backend::Lxqt},         {"lxde", Backend::Lxde}, {"sway", Backend::Sway},
    {"hyprland", Backend::Hyprland}, {"x11", Backend::X11},
};

// Linear scan where the first match wins; on no match *backend is left as it was, so callers may
// keep a default in it.
bool Lookup(const std::string& text, const NamedBackend* begin, const NamedBackend* end, Backend* backend) {
  for (const NamedBackend* e = begin; e != end; ++e) {
    if (strcasecmp(text.c_str(), e->name) == 0) {
      *backend = e->backend;
      return true;
    }
  }
  return false;
}

// The first known name of a colon-separated list, most specific first.
bool FromList(const char* list, Backend* backend) {
  if (!list) return false;
  const std::string text = list;
  size_t begin = 0;
  // Using <= also visits the empty piece after a trailing colon. No table entry is empty, so empty
  // pieces never match. For "ubuntu:GNOME", "ubuntu" already returns Gnome.
  while (begin <= text.size()) {
    size_t end = text.find(':', begin);
    if (end == std::string::npos) end = text.size();
    if (BackendForDesktopName(text.substr(begin, end - begin), backend)) return true;
    begin = end + 1;
  }
  return false;
}

// Either signal alone is enough: the session type being "wayland" or a non-empty WAYLAND_DISPLAY.
bool IsWaylandSession() {
  const char* type = std::getenv("XDG_SESSION_TYPE");
  const char* display = std::getenv("WAYLAND_DISPLAY");
  return (type && strcasecmp(type, "wayland") == 0) || (display && *display);
}

}  // namespace

// This is a reverse lookup in the override table. None has no entry there, so it yields "none".
const char* BackendName(Backend backend) {
  for (const auto& e : kBackendNames)
    if (e.backend == backend) return e.name;
  return "none";
}

bool BackendForDesktopName(const std::string& name, Backend* backend) {
  return Lookup(name, std::begin(kDesktopNames), std::end(kDesktopNames), backend);
}

Backend ChooseBackend() {
  // This is only the fallback; a successful Lookup or FromList overwrites it.
  Backend b = Backend::X11;
  const char* forced = std::getenv("LUMORA_WALLPAPER_BACKEND");
  // An unknown override name leaves b unchanged and detection continues from the desktop
  // variables.
  if (forced && *forced && Lookup(forced, std::begin(kBackendNames), std::end(kBackendNames), &b)) return b;
  if (FromList(std::getenv("XDG_CURRENT_DESKTOP"), &b) || FromList(std::getenv("XDG_SESSION_DESKTOP"), &b)) return b;
  // DESKTOP_SESSION may be a session file's path (".../xsessions/plasma").
  if (const char* session = std::getenv("DESKTOP_SESSION")) {
    // Only the last path component is compared, so ".../xsessions/plasma" matches "plasma".
    const char* slash = std::strrchr(session, '/');
    if (FromList(slash ? slash + 1 : session, &b)) return b;
  }
  // The root pixmap shows only on an X server; a Wayland compositor never shows it.
  return IsWaylandSession() ? Backend::None : Backend::X11;
}

// The larger of the two ratios makes the picture fill both sides, and the overflow is split
// evenly. For a 1920x1080 picture on 1280x1024, the scale is max(0.667, 0.948) = 0.948 and offsetX
// is (1280 - 1820.4) / 2 = -270.2, cropping both edges equally; offsetY is 0. Any non-positive
// size returns the default placement.
CoverPlacement CoverArea(int pictureWidth, int pictureHeight, int areaWidth, int areaHeight) {
  CoverPlacement p;
  if (pictureWidth <= 0 || pictureHeight <= 0 || areaWidth <= 0 || areaHeight <= 0) return p;
  p.scale = std::max(static_cast<double>(areaWidth) / pictureWidth, static_cast<double>(areaHeight) / pictureHeight);
  p.offsetX = (areaWidth - pictureWidth * p.scale) / 2;
  p.offsetY = (areaHeight - pictureHeight * p.scale) / 2;
  return p;
}

bool SetWallpaper(const std::string& path) { return SetWallpaper(path, ChooseBackend()); }

bool SetWallpaper(const std::string& path, Backend backend) {
  MonitorPicture all;
  all.path = path;
  return SetWallpapers({all}, backend);
}

bool SetWallpapers(const std::vector<MonitorPicture>& pictures) { return SetWallpapers(pictures, ChooseBackend()); }

const MonitorPicture& PictureForMonitor(const std::vector<MonitorPicture>& pictures, int x, int y, int width,
                                        int height) {
  for (const MonitorPicture& p : pictures)
    if (p.x == x && p.y == y && p.width == width && p.height == height && width > 0) return p;
  return pictures.front();
}

bool SetWallpapers(const std::vector<MonitorPicture>& pictures, Backend backend) {
  if (pictures.empty()) return false;
  // Only pictures the desktop can decode are handed over, and none whose
  // header promises more pixels than any screen shows.
  for (const MonitorPicture& picture : pictures) {
    const std::string& path = picture.path;
    int width = 0, height = 0;
    // gdk_pixbuf_get_file_info reads only the header, so this check costs no full decode.
    if (path.empty() || !gdk_pixbuf_get_file_info(path.c_str(), &width, &height) || width <= 0 || height <= 0) {
      platform::DebugOutputF("Lumora:SetWallpaper: not a readable picture: %s", path.c_str());
      return false;
    }
    // Refused on its header, before the desktop or we decode it.
    if (!platform::ImageSizeAllowed(width, height)) {
      platform::DebugOutputF("Lumora:SetWallpaper: picture too large (%dx%d, at most %d px a side and %lld pixels): %s",
                             width, height, platform::kMaxImageSide, platform::kMaxImagePixels, path.c_str());
      return false;
    }
  }
  const std::string& first = pictures.front().path;
  bool ok = false;
  switch (backend) {
    case Backend::Gnome:
    case Backend::Cinnamon:
    // GSettings holds a single picture, so every monitor shows the first one.
    case Backend::Mate: ok = SetGSettingsWallpaper(backend, first); break;  // one picture for all monitors
    case Backend::Xfce: ok = SetXfceWallpaper(pictures); break;
    case Backend::Kde: ok = SetKdeWallpaper(pictures); break;
    case Backend::Lxqt:
    case Backend::Lxde:
    case Backend::Sway:
    case Backend::Hyprland: ok = SetCommandLineWallpaper(backend, pictures); break;
    case Backend::X11: ok = SetX11RootWallpaper(pictures); break;
    // Returning here skips the generic refusal log below; this case carries its own message.
    case Backend::None:
      platform::DebugOutputF("Lumora:SetWallpaper: no way to set the wallpaper of this Wayland desktop");
      return false;
  }
  if (!ok)
    platform::DebugOutputF("Lumora:SetWallpaper(%s) refused by the %s desktop", first.c_str(), BackendName(backend));
  return ok;
}

}  // namespace lumora::wallpaper
