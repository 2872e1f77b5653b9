// GNOME, Unity, Budgie and Pantheon (org.gnome.desktop.background), Cinnamon
// (org.cinnamon.desktop.background) and MATE (org.mate.background): the
// picture with "zoom", which covers the monitor and keeps the picture's shape.
#include <gio/gio.h>

#include "core/wallpaper/Wallpaper.h"

namespace lumora::wallpaper {
namespace {

bool HasKey(GSettingsSchema* schema, const char* key) { return g_settings_schema_has_key(schema, key); }

// Writes the key and reads it back: a store that does not keep it has refused it.
bool SetAndCheck(GSettings* settings, GSettingsSchema* schema, const char* key, const char* value) {
  if (!HasKey(schema, key) || !g_settings_set_string(settings, key, value)) return false;
  gchar* back = g_settings_get_string(settings, key);
  const bool same = back && g_strcmp0(back, value) == 0;
  g_free(back);
  return same;
}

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
    ok = SetAndCheck(settings, schema, "picture-filename", path.c_str());
  } else {
    gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    ok = uri && SetAndCheck(settings, schema, "picture-uri", uri);
    // GNOME 42 and later show this one in dark mode.
    if (ok && HasKey(schema, "picture-uri-dark")) ok = SetAndCheck(settings, schema, "picture-uri-dark", uri);
    g_free(uri);
  }
  if (ok) ok = SetAndCheck(settings, schema, "picture-options", "zoom");
  g_settings_sync();
  g_object_unref(settings);
  g_settings_schema_unref(schema);
  return ok;
}

}  // namespace lumora::wallpaper
