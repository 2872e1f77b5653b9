// XFCE: every ".../last-image" property of the xfce4-desktop channel through
// xfconf-query, with image-style 3 (stretched).
#include <gio/gio.h>

#include <string>
#include <vector>

#include "core/wallpaper/Wallpaper.h"

namespace lumora::wallpaper {
namespace {

// Runs xfconf-query with the arguments; the output in *out. False unless it ends with 0.
bool RunXfconf(const std::vector<std::string>& args, std::string* out) {
  std::vector<const char*> argv{"xfconf-query"};
  for (const auto& a : args) argv.push_back(a.c_str());
  argv.push_back(nullptr);
  gchar* stdoutText = nullptr;
  gint status = 0;
  GError* error = nullptr;
  gboolean started = g_spawn_sync(nullptr, const_cast<gchar**>(argv.data()), nullptr, G_SPAWN_SEARCH_PATH, nullptr,
                                  nullptr, &stdoutText, nullptr, &status, &error);
  if (error) g_error_free(error);
  if (out && stdoutText) *out = stdoutText;
  g_free(stdoutText);
  return started && g_spawn_check_wait_status(status, nullptr);
}

}  // namespace

bool SetXfceWallpaper(const std::string& path) {
  std::string list;
  if (!RunXfconf({"-c", "xfce4-desktop", "-l"}, &list)) return false;
  std::vector<std::string> images;
  size_t begin = 0;
  while (begin < list.size()) {
    size_t end = list.find('\n', begin);
    if (end == std::string::npos) end = list.size();
    std::string prop = list.substr(begin, end - begin);
    const std::string suffix = "/last-image";
    if (prop.size() > suffix.size() && prop.compare(prop.size() - suffix.size(), suffix.size(), suffix) == 0)
      images.push_back(prop.substr(0, prop.size() - suffix.size()));
    begin = end + 1;
  }
  if (images.empty()) images.push_back("/backdrop/screen0/monitor0/workspace0");
  bool ok = true;
  for (const auto& base : images) {
    ok = RunXfconf({"-c", "xfce4-desktop", "-p", base + "/last-image", "-n", "-t", "string", "-s", path}, nullptr) &&
         RunXfconf({"-c", "xfce4-desktop", "-p", base + "/image-style", "-n", "-t", "int", "-s", "3"}, nullptr) && ok;
  }
  return ok;
}

}  // namespace lumora::wallpaper
