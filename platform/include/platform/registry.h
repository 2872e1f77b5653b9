// File-backed registry. One UTF-8 ".reg" text file per root key in
// RegistryDirectory(): "[key\path]" sections, "name"="text", "name"=dword:0000002a.
// Key paths use backslashes as written in the product ("Software\\lumora").
// Key and value names compare without regard to case. Every write is atomic
// (temporary file + rename) and serialised between processes with flock.
// A file that cannot be parsed is moved aside as "<file>.corrupt-<timestamp>"
// before the next write, never silently overwritten.
//
// The value "N" of HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Run
// lives in $XDG_CONFIG_HOME/autostart/N.desktop (Exec= the command) instead.
//
// Results use the Windows numbers: ERROR_SUCCESS 0, ERROR_FILE_NOT_FOUND 2,
// ERROR_ACCESS_DENIED 5, ERROR_INVALID_DATA 13, ERROR_MORE_DATA 234.
#pragma once
#include <string>
#include <vector>

#include "platform/wintypes.h"

namespace platform {

enum class RegRoot { ClassesRoot, CurrentUser, LocalMachine, Users, CurrentConfig };

constexpr DWORD REG_NONE = 0;
constexpr DWORD REG_SZ = 1;
constexpr DWORD REG_EXPAND_SZ = 2;
constexpr DWORD REG_BINARY = 3;
constexpr DWORD REG_DWORD = 4;
constexpr DWORD REG_QWORD = 11;

// Accepted and ignored: there is one view.
constexpr DWORD KEY_WOW64_64KEY = 0x0100;
constexpr DWORD KEY_WOW64_32KEY = 0x0200;

// "HKEY_CURRENT_USER" etc.; RegRootFromName also takes "HKCU", "HKLM", "HKCR", "HKU".
const char* RegRootName(RegRoot root);
bool RegRootFromName(const std::string& name, RegRoot* root);

// $LUMORA_REGISTRY_DIR, else $XDG_CONFIG_HOME/lumora/registry (created on demand).
std::string RegistryDirectory();

// A value of another type gives ERROR_INVALID_DATA (REG_SZ and REG_EXPAND_SZ count as text).
LONG RegGetString(RegRoot root, const std::string& key, const std::string& name, std::string* value);
LONG RegGetDword(RegRoot root, const std::string& key, const std::string& name, DWORD* value);
// Raw query in the Windows manner: *size is the buffer size in bytes on entry and
// the bytes needed on return. Text comes back as UTF-8 with its terminating 0.
// data == nullptr asks only for type and size; a too-small buffer gives 234.
LONG RegQueryValue(RegRoot root, const std::string& key, const std::string& name, DWORD* type, void* data, DWORD* size);

LONG RegSetString(RegRoot root, const std::string& key, const std::string& name, const std::string& value,
                  DWORD type = REG_SZ);
LONG RegSetDword(RegRoot root, const std::string& key, const std::string& name, DWORD value);
LONG RegDeleteValue(RegRoot root, const std::string& key, const std::string& name);
// Removes the key with its sub-keys.
LONG RegDeleteKey(RegRoot root, const std::string& key);
LONG RegCreateKey(RegRoot root, const std::string& key);
bool RegKeyExists(RegRoot root, const std::string& key);
LONG RegEnumValueNames(RegRoot root, const std::string& key, std::vector<std::string>* names);
LONG RegEnumSubKeys(RegRoot root, const std::string& key, std::vector<std::string>* names);

// The auto-start key of the current user.
constexpr const char* kRunKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";

}  // namespace platform
