/*
 * Parses the package manifest JSON into an UpdateManifest. The root must be an object with a
 * "data" member holding restart flags, four command strings and an optional "separate" array of
 * file entries. The output is reset first and replaced only when every member present has the
 * expected type, so a failed parse leaves the defaults.
 */
#include "update_manifest.h"

#include "json_read.h"

namespace update {

ManifestError ParseManifest(const std::string& text, UpdateManifest* out) {
  *out = UpdateManifest();
  Json::Value parsed;
  // Text that is not JSON is reported apart from JSON of the wrong shape.
  if (!ParseJsonText(text, &parsed, nullptr)) return ManifestError::NotJson;
  const Json::Value& root = parsed;
  if (!root.isObject() || !root.isMember("data")) return ManifestError::NoData;
  const Json::Value& data = root["data"];
  if (!IsLookupHolder(data)) return ManifestError::WrongType;
  UpdateManifest m;
  bool ok = ReadBool(data, "need_restart_app", &m.needRestartApp) &&
            ReadBool(data, "need_restart_computer", &m.needRestartComputer) &&
            ReadString(data, "execute_befor_update", &m.executeBeforeUpdate) &&
            ReadString(data, "execute_other_before_update", &m.executeOtherBeforeUpdate) &&
            ReadString(data, "execute_after_update", &m.executeAfterUpdate) &&
            ReadString(data, "execute_other_after_update", &m.executeOtherAfterUpdate);
  if (!ok) return ManifestError::WrongType;
  if (data.isObject() && data.isMember("separate")) {
    const Json::Value& list = data["separate"];
    // A null "separate" means no entries; any other value that is not an array rejects the whole
    // manifest.
    if (!list.isNull() && !list.isArray()) return ManifestError::WrongType;
    for (Json::ArrayIndex i = 0; list.isArray() && i < list.size(); ++i) {
      const Json::Value& e = list[i];
      // One malformed entry rejects the whole manifest, not just that entry.
      if (!IsLookupHolder(e)) return ManifestError::WrongType;
      ManifestEntry entry;
      if (!(ReadString(e, "name", &entry.name) && ReadString(e, "files_to_replace", &entry.filesToReplace) &&
            ReadString(e, "md5", &entry.md5) && ReadBool(e, "update_or_add", &entry.updateOrAdd))) {
        return ManifestError::WrongType;
      }
      m.files.push_back(std::move(entry));
    }
  }
  *out = std::move(m);
  return ManifestError::None;
}

}  // namespace update
