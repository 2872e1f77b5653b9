// KDE Plasma: a desktop script through org.kde.PlasmaShell.evaluateScript.
// Every containment (one per monitor and activity) gets the picture of its
// screen's place, scaled and cropped.
#include <gio/gio.h>

#include <string>
#include <vector>

#include "core/wallpaper/Wallpaper.h"
#include "platform/debug.h"

namespace lumora::wallpaper {
namespace {

// A JavaScript string literal of the text.
std::string JsQuote(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    unsigned char u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (u < 0x20) {
      char buf[8];
      snprintf(buf, sizeof buf, "\\x%02x", u);
      out += buf;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// Plasma answers a script within a second; a shell that hangs is no answer.
constexpr int kAnswerTimeoutMs = 5000;

}  // namespace

bool SetKdeWallpaper(const std::vector<MonitorPicture>& pictures) {
  if (pictures.empty()) return false;
  // The pictures with their monitors' places; the first is for every
  // containment whose screen none of them names.
  std::string table = "[";
  for (const MonitorPicture& p : pictures) {
    gchar* uri = g_filename_to_uri(p.path.c_str(), nullptr, nullptr);
    if (!uri) return false;
    table += (table.size() > 1 ? "," : "") + std::string("{x:") + std::to_string(p.x) + ",y:" + std::to_string(p.y) +
             ",w:" + std::to_string(p.width) + ",h:" + std::to_string(p.height) + ",uri:" + JsQuote(uri) + "}";
    g_free(uri);
  }
  table += "]";
  // FillMode 2 is "Scaled and cropped" in the image wallpaper plugin.
  std::string script = "var pictures = " + table +
                       ";"
                       "var all = desktops();"
                       "for (var i = 0; i < all.length; i++) {"
                       " var d = all[i];"
                       " var uri = pictures[0].uri;"
                       " var g = d.screen >= 0 ? screenGeometry(d.screen) : null;"
                       " for (var k = 0; g && k < pictures.length; k++) {"
                       "  var p = pictures[k];"
                       "  if (p.x == g.x && p.y == g.y && p.w == g.width && p.h == g.height) uri = p.uri;"
                       " }"
                       " d.wallpaperPlugin = \"org.kde.image\";"
                       " d.currentConfigGroup = Array(\"Wallpaper\", \"org.kde.image\", \"General\");"
                       " d.writeConfig(\"Image\", uri);"
                       " d.writeConfig(\"FillMode\", 2);"
                       "}";
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!bus) {
    platform::DebugOutputF("Lumora:SetKdeWallpaper: no session bus: %s", error ? error->message : "");
    if (error) g_error_free(error);
    return false;
  }
  GVariant* reply = g_dbus_connection_call_sync(bus, "org.kde.plasmashell", "/PlasmaShell", "org.kde.PlasmaShell",
                                                "evaluateScript", g_variant_new("(s)", script.c_str()), nullptr,
                                                G_DBUS_CALL_FLAGS_NO_AUTO_START, kAnswerTimeoutMs, nullptr, &error);
  bool ok = reply != nullptr;
  if (!ok)
    platform::DebugOutputF("Lumora:SetKdeWallpaper: plasmashell did not answer: %s", error ? error->message : "");
  if (reply) g_variant_unref(reply);
  if (error) g_error_free(error);
  g_object_unref(bus);
  return ok;
}

}  // namespace lumora::wallpaper
