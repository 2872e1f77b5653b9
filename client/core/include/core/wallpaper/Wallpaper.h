// Desktop wallpaper backends: the picture, stretched, saved so the desktop
// keeps it. Chosen from XDG_CURRENT_DESKTOP; LUMORA_WALLPAPER_BACKEND
// ("gnome", "cinnamon", "mate", "xfce", "kde", "x11") overrides.
#pragma once
#include <string>

namespace lumora::wallpaper {

enum class Backend { Gnome, Cinnamon, Mate, Xfce, Kde, X11 };

Backend ChooseBackend();
const char* BackendName(Backend backend);

// False when the file is no readable picture or the desktop refuses it.
bool SetWallpaper(const std::string& path);
bool SetWallpaper(const std::string& path, Backend backend);

// The single backends.
bool SetGSettingsWallpaper(Backend backend, const std::string& path);  // Gnome, Cinnamon, Mate
bool SetXfceWallpaper(const std::string& path);
bool SetKdeWallpaper(const std::string& path);
bool SetX11RootWallpaper(const std::string& path);

}  // namespace lumora::wallpaper
