/*
 * Registry access on top of platform calls that take a root and UTF-8 subkey path on every call
 * rather than a held handle. Open records the root, subkey and access mask and checks that the key
 * exists, optionally creating it. Later reads and writes reuse those stored values. Platform
 * results pass through Check, which stores a Windows error code and text on the object so callers
 * read Code and Message after a false return. Access rights are enforced locally against access_.
 */
#include "framework/win32/registry.h"

#include <cerrno>

#include "platform/debug.h"
#include "platform/encoding.h"
#include "platform/sysinfo.h"

namespace System {
namespace Win32 {

// Only the five predefined roots map; anything else returns false and leaves *out untouched.
bool ToPlatformRoot(RegRootKey root, platform::RegRoot* out) {
  switch (root) {
    case HKEY_CLASSES_ROOT: *out = platform::RegRoot::ClassesRoot; return true;
    case HKEY_CURRENT_USER: *out = platform::RegRoot::CurrentUser; return true;
    case HKEY_LOCAL_MACHINE: *out = platform::RegRoot::LocalMachine; return true;
    case HKEY_USERS: *out = platform::RegRoot::Users; return true;
    case HKEY_CURRENT_CONFIG: *out = platform::RegRoot::CurrentConfig; return true;
    default: return false;
  }
}

std::wstring RegistryErrorText(LONG code) {
  // Registry results use Windows numbers; describe them with the matching
  // errno text where there is one.
  std::string text;
  switch (code) {
    case ERROR_SUCCESS: text = "Success"; break;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: text = platform::SystemErrorText(ENOENT); break;
    case ERROR_ACCESS_DENIED: text = platform::SystemErrorText(EACCES); break;
    case ERROR_INVALID_HANDLE: text = "The handle is invalid"; break;
    case ERROR_INVALID_DATA: text = "The data is invalid"; break;
    case ERROR_INVALID_PARAMETER: text = platform::SystemErrorText(EINVAL); break;
    case ERROR_ALREADY_EXISTS: text = platform::SystemErrorText(EEXIST); break;
    case ERROR_MORE_DATA: text = "More data is available"; break;
    default: text = "Registry error " + std::to_string(code); break;
  }
  // The code is prefixed in hex, so ERROR_FILE_NOT_FOUND reads as 0x2- followed by the ENOENT
  // text.
  return Format(L"0x%x-", code) + platform::Utf8ToWide(text);
}

Registry::Registry(RegRootKey root, const std::wstring& subKey, DWORD access) : access_(access) {
  // A root of 0 with an empty subkey leaves the object closed, so Open must be called before any
  // read or write.
  if (root != 0 || !subKey.empty()) Open(root, subKey, access, false);
}

bool Registry::Check(LONG result) {
  if (result == ERROR_SUCCESS) return true;
  // The text goes through %s so any percent signs in it are not read as format directives.
  SetError(result, L"%s", RegistryErrorText(result));
  return false;
}

bool Registry::Open(RegRootKey root, const std::wstring& subKey, DWORD access, bool create) {
  // Errors are cleared and the key closed first, so a failed reopen leaves the object closed
  // rather than still on the old key.
  Reset();
  access_ = access;
  Close();
  // A root of 0 keeps the previously stored root, so another subkey can be opened under the same
  // root.
  if (root != 0) root_ = root;
  subKey_ = subKey;
  subKeyUtf8_ = platform::WideToUtf8(subKey);
  if (!ToPlatformRoot(root_, &platformRoot_)) {
    Check(ERROR_INVALID_HANDLE);
    return false;
  }
  if (platform::RegKeyExists(platformRoot_, subKeyUtf8_)) {
    open_ = true;
    return true;
  }
  // The not-found error stays set without create, so the function returns false. With create,
  // Reset clears it first, so success leaves Code() at 0.
  Check(ERROR_FILE_NOT_FOUND);
  if (create) {
    Reset();
    if (!Check(platform::RegCreateKey(platformRoot_, subKeyUtf8_))) return false;
    open_ = true;
  }
  return Code() == 0;
}

void Registry::Close() { open_ = false; }

bool Registry::Prepare(const std::wstring& name, DWORD neededAccess) {
  Reset();
  if (name.empty()) {
    // An empty name is reported to the debug output and as an invalid parameter before the open
    // check, so that error takes precedence over a closed key.
    platform::DebugOutput(std::string_view("registry: assertion failed: name!=NULL && *name!=0"));
    InvalidParameter(L"name");
    return false;
  }
  if (!open_) return Check(ERROR_INVALID_HANDLE);
  // Every bit of neededAccess must be in the mask given to Open; e.g. a key opened with only
  // KEY_QUERY_VALUE fails writes with access denied.
  if ((access_ & neededAccess) != neededAccess) return Check(ERROR_ACCESS_DENIED);
  return true;
}

std::wstring Registry::ReadString(const std::wstring& name, const std::wstring& def) {
  if (!Prepare(name, KEY_QUERY_VALUE)) return def;
  const std::string valueName = platform::WideToUtf8(name);
  DWORD type = platform::REG_NONE;
  DWORD size = 0;
  // The first query fetches only the type and size, so a DWORD value can be returned as decimal
  // text instead of failing.
  if (!Check(platform::RegQueryValue(platformRoot_, subKeyUtf8_, valueName, &type, nullptr, &size))) return def;
  if (type == platform::REG_DWORD) {
    DWORD value = 0;
    if (!Check(platform::RegGetDword(platformRoot_, subKeyUtf8_, valueName, &value))) return def;
    return std::to_wstring(value);
  }
  std::string utf8;
  if (!Check(platform::RegGetString(platformRoot_, subKeyUtf8_, valueName, &utf8))) return def;
  // The buffer holds 259 UTF-16 units and the terminator, as on Windows.
  if (platform::Utf8ToUtf16(utf8).size() > kMaxTextChars) {
    // Oversized text yields def with ERROR_MORE_DATA set rather than a truncated string.
    Check(ERROR_MORE_DATA);
    return def;
  }
  return platform::Utf8ToWide(utf8);
}

DWORD Registry::ReadDword(const std::wstring& name, DWORD def) {
  if (!Prepare(name, KEY_QUERY_VALUE)) return def;
  const std::string valueName = platform::WideToUtf8(name);
  DWORD type = platform::REG_NONE;
  DWORD size = 0;
  if (!Check(platform::RegQueryValue(platformRoot_, subKeyUtf8_, valueName, &type, nullptr, &size))) return def;
  // Any type other than REG_DWORD, including a string holding digits, fails with
  // ERROR_INVALID_DATA and returns def.
  if (type != platform::REG_DWORD) {
    Check(ERROR_INVALID_DATA);
    return def;
  }
  DWORD value = 0;
  if (!Check(platform::RegGetDword(platformRoot_, subKeyUtf8_, valueName, &value))) return def;
  return value;
}

bool Registry::WriteString(const std::wstring& name, const std::wstring& text) {
  if (!Prepare(name, KEY_SET_VALUE)) return false;
  // The name and the text are both converted to UTF-8, and the value is stored as REG_SZ.
  return Check(platform::RegSetString(platformRoot_, subKeyUtf8_, platform::WideToUtf8(name),
                                      platform::WideToUtf8(text), platform::REG_SZ));
}

bool Registry::WriteDword(const std::wstring& name, DWORD value) {
  if (!Prepare(name, KEY_SET_VALUE)) return false;
  return Check(platform::RegSetDword(platformRoot_, subKeyUtf8_, platform::WideToUtf8(name), value));
}

bool Registry::DeleteValue(const std::wstring& name) {
  if (!Prepare(name, KEY_SET_VALUE)) return false;
  return Check(platform::RegDeleteValue(platformRoot_, subKeyUtf8_, platform::WideToUtf8(name)));
}

}  // namespace Win32
}  // namespace System
