// Conversions between text and numbers, and between text encodings.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace System {

class Convert {
 public:
  // Decimal text (leading and trailing blanks allowed, optional sign). Text that
  // is not a whole number in range gives `def`.
  static std::int32_t ToInt32(std::wstring_view text, std::int32_t def = 0);
  static std::uint32_t ToUInt32(std::wstring_view text, std::uint32_t def = 0);
  static std::int64_t ToInt64(std::wstring_view text, std::int64_t def = 0);
  static double ToDouble(std::wstring_view text, double def = 0);
  // Strict parse: false (value untouched) unless the whole text is a number in range.
  static bool TryToInt32(std::wstring_view text, std::int32_t* value);
  static bool TryToInt64(std::wstring_view text, std::int64_t* value);
  // "true"/"false" without case, or a number (non-zero is true).
  static bool ToBoolean(std::wstring_view text, bool def = false);

  static std::wstring ToString(std::int64_t value) { return std::to_wstring(value); }
  // Upper-case hex digits of the bytes ("0AFF").
  static std::wstring ToHexString(const void* data, std::size_t length, bool upper = true);

  static std::wstring FromUtf8(std::string_view utf8);
  static std::string ToUtf8(std::wstring_view wide);
  static std::u16string ToUtf16(std::wstring_view wide);
  static std::wstring FromUtf16(std::u16string_view utf16);
};

}  // namespace System
