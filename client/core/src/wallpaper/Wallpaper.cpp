#include "core/wallpaper/Wallpaper.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <strings.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/debug.h"
#include "platform/picture_limits.h"

namespace lumora::wallpaper {
namespace {

bool ParseName(const std::string& text, Backend* backend) {
  struct Entry {
    const char* name;
    Backend backend;
  };
  static const Entry kNames[] = {{"gnome", Backend::Gnome},       {"unity", Backend::Gnome},
                                 {"budgie", Backend::Gnome},      {"budgie-desktop", Backend::Gnome},
                                 {"ubuntu", Backend::Gnome},      {"pantheon", Backend::Gnome},
                                 {"cinnamon", Backend::Cinnamon}, {"x-cinnamon", Backend::Cinnamon},
                                 {"mate", Backend::Mate},         {"xfce", Backend::Xfce},
                                 {"kde", Backend::Kde},           {"x11", Backend::X11}};
  for (const auto& e : kNames) {
    if (strcasecmp(text.c_str(), e.name) == 0) {
      *backend = e.backend;
      return true;
    }
  }
  return false;
}

}  // namespace

const char* BackendName(Backend backend) {
  switch (backend) {
    case Backend::Gnome: return "gnome";
    case Backend::Cinnamon: return "cinnamon";
    case Backend::Mate: return "mate";
    case Backend::Xfce: return "xfce";
    case Backend::Kde: return "kde";
    case Backend::X11: return "x11";
  }
  return "x11";
}

Backend ChooseBackend() {
  Backend b = Backend::X11;
  const char* forced = std::getenv("LUMORA_WALLPAPER_BACKEND");
  if (forced && *forced && ParseName(forced, &b)) return b;
  // XDG_CURRENT_DESKTOP is a colon-separated list, most specific first.
  const char* desktop = std::getenv("XDG_CURRENT_DESKTOP");
  if (desktop) {
    std::string list = desktop;
    size_t begin = 0;
    while (begin <= list.size()) {
      size_t end = list.find(':', begin);
      if (end == std::string::npos) end = list.size();
      if (ParseName(list.substr(begin, end - begin), &b)) return b;
      begin = end + 1;
    }
  }
  return Backend::X11;
}

bool SetWallpaper(const std::string& path) { return SetWallpaper(path, ChooseBackend()); }

bool SetWallpaper(const std::string& path, Backend backend) {
  // Only a picture the desktop can decode is handed over.
  int width = 0, height = 0;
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
  bool ok = false;
  switch (backend) {
    case Backend::Gnome:
    case Backend::Cinnamon:
    case Backend::Mate: ok = SetGSettingsWallpaper(backend, path); break;
    case Backend::Xfce: ok = SetXfceWallpaper(path); break;
    case Backend::Kde: ok = SetKdeWallpaper(path); break;
    case Backend::X11: ok = SetX11RootWallpaper(path); break;
  }
  if (!ok)
    platform::DebugOutputF("Lumora:SetWallpaper(%s) refused by the %s desktop", path.c_str(), BackendName(backend));
  return ok;
}

}  // namespace lumora::wallpaper
