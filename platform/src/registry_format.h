// The in-memory form of one registry file and its ".reg" text.
#pragma once
#include <map>
#include <string>
#include <string_view>

#include "platform/wintypes.h"

namespace platform {
namespace detail {

struct RegValue {
  std::string name;  // as first written; "" is the default value ("@")
  DWORD type = 0;
  // REG_SZ / REG_EXPAND_SZ: the UTF-8 text without terminator; REG_DWORD: 4
  // little-endian bytes; anything else: the raw bytes.
  std::string data;
};

struct RegKey {
  std::string path;                        // as first written, "" for the root itself
  std::map<std::string, RegValue> values;  // by lower-case name
};

struct RegistryData {
  std::map<std::string, RegKey> keys;  // by lower-case path; every ancestor of a key is present
};

// "\\Software\\\\lumora\\" -> "Software\\lumora". False when the path holds a
// control character (it could not be written as a section line).
bool NormalizeKeyPath(std::string_view key, std::string* normalized);

// Parses a ".reg" text whose sections start with `rootName`. False with a
// message naming the line when the text is not a registry file we can trust.
bool ParseRegistry(std::string_view text, const std::string& rootName, RegistryData* out, std::string* error);
std::string SerializeRegistry(const RegistryData& data, const std::string& rootName);

// Adds the key and its ancestors; returns the key.
RegKey* EnsureKey(RegistryData* data, const std::string& normalizedPath);

}  // namespace detail
}  // namespace platform
