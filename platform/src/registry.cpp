// The registry functions over the file store, with the Run key redirected to
// XDG autostart entries.
#include "platform/registry.h"

#include <cstring>
#include <mutex>

#include "autostart.h"
#include "file_util.h"
#include "platform/folders.h"
#include "registry_store.h"

namespace platform {

using detail::AsciiLower;
using detail::RegistryData;
using detail::RegKey;
using detail::RegValue;

namespace {

// Pairs each root with its long and short name; RegRootName and RegRootFromName both search this
// table.
struct RootName {
  RegRoot root;
  const char* name;
  const char* shortName;
};
constexpr RootName kRoots[] = {
    {RegRoot::ClassesRoot, "HKEY_CLASSES_ROOT", "HKCR"},     {RegRoot::CurrentUser, "HKEY_CURRENT_USER", "HKCU"},
    {RegRoot::LocalMachine, "HKEY_LOCAL_MACHINE", "HKLM"},   {RegRoot::Users, "HKEY_USERS", "HKU"},
    {RegRoot::CurrentConfig, "HKEY_CURRENT_CONFIG", "HKCC"},
};

// Only the current-user Run key, matched without regard to case, is redirected to autostart; a Run
// key under another root lives in the store like any other key.
bool IsRunKey(RegRoot root, const std::string& normalized) {
  return root == RegRoot::CurrentUser && detail::EqualsNoCase(normalized, kRunKey);
}

// Normalises the key path; false for a path that cannot name a key.
bool Normalize(const std::string& key, std::string* normalized) { return detail::NormalizeKeyPath(key, normalized); }

// Finds the value in the cached file. Fills *copy (a private copy of the value).
LONG FindValue(RegRoot root, const std::string& key, const std::string& name, RegValue* copy) {
  std::string path;
  if (!Normalize(key, &path)) return ERROR_FILE_NOT_FOUND;
  // Run-key values come from autostart entries and are always presented as REG_SZ text.
  if (IsRunKey(root, path)) {
    std::string command;
    LONG rc = detail::AutostartGet(name, &command);
    if (rc != ERROR_SUCCESS) return rc;
    copy->name = name;
    copy->type = REG_SZ;
    copy->data = std::move(command);
    return ERROR_SUCCESS;
  }
  std::shared_ptr<const RegistryData> data;
  LONG rc = detail::LoadRegistry(root, &data);
  if (rc != ERROR_SUCCESS) return rc;
  // The store indexes keys and values by lower-cased names, so lookups ignore ASCII case. The
  // shared_ptr keeps the loaded snapshot alive while the value is copied out.
  auto k = data->keys.find(AsciiLower(path));
  if (k == data->keys.end()) return ERROR_FILE_NOT_FOUND;
  auto v = k->second.values.find(AsciiLower(name));
  if (v == k->second.values.end()) return ERROR_FILE_NOT_FOUND;
  *copy = v->second;
  return ERROR_SUCCESS;
}

// Writes or replaces one value, moving bytes into the store. Writes to the Run key accept only
// text types and go to autostart instead.
LONG SetValue(RegRoot root, const std::string& key, const std::string& name, DWORD type, std::string bytes) {
  std::string path;
  if (!Normalize(key, &path)) return ERROR_INVALID_PARAMETER;
  if (IsRunKey(root, path)) {
    if (type != REG_SZ && type != REG_EXPAND_SZ) return ERROR_INVALID_PARAMETER;
    return detail::AutostartSet(name, bytes);
  }
  return detail::ModifyRegistry(root, [&](RegistryData* data, bool* changed) {
    RegKey* k = detail::EnsureKey(data, path);
    // A value's spelled name is set only on insertion, so rewriting "Foo" as "FOO" keeps the name
    // "Foo".
    auto [it, inserted] = k->values.try_emplace(AsciiLower(name));
    if (inserted) it->second.name = name;
    it->second.type = type;
    it->second.data = std::move(bytes);
    *changed = true;
    return ERROR_SUCCESS;
  });
}

// Encodes little-endian: 0x2a gives the bytes 2a 00 00 00, which RegGetDword reads back in the
// same order.
std::string DwordBytes(DWORD v) {
  return std::string{char(v & 0xff), char((v >> 8) & 0xff), char((v >> 16) & 0xff), char(v >> 24)};
}

// Whether `child` (lower case) lies below `parent` (lower case).
bool IsBelow(const std::string& child, const std::string& parent) {
  // The empty path is the root, and every non-empty key lies below it. Otherwise a separator must
  // follow the prefix, so a\b is below a but ab is not.
  if (parent.empty()) return !child.empty();
  return child.size() > parent.size() && child.compare(0, parent.size(), parent) == 0 && child[parent.size()] == '\\';
}

}  // namespace

// A root missing from the table falls back to the current-user name.
const char* RegRootName(RegRoot root) {
  for (const auto& r : kRoots) {
    if (r.root == root) return r.name;
  }
  return "HKEY_CURRENT_USER";
}

// Accepts either form in any case, for example hkcu or HKEY_Current_User.
bool RegRootFromName(const std::string& name, RegRoot* root) {
  for (const auto& r : kRoots) {
    if (detail::EqualsNoCase(name, r.name) || detail::EqualsNoCase(name, r.shortName)) {
      *root = r.root;
      return true;
    }
  }
  return false;
}

std::string RegistryDirectory() {
  std::string dir = detail::GetEnv("LUMORA_REGISTRY_DIR");
  // LUMORA_REGISTRY_DIR overrides the location only when it is absolute. Trailing slashes are then
  // dropped, but "/" itself is kept.
  if (dir.empty() || dir[0] != '/') dir = GetKnownFolder(KnownFolder::ConfigHome) + "/lumora/registry";
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  // Created once per directory and process; writers create it again if it vanished.
  static std::mutex m;
  static std::string created;
  std::lock_guard<std::mutex> lock(m);
  // If MakeDirectories fails, created stays unchanged and the next call tries again.
  if (created != dir) {
    if (detail::MakeDirectories(dir, 0700)) created = dir;
  }
  return dir;
}

LONG RegGetString(RegRoot root, const std::string& key, const std::string& name, std::string* value) {
  RegValue v;
  LONG rc = FindValue(root, key, name, &v);
  if (rc != ERROR_SUCCESS) return rc;
  // A value of another type is not converted; it is reported as ERROR_INVALID_DATA.
  if (v.type != REG_SZ && v.type != REG_EXPAND_SZ) return ERROR_INVALID_DATA;
  *value = std::move(v.data);
  return ERROR_SUCCESS;
}

LONG RegGetDword(RegRoot root, const std::string& key, const std::string& name, DWORD* value) {
  RegValue v;
  LONG rc = FindValue(root, key, name, &v);
  if (rc != ERROR_SUCCESS) return rc;
  // Only a 4-byte REG_DWORD is accepted, and its bytes are read back little-endian as DwordBytes
  // wrote them.
  if (v.type != REG_DWORD || v.data.size() != 4) return ERROR_INVALID_DATA;
  const auto* b = reinterpret_cast<const unsigned char*>(v.data.data());
  *value = DWORD(b[0]) | (DWORD(b[1]) << 8) | (DWORD(b[2]) << 16) | (DWORD(b[3]) << 24);
  return ERROR_SUCCESS;
}

// Follows a two-call size protocol. With size but no data, it reports the needed size. With both,
// it copies when *size is large enough and otherwise returns ERROR_MORE_DATA with *size set to the
// need. Data without size is rejected.
LONG RegQueryValue(RegRoot root, const std::string& key, const std::string& name, DWORD* type, void* data,
                   DWORD* size) {
  if (data && !size) return ERROR_INVALID_PARAMETER;
  RegValue v;
  LONG rc = FindValue(root, key, name, &v);
  if (rc != ERROR_SUCCESS) return rc;
  if (type) *type = v.type;
  bool text = v.type == REG_SZ || v.type == REG_EXPAND_SZ;
  // Text gets one extra byte for a terminating NUL, so "abc" needs 4.
  DWORD needed = DWORD(v.data.size() + (text ? 1 : 0));
  if (!size) return ERROR_SUCCESS;
  DWORD available = *size;
  *size = needed;
  if (!data) return ERROR_SUCCESS;
  if (available < needed) return ERROR_MORE_DATA;
  std::memcpy(data, v.data.data(), v.data.size());
  if (text) static_cast<char*>(data)[v.data.size()] = 0;
  return ERROR_SUCCESS;
}

LONG RegSetString(RegRoot root, const std::string& key, const std::string& name, const std::string& value, DWORD type) {
  if (type != REG_SZ && type != REG_EXPAND_SZ) return ERROR_INVALID_PARAMETER;
  return SetValue(root, key, name, type, value);
}

LONG RegSetDword(RegRoot root, const std::string& key, const std::string& name, DWORD value) {
  return SetValue(root, key, name, REG_DWORD, DwordBytes(value));
}

LONG RegDeleteValue(RegRoot root, const std::string& key, const std::string& name) {
  std::string path;
  if (!Normalize(key, &path)) return ERROR_FILE_NOT_FOUND;
  if (IsRunKey(root, path)) return detail::AutostartDelete(name);
  return detail::ModifyRegistry(root, [&](RegistryData* data, bool* changed) {
    auto k = data->keys.find(AsciiLower(path));
    if (k == data->keys.end()) return ERROR_FILE_NOT_FOUND;
    if (k->second.values.erase(AsciiLower(name)) == 0) return ERROR_FILE_NOT_FOUND;
    *changed = true;
    return ERROR_SUCCESS;
  });
}

LONG RegDeleteKey(RegRoot root, const std::string& key) {
  std::string path;
  if (!Normalize(key, &path)) return ERROR_FILE_NOT_FOUND;
  if (path.empty()) return ERROR_ACCESS_DENIED;  // a root cannot be deleted
  // The Run key itself stays (its entries are the desktop's autostart files).
  if (IsRunKey(root, path)) return ERROR_ACCESS_DENIED;
  // The erase below depends on the key map being ordered, so that every descendant of lower
  // follows it. Those descendants are interleaved only with siblings that share its prefix.
  std::string lower = AsciiLower(path);
  return detail::ModifyRegistry(root, [&](RegistryData* data, bool* changed) {
    auto it = data->keys.find(lower);
    if (it == data->keys.end()) return ERROR_FILE_NOT_FOUND;
    it = data->keys.erase(it);
    // The scan ends at the first key that lacks lower as a prefix, since nothing after it in order
    // can lie below lower.
    while (it != data->keys.end()) {
      if (IsBelow(it->first, lower)) {
        it = data->keys.erase(it);
      } else if (it->first.compare(0, lower.size(), lower) == 0) {
        ++it;  // a sibling such as "a b" sorted between "a" and "a\\b"
      } else {
        break;
      }
    }
    *changed = true;
    return ERROR_SUCCESS;
  });
}

LONG RegCreateKey(RegRoot root, const std::string& key) {
  std::string path;
  if (!Normalize(key, &path)) return ERROR_INVALID_PARAMETER;
  // Creating the Run key needs no storage and succeeds for any valid path.
  if (IsRunKey(root, path)) return ERROR_SUCCESS;
  return detail::ModifyRegistry(root, [&](RegistryData* data, bool* changed) {
    // changed stays false for an existing key, so ModifyRegistry is told that nothing changed.
    // EnsureKey also creates any missing ancestors.
    if (data->keys.count(AsciiLower(path)) == 0) {
      detail::EnsureKey(data, path);
      *changed = true;
    }
    return ERROR_SUCCESS;
  });
}

bool RegKeyExists(RegRoot root, const std::string& key) {
  std::string path;
  if (!Normalize(key, &path)) return false;
  // The root and the Run key are always reported as existing.
  if (IsRunKey(root, path) || path.empty()) return true;
  std::shared_ptr<const RegistryData> data;
  if (detail::LoadRegistry(root, &data) != ERROR_SUCCESS) return false;
  return data->keys.count(AsciiLower(path)) != 0;
}

LONG RegEnumValueNames(RegRoot root, const std::string& key, std::vector<std::string>* names) {
  names->clear();
  std::string path;
  if (!Normalize(key, &path)) return ERROR_FILE_NOT_FOUND;
  if (IsRunKey(root, path)) return detail::AutostartList(names);
  std::shared_ptr<const RegistryData> data;
  LONG rc = detail::LoadRegistry(root, &data);
  if (rc != ERROR_SUCCESS) return rc;
  auto k = data->keys.find(AsciiLower(path));
  // A root without any stored entry is treated as an existing but empty key.
  if (k == data->keys.end()) return path.empty() ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
  for (const auto& [lower, value] : k->second.values) names->push_back(value.name);
  return ERROR_SUCCESS;
}

LONG RegEnumSubKeys(RegRoot root, const std::string& key, std::vector<std::string>* names) {
  names->clear();
  std::string path;
  if (!Normalize(key, &path)) return ERROR_FILE_NOT_FOUND;
  if (IsRunKey(root, path)) return ERROR_SUCCESS;
  std::shared_ptr<const RegistryData> data;
  LONG rc = detail::LoadRegistry(root, &data);
  if (rc != ERROR_SUCCESS) return rc;
  std::string lower = AsciiLower(path);
  // Only direct children are listed, in their stored spelling. The loop scans every key of the
  // root to find them.
  if (!path.empty() && data->keys.count(lower) == 0) return ERROR_FILE_NOT_FOUND;
  for (const auto& [childLower, child] : data->keys) {
    if (!IsBelow(childLower, lower)) continue;
    // Each stored child path begins with the parent path plus a separator, so skipping path.size()
    // + 1 characters leaves the part below it; for the root nothing is skipped.
    std::string rest = child.path.substr(path.empty() ? 0 : path.size() + 1);
    if (rest.find('\\') == std::string::npos) names->push_back(rest);
  }
  return ERROR_SUCCESS;
}

}  // namespace platform
