// Text conversions. The narrow code page is UTF-8 on Linux, so the "ANSI"
// conversions keep every character.
#pragma once
#include <string>
#include <string_view>

namespace platform {

std::u16string Utf8ToUtf16(std::string_view utf8);
std::string Utf16ToUtf8(std::u16string_view utf16);
std::wstring Utf8ToWide(std::string_view utf8);
std::string WideToUtf8(std::wstring_view wide);
std::u16string WideToUtf16(std::wstring_view wide);
std::wstring Utf16ToWide(std::u16string_view utf16);

// Copies a UTF-16 text into a fixed char16_t array of `capacity` units,
// truncating (never inside a surrogate pair) and terminating; with a null
// `dest` or a `capacity` of 0 nothing is written. Returns the units written
// (without the 0).
size_t CopyToFixed(char16_t* dest, size_t capacity, std::u16string_view text);
// Length of a zero-terminated char16_t text bounded by `capacity`.
size_t FixedLength(const char16_t* text, size_t capacity);

}  // namespace platform
