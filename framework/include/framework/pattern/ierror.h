// The last error of an object: a code (0 = success) and a wide message.
// Classes that report failure by return value derive from IError; callers
// read Code() and Message() after a failed call.
//
// Formats are printf-style (see framework/text/format.h: "%s" takes any text,
// wide or UTF-8). A null format picks the default text of each setter.
#pragma once
#include <cstdint>
#include <string>

#include "framework/text/format.h"

namespace System {
namespace Pattern {

class IError {
 public:
  static constexpr std::int32_t kSuccess = 0;
  static constexpr std::int32_t kUnknownError = -1;
  static constexpr std::int32_t kErrorOccurred = -2;
  static constexpr std::int32_t kExecutionFailed = -3;
  static constexpr std::int32_t kInvalidParameter = 87;

  static const wchar_t* const kSuccessText;          // "成功"
  static const wchar_t* const kUnknownErrorText;     // "未知错误"
  static const wchar_t* const kErrorOccurredText;    // "发生错误"
  static const wchar_t* const kExecutionFailedText;  // "执行失败"

  IError() = default;
  IError(const IError&) = default;
  IError& operator=(const IError&) = default;
  virtual ~IError() = default;

  // The message becomes the formatted text; the code stays. A null format changes nothing.
  template <typename Char, typename... Args>
  void SetMessage(const Char* format, const Args&... args) {
    if (format != nullptr) message_ = Format(format, args...);
  }
  // Sets the code; the message becomes the formatted text (empty for a null format).
  template <typename Char, typename... Args>
  void SetError(std::int32_t code, const Char* format, const Args&... args) {
    code_ = code;
    message_ = Format(format, args...);
  }
  void SetError(std::int32_t code) { SetError(code, static_cast<const wchar_t*>(nullptr)); }
  // Ready texts (not formats: a '%' in them stays as it is). Narrow texts are UTF-8.
  void SetMessage(const std::wstring& text) { message_ = text; }
  void SetMessage(const std::string& text);
  void SetError(std::int32_t code, const std::wstring& text) {
    code_ = code;
    message_ = text;
  }
  void SetError(std::int32_t code, const std::string& text);

  // Code 0 with the formatted text, or "成功".
  template <typename Char, typename... Args>
  void Success(const Char* format, const Args&... args) {
    SetWithDefault(kSuccess, kSuccessText, format, args...);
  }
  void Success() { SetError(kSuccess, kSuccessText); }
  // Code -2 with the formatted text, or "发生错误".
  template <typename Char, typename... Args>
  void ErrorOccurred(const Char* format, const Args&... args) {
    SetWithDefault(kErrorOccurred, kErrorOccurredText, format, args...);
  }
  void ErrorOccurred() { SetError(kErrorOccurred, kErrorOccurredText); }
  // Code -3 with the formatted text, or "执行失败".
  template <typename Char, typename... Args>
  void ExecutionFailed(const Char* format, const Args&... args) {
    SetWithDefault(kExecutionFailed, kExecutionFailedText, format, args...);
  }
  void ExecutionFailed() { SetError(kExecutionFailed, kExecutionFailedText); }
  // Code -1 with the formatted text, or "未知错误".
  template <typename Char, typename... Args>
  void UnknownError(const Char* format, const Args&... args) {
    SetWithDefault(kUnknownError, kUnknownErrorText, format, args...);
  }
  void UnknownError() { SetError(kUnknownError, kUnknownErrorText); }

  // Code 87: "invalid parameter '<name>'", or "invalid parameter" for a null or empty name.
  void InvalidParameter(const char* name);
  void InvalidParameter(const wchar_t* name);
  void InvalidParameter(const std::string& name) { InvalidParameter(name.c_str()); }
  void InvalidParameter(const std::wstring& name) { InvalidParameter(name.c_str()); }

  // Code = errno read at the call. Message = the formatted text when a non-empty
  // format is given, else "0x<code hex>-" and the system's text for the code.
  template <typename Char, typename... Args>
  void LastSystemError(const Char* format, const Args&... args) {
    const int code = CurrentSystemError();
    if (format != nullptr && *format != 0) {
      SetError(code, format, args...);
    } else {
      SetSystemError(code);
    }
  }
  void LastSystemError() { SetSystemError(CurrentSystemError()); }
  // Code = `code`, message "0x<code hex>-" and the system's text (errno numbering).
  void SetSystemError(int code);

  void CopyFrom(const IError& other) {
    code_ = other.code_;
    message_ = other.message_;
  }
  void Reset() {
    code_ = 0;
    message_.clear();
  }

  std::int32_t Code() const { return code_; }
  const std::wstring& Message() const { return message_; }
  std::string MessageUtf8() const;
  // .NET-style aliases.
  std::int32_t GetErrorCode() const { return code_; }
  const std::wstring& GetErrorMessage() const { return message_; }

 private:
  template <typename Char, typename... Args>
  void SetWithDefault(std::int32_t code, const wchar_t* defaultText, const Char* format, const Args&... args) {
    if (format == nullptr) {
      SetError(code, defaultText);
    } else {
      SetError(code, format, args...);
    }
  }
  static int CurrentSystemError();

  std::int32_t code_ = 0;
  std::wstring message_;
};

}  // namespace Pattern
}  // namespace System
