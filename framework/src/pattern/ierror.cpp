/*
 * Sets the error code and wide message pair from a caller's text, from a system error number
 * looked up through Environment, or from a fixed invalid-parameter text. UTF-8 input is widened
 * before it is stored, and MessageUtf8 converts the message back to UTF-8.
 */
#include "framework/pattern/ierror.h"

#include <cerrno>

#include "framework/core/environment.h"
#include "platform/encoding.h"

namespace System {
namespace Pattern {

const wchar_t* const IError::kSuccessText = L"成功";
const wchar_t* const IError::kUnknownErrorText = L"未知错误";
const wchar_t* const IError::kErrorOccurredText = L"发生错误";
const wchar_t* const IError::kExecutionFailedText = L"执行失败";

void IError::InvalidParameter(const char* name) {
  // A null or empty name falls back to the message without a quoted name, so no empty quotes
  // appear.
  if (name == nullptr || *name == 0) {
    SetError(kInvalidParameter, L"invalid parameter");
  } else {
    SetError(kInvalidParameter, L"invalid parameter '%s'", platform::Utf8ToWide(name));
  }
}

void IError::InvalidParameter(const wchar_t* name) {
  if (name == nullptr || *name == 0) {
    SetError(kInvalidParameter, L"invalid parameter");
  } else {
    SetError(kInvalidParameter, L"invalid parameter '%s'", name);
  }
}

void IError::SetSystemError(int code) {
  code_ = code;
  message_ = Environment::GetErrorMessage(code);
}

// Reads errno as it stands at the call, so it must run before anything else that can change errno.
int IError::CurrentSystemError() { return errno; }

void IError::SetMessage(const std::string& text) { message_ = platform::Utf8ToWide(text); }

void IError::SetError(std::int32_t code, const std::string& text) {
  code_ = code;
  message_ = platform::Utf8ToWide(text);
}

std::string IError::MessageUtf8() const { return platform::WideToUtf8(message_); }

}  // namespace Pattern
}  // namespace System
