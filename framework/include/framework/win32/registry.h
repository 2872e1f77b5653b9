// The registry helper of the upgrade program and the statistics tool: opens one
// key below a predefined root and reads or writes its text and DWORD values.
// Every operation first clears the error; a failure keeps the code (Windows
// numbering: 2 not found, 5 access denied, 13 invalid data, 234 more data)
// and the text "0x<code hex>-<system text>".
//
//   System::Win32::Registry reg(System::Win32::HKEY_LOCAL_MACHINE, L"Software\\lumora", KEY_READ);
//   std::wstring channel = reg.ReadString(L"Channel", L"");
//   if (reg.Code() != 0) log.Error(L"%d-%s", reg.Code(), reg.Message());
#pragma once
#include <cstdint>
#include <string>

#include "framework/pattern/ierror.h"
#include "platform/registry.h"
#include "platform/wintypes.h"

namespace System {
namespace Win32 {

// Predefined root keys, with their Windows handle values.
using RegRootKey = std::uint32_t;
constexpr RegRootKey HKEY_CLASSES_ROOT = 0x80000000u;
constexpr RegRootKey HKEY_CURRENT_USER = 0x80000001u;
constexpr RegRootKey HKEY_LOCAL_MACHINE = 0x80000002u;
constexpr RegRootKey HKEY_USERS = 0x80000003u;
constexpr RegRootKey HKEY_CURRENT_CONFIG = 0x80000005u;

// Access rights. Reads need KEY_QUERY_VALUE, writes and deletes KEY_SET_VALUE.
constexpr DWORD KEY_QUERY_VALUE = 0x0001;
constexpr DWORD KEY_SET_VALUE = 0x0002;
constexpr DWORD KEY_CREATE_SUB_KEY = 0x0004;
constexpr DWORD KEY_ENUMERATE_SUB_KEYS = 0x0008;
constexpr DWORD KEY_NOTIFY = 0x0010;
constexpr DWORD KEY_READ = 0x20019;
constexpr DWORD KEY_WRITE = 0x20006;
constexpr DWORD KEY_ALL_ACCESS = 0xF003F;
using platform::KEY_WOW64_32KEY;
using platform::KEY_WOW64_64KEY;

constexpr LONG ERROR_INVALID_HANDLE = 6;

// The platform root of a predefined key; false for any other value.
bool ToPlatformRoot(RegRootKey root, platform::RegRoot* out);
// "0x<code hex>-" and the text of a registry result code (Windows numbering).
std::wstring RegistryErrorText(LONG code);

class Registry : public Pattern::IError {
 public:
  // Largest text ReadString accepts: 259 characters and the terminator (520 bytes).
  static constexpr std::size_t kMaxTextChars = 259;

  Registry() = default;
  // Stores the access; opens at once (without creating) when a root or a sub key is given.
  Registry(RegRootKey root, const std::wstring& subKey, DWORD access = KEY_READ);
  ~Registry() override { Close(); }
  Registry(const Registry&) = delete;
  Registry& operator=(const Registry&) = delete;

  // Opens `subKey` below `root` (0 keeps the current root). When the key is
  // missing and `create` is set, creates it. True when the key is open.
  bool Open(RegRootKey root, const std::wstring& subKey, DWORD access, bool create = false);
  void Close();
  bool IsOpen() const { return open_; }

  // Text of the value (a DWORD value reads as its decimal text). Failure, also
  // for a text longer than 259 characters: the error is set and `def` returned.
  std::wstring ReadString(const std::wstring& name, const std::wstring& def = std::wstring());
  // Failure (missing value, not a DWORD): the error is set and `def` returned.
  DWORD ReadDword(const std::wstring& name, DWORD def = 0);
  bool WriteString(const std::wstring& name, const std::wstring& text);
  bool WriteDword(const std::wstring& name, DWORD value);
  bool DeleteValue(const std::wstring& name);

  RegRootKey Root() const { return root_; }
  const std::wstring& SubKey() const { return subKey_; }
  DWORD Access() const { return access_; }

 private:
  // Sets the error from a registry result; true for ERROR_SUCCESS.
  bool Check(LONG result);
  // Clears the error and checks that a key is open, the access allows the
  // operation and the value name is not empty.
  bool Prepare(const std::wstring& name, DWORD neededAccess);

  RegRootKey root_ = 0;
  std::wstring subKey_;
  std::string subKeyUtf8_;
  platform::RegRoot platformRoot_ = platform::RegRoot::CurrentUser;
  DWORD access_ = 0;
  bool open_ = false;
};

}  // namespace Win32
}  // namespace System
