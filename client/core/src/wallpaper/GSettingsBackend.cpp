// GNOME, Unity and Budgie (org.gnome.desktop.background), Cinnamon
// (org.cinnamon.desktop.background) and MATE (org.mate.background).
#include <gio/gio.h>

#include "core/wallpaper/Wallpaper.h"

namespace lumora::wallpaper {
namespace {

bool HasKey(GSettingsSchema* schema, const char* key) { return g_settings_schema_has_key(schema, key); }

}  // namespace

bool SetGSettingsWallpaper(Backend backend, const std::string& path) {
  const char* schemaId = backend == Backend::Cinnamon ? "org.cinnamon.desktop.background"
                         : backend == Backend::Mate   ? "org.mate.background"
                                                      : "org.gnome.desktop.background";
  GSettingsSchemaSource* source = g_settings_schema_source_get_default();
  if (!source) return false;
  GSettingsSchema* schema = g_settings_schema_source_lookup(source, schemaId, TRUE);
  if (!schema) return false;
  GSettings* settings = g_settings_new_full(schema, nullptr, nullptr);
  bool ok = true;
  if (backend == Backend::Mate) {
    ok = HasKey(schema, "picture-filename") && g_settings_set_string(settings, "picture-filename", path.c_str());
  } else {
    gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    ok = uri && g_settings_set_string(settings, "picture-uri", uri);
    // GNOME 42 and later show this one in dark mode.
    if (ok && HasKey(schema, "picture-uri-dark")) ok = g_settings_set_string(settings, "picture-uri-dark", uri);
    g_free(uri);
  }
  if (ok) ok = HasKey(schema, "picture-options") && g_settings_set_string(settings, "picture-options", "stretched");
  g_settings_sync();
  g_object_unref(settings);
  g_settings_schema_unref(schema);
  return ok;
}

}  // namespace lumora::wallpaper
