// Wide text helpers (System::String) used by the upgrade program and the
// statistics tool. The instance form wraps a std::wstring; the static
// functions work on any wide text.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "framework/text/format.h"

namespace System {

class String {
 public:
  static constexpr std::size_t npos = std::wstring::npos;
  // Blank, tab, line feed, vertical tab, form feed, carriage return.
  static const wchar_t* const kWhiteSpace;

  String() = default;
  String(const wchar_t* text) : value_(text ? text : L"") {}
  String(std::wstring text) : value_(std::move(text)) {}
  String(std::wstring_view text) : value_(text) {}
  // From UTF-8.
  static String FromUtf8(std::string_view utf8);

  operator const std::wstring&() const { return value_; }
  const std::wstring& str() const { return value_; }
  const wchar_t* c_str() const { return value_.c_str(); }
  std::size_t Length() const { return value_.size(); }
  bool IsEmpty() const { return value_.empty(); }
  std::string ToUtf8() const;
  bool operator==(const String& other) const { return value_ == other.value_; }
  bool operator!=(const String& other) const { return value_ != other.value_; }
  String& operator+=(const std::wstring& text) {
    value_ += text;
    return *this;
  }

  String Trim() const { return Trim(value_); }
  String ToLower() const { return ToLower(value_); }
  String ToUpper() const { return ToUpper(value_); }

  static bool IsNullOrEmpty(const wchar_t* text) { return text == nullptr || *text == 0; }
  static bool IsNullOrEmpty(std::wstring_view text) { return text.empty(); }
  // True for empty text or text made only of white space.
  static bool IsEmptyOrWhiteSpace(std::wstring_view text);
  static bool IsEmptyOrWhiteSpace(const wchar_t* text) {
    return text == nullptr || IsEmptyOrWhiteSpace(std::wstring_view(text));
  }

  // Removes the characters of `chars` from both ends (or one end).
  static std::wstring Trim(std::wstring_view text, std::wstring_view chars = kWhiteSpace);
  static std::wstring TrimStart(std::wstring_view text, std::wstring_view chars = kWhiteSpace);
  static std::wstring TrimEnd(std::wstring_view text, std::wstring_view chars = kWhiteSpace);

  static std::wstring ToLower(std::wstring_view text);
  static std::wstring ToUpper(std::wstring_view text);
  // <0, 0, >0 like wcscmp; ignoreCase folds letters first.
  static int Compare(std::wstring_view a, std::wstring_view b, bool ignoreCase = false);
  static bool Equals(std::wstring_view a, std::wstring_view b, bool ignoreCase = false) {
    return Compare(a, b, ignoreCase) == 0;
  }
  static bool StartsWith(std::wstring_view text, std::wstring_view prefix, bool ignoreCase = false);
  static bool EndsWith(std::wstring_view text, std::wstring_view suffix, bool ignoreCase = false);
  // Position of `what` at or after `start`, or npos.
  static std::size_t IndexOf(std::wstring_view text, std::wstring_view what, std::size_t start = 0,
                             bool ignoreCase = false);
  static std::size_t LastIndexOf(std::wstring_view text, std::wstring_view what, bool ignoreCase = false);
  static bool Contains(std::wstring_view text, std::wstring_view what, bool ignoreCase = false) {
    return IndexOf(text, what, 0, ignoreCase) != npos;
  }
  // Replaces every occurrence of `from` (an empty `from` changes nothing).
  static std::wstring Replace(std::wstring_view text, std::wstring_view from, std::wstring_view to,
                              bool ignoreCase = false);
  // Splits at any of the separator characters.
  static std::vector<std::wstring> Split(std::wstring_view text, std::wstring_view separators,
                                         bool removeEmpty = false);
  static std::wstring Join(std::wstring_view separator, const std::vector<std::wstring>& parts);

  template <typename Char, typename... Args>
  static std::wstring Format(const Char* format, const Args&... args) {
    return System::Format(format, args...);
  }

 private:
  std::wstring value_;
};

}  // namespace System
