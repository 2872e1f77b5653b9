// Desktop wallpaper backends: the picture scaled to cover each monitor and
// centred (never distorted), set through the desktop's own way and saved so
// the desktop keeps it. Chosen from XDG_CURRENT_DESKTOP, XDG_SESSION_DESKTOP
// and DESKTOP_SESSION; LUMORA_WALLPAPER_BACKEND (a name of BackendName)
// overrides.
#pragma once
#include <string>
#include <vector>

namespace lumora::wallpaper {

// None: a Wayland session of a desktop we cannot set; every set fails there.
enum class Backend { Gnome, Cinnamon, Mate, Xfce, Kde, Lxqt, Lxde, Sway, Hyprland, X11, None };

Backend ChooseBackend();
const char* BackendName(Backend backend);
// The backend of one desktop name ("GNOME", "X-Cinnamon", "plasmawayland", ...); false when unknown.
bool BackendForDesktopName(const std::string& name, Backend* backend);

// Pictures with more pixels than this (more than the largest cameras make)
// are refused before they are decoded.
constexpr long long kMaxPicturePixels = 128LL * 1000 * 1000;

// False when the file is no readable picture or the desktop refuses it.
bool SetWallpaper(const std::string& path);
bool SetWallpaper(const std::string& path, Backend backend);

// The single backends.
bool SetGSettingsWallpaper(Backend backend, const std::string& path);  // Gnome, Cinnamon, Mate
bool SetXfceWallpaper(const std::string& path);
bool SetKdeWallpaper(const std::string& path);
bool SetCommandLineWallpaper(Backend backend, const std::string& path);  // Lxqt, Lxde, Sway, Hyprland
bool SetX11RootWallpaper(const std::string& path);

// Where a picture of pictureWidth x pictureHeight lands when it covers an area
// of areaWidth x areaHeight, centred: its scale and the offset of its top-left
// corner (zero or negative: the parts that stick out are cut off).
struct CoverPlacement {
  double scale = 1;
  double offsetX = 0, offsetY = 0;
};
CoverPlacement CoverArea(int pictureWidth, int pictureHeight, int areaWidth, int areaHeight);

// Runs a program found on PATH with the arguments; its standard output in *out.
// False unless it started and ended with 0.
bool RunProgram(const std::vector<std::string>& argv, std::string* out = nullptr);

}  // namespace lumora::wallpaper
