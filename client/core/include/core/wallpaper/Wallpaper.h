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

// One monitor's picture: the monitor as the X server places it (device
// pixels), its output name when known, and the file shown there.
struct MonitorPicture {
  int x = 0, y = 0, width = 0, height = 0;
  std::string name;
  std::string path;
};

// False when the file is no readable picture or the desktop refuses it.
bool SetWallpaper(const std::string& path);
bool SetWallpaper(const std::string& path, Backend backend);
// A picture per monitor, the primary monitor's first. Desktops that keep one
// picture per monitor (X11, XFCE, KDE, sway) show each monitor its own; a
// monitor none of them names shows the first. The others (one picture for all
// monitors) show the first everywhere.
bool SetWallpapers(const std::vector<MonitorPicture>& pictures);
bool SetWallpapers(const std::vector<MonitorPicture>& pictures, Backend backend);

// The single backends; each monitor not named by a picture gets the first.
bool SetGSettingsWallpaper(Backend backend, const std::string& path);  // Gnome, Cinnamon, Mate
bool SetXfceWallpaper(const std::vector<MonitorPicture>& pictures);
bool SetKdeWallpaper(const std::vector<MonitorPicture>& pictures);
bool SetCommandLineWallpaper(Backend backend,
                             const std::vector<MonitorPicture>& pictures);  // Lxqt, Lxde, Sway, Hyprland
bool SetX11RootWallpaper(const std::vector<MonitorPicture>& pictures);
// The picture of the list for the monitor at x, y of width x height: the one
// placed there, else the first.
const MonitorPicture& PictureForMonitor(const std::vector<MonitorPicture>& pictures, int x, int y, int width,
                                        int height);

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
