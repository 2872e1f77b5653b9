// Desktops set through their own command: LXQt (pcmanfm-qt), LXDE (pcmanfm),
// sway (swaymsg, every output) and Hyprland (hyprpaper through hyprctl).
// Each one covers the monitor with the picture and keeps its shape.
#include <gio/gio.h>

#include <string>
#include <vector>

#include "core/wallpaper/Wallpaper.h"
#include "platform/debug.h"

namespace lumora::wallpaper {

bool RunProgram(const std::vector<std::string>& args, std::string* out) {
  if (args.empty()) return false;
  std::vector<const char*> argv;
  for (const auto& a : args) argv.push_back(a.c_str());
  argv.push_back(nullptr);
  gchar* stdoutText = nullptr;
  gint status = 0;
  GError* error = nullptr;
  // The program's own error output goes where ours goes; no shell is involved.
  gboolean started = g_spawn_sync(nullptr, const_cast<gchar**>(argv.data()), nullptr, G_SPAWN_SEARCH_PATH, nullptr,
                                  nullptr, out ? &stdoutText : nullptr, nullptr, &status, &error);
  if (error) {
    platform::DebugOutputF("Lumora:RunProgram(%s): %s", args[0].c_str(), error->message);
    g_error_free(error);
  }
  if (out) *out = stdoutText ? stdoutText : "";
  g_free(stdoutText);
  return started && g_spawn_check_wait_status(status, nullptr);
}

namespace {

bool HyprpaperSays(const std::vector<std::string>& request) {
  std::vector<std::string> argv{"hyprctl", "hyprpaper"};
  argv.insert(argv.end(), request.begin(), request.end());
  std::string answer;
  if (!RunProgram(argv, &answer)) return false;
  while (!answer.empty() && (answer.back() == '\n' || answer.back() == ' ')) answer.pop_back();
  return answer == "ok";
}

}  // namespace

bool SetCommandLineWallpaper(Backend backend, const std::string& path) {
  switch (backend) {
    case Backend::Lxqt: return RunProgram({"pcmanfm-qt", "--set-wallpaper", path, "--wallpaper-mode", "zoom"});
    case Backend::Lxde: return RunProgram({"pcmanfm", "--set-wallpaper", path, "--wallpaper-mode", "crop"});
    case Backend::Sway: return RunProgram({"swaymsg", "output", "*", "bg", path, "fill"});
    case Backend::Hyprland:
      // hyprpaper shows only what it has loaded; an empty monitor name means every monitor.
      // hyprctl ends with 0 whatever hyprpaper answers: its answer is "ok" or an error text.
      return HyprpaperSays({"preload", path}) && HyprpaperSays({"wallpaper", "," + path}) &&
             HyprpaperSays({"unload", "unused"});
    default: return false;
  }
}

}  // namespace lumora::wallpaper
