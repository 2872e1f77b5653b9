// Builds wide text piece by piece.
#pragma once
#include <string>
#include <string_view>

#include "framework/text/format.h"

namespace System {
namespace Text {

class StringBuilder {
 public:
  StringBuilder() = default;
  explicit StringBuilder(std::wstring_view text) : text_(text) {}

  StringBuilder& Append(std::wstring_view text) {
    text_.append(text);
    return *this;
  }
  StringBuilder& Append(wchar_t c) {
    text_ += c;
    return *this;
  }
  StringBuilder& Append(std::int64_t value) { return Append(std::to_wstring(value)); }
  template <typename Char, typename... Args>
  StringBuilder& AppendFormat(const Char* format, const Args&... args) {
    return Append(Format(format, args...));
  }
  StringBuilder& AppendLine(std::wstring_view text = {}) {
    text_.append(text);
    text_ += L'\n';
    return *this;
  }
  // Inserts at `index` (clamped to the length).
  StringBuilder& Insert(std::size_t index, std::wstring_view text) {
    text_.insert(index > text_.size() ? text_.size() : index, text);
    return *this;
  }
  // Removes up to `count` characters from `index` (out-of-range parts are ignored).
  StringBuilder& Remove(std::size_t index, std::size_t count) {
    if (index < text_.size()) text_.erase(index, count);
    return *this;
  }
  StringBuilder& Replace(std::wstring_view from, std::wstring_view to);
  void Clear() { text_.clear(); }
  std::size_t Length() const { return text_.size(); }
  const std::wstring& ToString() const { return text_; }

 private:
  std::wstring text_;
};

}  // namespace Text
}  // namespace System
