// Desktops set through their own command: LXQt (pcmanfm-qt), LXDE (pcmanfm),
// sway (swaymsg, each output its picture) and Hyprland (hyprpaper through hyprctl).
// Each one covers the monitor with the picture and keeps its shape.
#include <gio/gio.h>
#include <json/json.h>

#include <sstream>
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

// sway: each output its own picture, found by the output's place; every
// output the first when there is one picture or sway does not list them.
bool SetSwayWallpapers(const std::vector<MonitorPicture>& pictures) {
  const std::string& first = pictures.front().path;
  bool several = false;
  for (const MonitorPicture& p : pictures) several = several || p.path != first;
  std::string listing;
  if (!several || !RunProgram({"swaymsg", "-t", "get_outputs", "-r"}, &listing))
    return RunProgram({"swaymsg", "output", "*", "bg", first, "fill"});
  Json::Value outputs;
  Json::CharReaderBuilder builder;
  std::string errors;
  std::istringstream in(listing);
  if (!Json::parseFromStream(builder, in, &outputs, &errors) || !outputs.isArray())
    return RunProgram({"swaymsg", "output", "*", "bg", first, "fill"});
  bool ok = true, any = false;
  for (const Json::Value& output : outputs) {
    if (!output.isObject() || !output["name"].isString() || !output["active"].isBool() || !output["active"].asBool() ||
        !output["rect"].isObject())
      continue;
    // A field of another type than sway writes counts as no place at all.
    const Json::Value& rect = output["rect"];
    auto field = [&](const char* key) { return rect[key].isInt() ? rect[key].asInt() : -1; };
    const MonitorPicture& p = PictureForMonitor(pictures, field("x"), field("y"), field("width"), field("height"));
    ok = RunProgram({"swaymsg", "output", output["name"].asString(), "bg", p.path, "fill"}) && ok;
    any = true;
  }
  return any ? ok : RunProgram({"swaymsg", "output", "*", "bg", first, "fill"});
}

}  // namespace

bool SetCommandLineWallpaper(Backend backend, const std::vector<MonitorPicture>& pictures) {
  if (pictures.empty()) return false;
  const std::string& path = pictures.front().path;
  switch (backend) {
    case Backend::Lxqt: return RunProgram({"pcmanfm-qt", "--set-wallpaper", path, "--wallpaper-mode", "zoom"});
    case Backend::Lxde: return RunProgram({"pcmanfm", "--set-wallpaper", path, "--wallpaper-mode", "crop"});
    case Backend::Sway: return SetSwayWallpapers(pictures);
    case Backend::Hyprland:
      // hyprpaper shows only what it has loaded; an empty monitor name means every monitor.
      // hyprctl ends with 0 whatever hyprpaper answers: its answer is "ok" or an error text.
      return HyprpaperSays({"preload", path}) && HyprpaperSays({"wallpaper", "," + path}) &&
             HyprpaperSays({"unload", "unused"});
    default: return false;
  }
}

}  // namespace lumora::wallpaper
