// Facts about the running program and the system, and environment variables.
#pragma once
#include <string>

namespace System {
namespace Pattern {
class IError;
}

class Environment {
 public:
  // Full path of the running program (/proc/self/exe).
  static std::wstring GetModuleFileName();
  // Directory of the running program, without a trailing separator.
  static std::wstring GetModuleDirectory();
  // Kernel version numbers (major.minor.patch).
  static void GetOSVersion(int* major, int* minor, int* build);
  static bool Is64BitOperatingSystem();

  // Environment variables. The name is checked first: an empty name fails with
  // "ArgumentNullException:variable", a name holding '=' or a NUL with
  // "ArgumentException:illegal environment variable name", a name of 32767
  // characters or more with "ArgumentException:environment variable name is
  // too long" (code 87 in `error`). A missing variable gives empty text and
  // error code 203 (not found) when `error` is given.
  static std::wstring GetEnvironmentVariable(const std::wstring& name, Pattern::IError* error = nullptr);
  // An empty value removes the variable.
  static bool SetEnvironmentVariable(const std::wstring& name, const std::wstring& value,
                                     Pattern::IError* error = nullptr);
  // Checks a variable name as above.
  static bool CheckVariableName(const std::wstring& name, Pattern::IError* error);

  // "0x<code hex>-" followed by the system's text for an errno value, without line breaks.
  static std::wstring GetErrorMessage(int code);

  static std::wstring CurrentDirectory();
  static const wchar_t* NewLine() { return L"\n"; }
};

}  // namespace System
