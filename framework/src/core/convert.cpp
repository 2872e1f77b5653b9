/*
 * Parses trimmed wide text into numbers and booleans, formats bytes as hex, and converts between
 * wide, UTF-8 and UTF-16 strings. Integer parsing all goes through TryToInt64, and the narrower
 * types range-check its 64-bit result. The To* forms return the caller's default instead of
 * failing.
 */
#include "framework/core/convert.h"

#include <cerrno>
#include <cwchar>
#include <limits>
#include <string>

#include "framework/string.h"
#include "platform/encoding.h"
#include "platform/numeric_locale.h"

namespace System {

// Succeeds only when the trimmed text is a base-10 number that is fully consumed and fits in 64
// bits, so " 12 " parses and "12x" fails. On failure *value is left unchanged.
bool Convert::TryToInt64(std::wstring_view text, std::int64_t* value) {
  const std::wstring trimmed = String::Trim(text);
  if (trimmed.empty()) return false;
  // Cleared first because wcstoll only sets errno on overflow, so a stale ERANGE would otherwise
  // reject valid input.
  errno = 0;
  wchar_t* end = nullptr;
  const long long v = std::wcstoll(trimmed.c_str(), &end, 10);
  if (errno == ERANGE || end == trimmed.c_str() || *end != 0) return false;
  *value = v;
  return true;
}

bool Convert::TryToInt32(std::wstring_view text, std::int32_t* value) {
  std::int64_t v = 0;
  if (!TryToInt64(text, &v) || v < std::numeric_limits<std::int32_t>::min() ||
      v > std::numeric_limits<std::int32_t>::max()) {
    return false;
  }
  *value = static_cast<std::int32_t>(v);
  return true;
}

std::int32_t Convert::ToInt32(std::wstring_view text, std::int32_t def) {
  std::int32_t v = def;
  return TryToInt32(text, &v) ? v : def;
}

std::uint32_t Convert::ToUInt32(std::wstring_view text, std::uint32_t def) {
  std::int64_t v = 0;
  // Negatives are rejected, so "-1" returns def instead of 4294967295.
  if (!TryToInt64(text, &v) || v < 0 || v > std::numeric_limits<std::uint32_t>::max()) return def;
  return static_cast<std::uint32_t>(v);
}

std::int64_t Convert::ToInt64(std::wstring_view text, std::int64_t def) {
  std::int64_t v = def;
  return TryToInt64(text, &v) ? v : def;
}

double Convert::ToDouble(std::wstring_view text, double def) {
  const std::wstring trimmed = String::Trim(text);
  if (trimmed.empty()) return def;
  wchar_t* end = nullptr;
  errno = 0;
  platform::ClassicNumericScope classic;  // "2.5" under every locale
  const double v = std::wcstod(trimmed.c_str(), &end);
  if (errno == ERANGE || end == trimmed.c_str() || *end != 0) return def;
  return v;
}

bool Convert::ToBoolean(std::wstring_view text, bool def) {
  const std::wstring trimmed = String::Trim(text);
  // The words are tried first; otherwise any integer counts, with nonzero meaning true, so "2"
  // gives true and "yes" gives def.
  if (String::Equals(trimmed, L"true", true)) return true;
  if (String::Equals(trimmed, L"false", true)) return false;
  std::int64_t v = 0;
  return TryToInt64(trimmed, &v) ? v != 0 : def;
}

// Two digits per byte, high nibble first: byte 0xAF becomes "af", or "AF" when upper is set.
std::wstring Convert::ToHexString(const void* data, std::size_t length, bool upper) {
  const wchar_t* digits = upper ? L"0123456789ABCDEF" : L"0123456789abcdef";
  const auto* bytes = static_cast<const unsigned char*>(data);
  std::wstring out;
  out.reserve(length * 2);
  for (std::size_t i = 0; i < length; ++i) {
    out += digits[bytes[i] >> 4];
    out += digits[bytes[i] & 15];
  }
  return out;
}

std::wstring Convert::FromUtf8(std::string_view utf8) { return platform::Utf8ToWide(utf8); }
std::string Convert::ToUtf8(std::wstring_view wide) { return platform::WideToUtf8(wide); }
std::u16string Convert::ToUtf16(std::wstring_view wide) { return platform::WideToUtf16(wide); }
std::wstring Convert::FromUtf16(std::u16string_view utf16) { return platform::Utf16ToWide(utf16); }

}  // namespace System
