// XFCE: the xfce4-desktop channel through xfconf-query. xfdesktop keeps one
// picture per monitor and workspace (".../monitorX/workspaceN/last-image");
// every monitor it knows gets its picture (the one named after its output,
// else the first) on every workspace it knows, with image-style 5 (zoomed:
// covers the monitor, keeps the picture's shape).
#include <set>
#include <string>
#include <vector>

#include "core/wallpaper/Wallpaper.h"

namespace lumora::wallpaper {
namespace {

// Runs xfconf-query on the xfce4-desktop channel with the given arguments appended after the
// channel, and returns whatever RunProgram reports; out is passed through for the reads that need
// the tool's output.
bool Xfconf(const std::vector<std::string>& args, std::string* out = nullptr) {
  std::vector<std::string> argv{"xfconf-query", "-c", "xfce4-desktop"};
  argv.insert(argv.end(), args.begin(), args.end());
  return RunProgram(argv, out);
}

// Strips only trailing newlines, carriage returns and spaces, so "abc \r\n" becomes "abc"; leading
// blanks stay, which keeps xfconf's printed value comparable with what was written.
std::string Trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
  return text;
}

bool SetAndCheck(const std::string& property, const char* type, const std::string& value) {
  std::string back;
  // Writes with -n so a missing property is created, then reads it back; && stops at the first
  // failed run, and a read-back that differs from value after trimming also counts as failure.
  return Xfconf({"-p", property, "-n", "-t", type, "-s", value}) && Xfconf({"-p", property}, &back) &&
         Trimmed(back) == value;
}

}  // namespace

bool SetXfceWallpaper(const std::vector<MonitorPicture>& pictures) {
  // front() below needs at least one picture, so an empty list is refused before xfconf runs.
  if (pictures.empty()) return false;
  std::string list;
  if (!Xfconf({"-l"}, &list)) return false;
  // "/backdrop/screen0/monitorHDMI-1/workspace2/last-image": monitor part and workspace part.
  std::set<std::string> monitors, workspaces;
  // Walks the listing line by line; "/backdrop/screen0/monitorHDMI-1/workspace2/last-image" puts
  // "/backdrop/screen0/monitorHDMI-1" into monitors and "workspace2" into workspaces, and the sets
  // drop duplicates.
  size_t begin = 0;
  while (begin < list.size()) {
    size_t end = list.find('\n', begin);
    if (end == std::string::npos) end = list.size();
    const std::string prop = Trimmed(list.substr(begin, end - begin));
    begin = end + 1;
    const std::string suffix = "/last-image";
    // Needs a name strictly longer than the suffix, so a bare "/last-image" is skipped.
    if (prop.size() <= suffix.size() || prop.compare(prop.size() - suffix.size(), suffix.size(), suffix) != 0) continue;
    const std::string base = prop.substr(0, prop.size() - suffix.size());
    const size_t slash = base.rfind('/');
    if (slash == std::string::npos || base.compare(slash + 1, 9, "workspace") != 0) continue;
    monitors.insert(base.substr(0, slash));
    workspaces.insert(base.substr(slash + 1));
  }
  const std::string kMonitorPrefix = "/backdrop/screen0/monitor";
  // An empty listing (xfdesktop never wrote one) falls back to one monitor per named picture, and
  // to "monitor0" if no picture has a name.
  if (monitors.empty()) {
    for (const MonitorPicture& p : pictures)
      if (!p.name.empty()) monitors.insert(kMonitorPrefix + p.name);
    if (monitors.empty()) monitors.insert(kMonitorPrefix + "0");
  }
  if (workspaces.empty()) workspaces.insert("workspace0");
  bool ok = true;
  // Every monitor starts with the first picture; if several pictures share the monitor's name, the
  // last one wins because the loop does not break.
  for (const auto& monitor : monitors) {
    std::string path = pictures.front().path;
    // Paths outside screen0 cannot be matched by name and keep the first picture.
    if (monitor.compare(0, kMonitorPrefix.size(), kMonitorPrefix) == 0) {
      const std::string name = monitor.substr(kMonitorPrefix.size());
      for (const MonitorPicture& p : pictures)
        if (!p.name.empty() && p.name == name) path = p.path;
    }
    for (const auto& workspace : workspaces) {
      const std::string base = monitor + "/" + workspace;
      // ok comes last so a failure never short-circuits the remaining monitors and workspaces;
      // image-style is only written when last-image succeeded.
      ok = SetAndCheck(base + "/last-image", "string", path) && SetAndCheck(base + "/image-style", "int", "5") && ok;
    }
  }
  return ok;
}

}  // namespace lumora::wallpaper
