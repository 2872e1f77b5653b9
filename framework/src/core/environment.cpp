/*
 * Wraps process-level queries: program path and folder, OS version, working directory and system
 * error text, plus reading and writing environment variables. The variable calls reset the
 * optional IError and validate the name with CheckVariableName. They then convert names and values
 * to UTF-8 for the POSIX calls and report problems through that IError.
 */
#include "framework/core/environment.h"

#include <unistd.h>

#include <cstdlib>
#include <string>

#include "framework/pattern/ierror.h"
#include "platform/encoding.h"
#include "platform/folders.h"
#include "platform/sysinfo.h"

namespace System {

namespace {
constexpr size_t kMaxVariableName = 32767;
constexpr int kEnvVarNotFound = 203;
}  // namespace

std::wstring Environment::GetModuleFileName() { return platform::Utf8ToWide(platform::ProgramPath()); }

std::wstring Environment::GetModuleDirectory() { return platform::Utf8ToWide(platform::ProgramDirectory()); }

// Output pointers may be null; only the non-null ones are filled.
void Environment::GetOSVersion(int* major, int* minor, int* build) {
  const platform::OsVersion v = platform::GetOsVersion();
  if (major) *major = v.major;
  if (minor) *minor = v.minor;
  if (build) *build = v.build;
}

bool Environment::Is64BitOperatingSystem() { return platform::Is64BitOs(); }

// Rejects empty names, names holding '=' or NUL, and names of kMaxVariableName characters or more.
// When it succeeds, error is left untouched.
bool Environment::CheckVariableName(const std::wstring& name, Pattern::IError* error) {
  const wchar_t* text = nullptr;
  if (name.empty()) {
    text = L"ArgumentNullException:variable";
  } else if (name.find(L'=') != std::wstring::npos || name.find(L'\0') != std::wstring::npos) {
    text = L"ArgumentException:illegal environment variable name";
  } else if (name.size() >= kMaxVariableName) {
    text = L"ArgumentException:environment variable name is too long";
  }
  if (text == nullptr) return true;
  if (error) error->SetError(Pattern::IError::kInvalidParameter, text);
  return false;
}

std::wstring Environment::GetEnvironmentVariable(const std::wstring& name, Pattern::IError* error) {
  if (error) error->Reset();
  if (!CheckVariableName(name, error)) return std::wstring();
  const char* value = std::getenv(platform::WideToUtf8(name).c_str());
  // A variable set to an empty value returns an empty string with no error, so only the error
  // object tells it apart from a missing one.
  if (value == nullptr) {
    if (error) error->SetError(kEnvVarNotFound, L"environment variable '%s' not found", name);
    return std::wstring();
  }
  return platform::Utf8ToWide(value);
}

bool Environment::SetEnvironmentVariable(const std::wstring& name, const std::wstring& value, Pattern::IError* error) {
  if (error) error->Reset();
  if (!CheckVariableName(name, error)) return false;
  const std::string key = platform::WideToUtf8(name);
  // An empty value removes the variable rather than setting it empty; the final 1 overwrites an
  // existing value.
  const int rc =
      value.empty() ? ::unsetenv(key.c_str()) : ::setenv(key.c_str(), platform::WideToUtf8(value).c_str(), 1);
  if (rc != 0) {
    if (error) error->LastSystemError();
    return false;
  }
  return true;
}

std::wstring Environment::GetErrorMessage(int code) {
  // Code 2 yields "0x2-" followed by the system's text for that code.
  return Format(L"0x%x-", code) + platform::Utf8ToWide(platform::SystemErrorText(code));
}

std::wstring Environment::CurrentDirectory() {
  char buf[4096];
  // Empty on failure, including when the path does not fit in 4096 bytes.
  if (::getcwd(buf, sizeof(buf)) == nullptr) return std::wstring();
  return platform::Utf8ToWide(buf);
}

}  // namespace System
