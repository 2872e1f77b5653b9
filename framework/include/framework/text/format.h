// printf-style formatting into wide text, type-safe.
//
// Formats follow the Windows wide printf rules the product's texts are written
// in: "%s" takes any text argument (wide or UTF-8 narrow: const wchar_t*,
// std::wstring, const char*, std::string, views), "%d", "%u", "%x" take any
// integer, "%f", "%g", "%e" any number, "%c" a character, "%p" a pointer.
// Flags, width, precision ("%-10s", "%08x", "%.2f", "%*d") and length
// modifiers ("%ld", "%lld", "%I64d", "%ls", "%hs") are accepted. A missing or
// mismatched argument never crashes: it is printed as well as it can be, or
// left out. A null text argument prints "(null)".
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

namespace System {

class FormatArg {
 public:
  enum class Kind { Signed, Unsigned, Float, WideText, NarrowText, Pointer, Char };

  template <typename T, typename std::enable_if<std::is_integral<T>::value && std::is_signed<T>::value &&
                                                    !std::is_same<T, char>::value && !std::is_same<T, wchar_t>::value,
                                                int>::type = 0>
  FormatArg(T v) : kind_(Kind::Signed), i_(static_cast<std::int64_t>(v)) {}
  template <typename T, typename std::enable_if<std::is_integral<T>::value && std::is_unsigned<T>::value &&
                                                    !std::is_same<T, bool>::value,
                                                int>::type = 0>
  FormatArg(T v) : kind_(Kind::Unsigned), u_(static_cast<std::uint64_t>(v)) {}
  template <typename T, typename std::enable_if<std::is_enum<T>::value, int>::type = 0>
  FormatArg(T v) : kind_(Kind::Signed), i_(static_cast<std::int64_t>(v)) {}
  FormatArg(bool v) : kind_(Kind::Signed), i_(v ? 1 : 0) {}
  FormatArg(char v) : kind_(Kind::Char), i_(static_cast<unsigned char>(v)) {}
  FormatArg(wchar_t v) : kind_(Kind::Char), i_(static_cast<std::int64_t>(v)) {}
  FormatArg(char16_t v) : kind_(Kind::Char), i_(static_cast<std::int64_t>(v)) {}
  FormatArg(double v) : kind_(Kind::Float), d_(v) {}
  FormatArg(float v) : kind_(Kind::Float), d_(v) {}
  FormatArg(long double v) : kind_(Kind::Float), d_(static_cast<double>(v)) {}
  FormatArg(const wchar_t* s)
      : kind_(Kind::WideText), w_(s ? std::wstring_view(s) : std::wstring_view()), null_(s == nullptr) {}
  FormatArg(wchar_t* s) : FormatArg(static_cast<const wchar_t*>(s)) {}
  FormatArg(const std::wstring& s) : kind_(Kind::WideText), w_(s) {}
  FormatArg(std::wstring_view s) : kind_(Kind::WideText), w_(s) {}
  FormatArg(const char* s)
      : kind_(Kind::NarrowText), n_(s ? std::string_view(s) : std::string_view()), null_(s == nullptr) {}
  FormatArg(char* s) : FormatArg(static_cast<const char*>(s)) {}
  FormatArg(const std::string& s) : kind_(Kind::NarrowText), n_(s) {}
  FormatArg(std::string_view s) : kind_(Kind::NarrowText), n_(s) {}
  FormatArg(std::nullptr_t) : kind_(Kind::Pointer), p_(nullptr) {}
  FormatArg(const void* p) : kind_(Kind::Pointer), p_(p) {}

  Kind kind() const { return kind_; }
  std::int64_t AsSigned() const;
  std::uint64_t AsUnsigned() const;
  double AsDouble() const;
  // The text of a text argument, or the decimal text of a number.
  std::wstring AsText() const;
  bool IsNullText() const { return null_; }

 private:
  Kind kind_;
  std::int64_t i_ = 0;
  std::uint64_t u_ = 0;
  double d_ = 0;
  std::wstring_view w_;
  std::string_view n_;
  const void* p_ = nullptr;
  bool null_ = false;
};

// Formats with an argument array. A null format gives empty text.
std::wstring FormatArgs(const wchar_t* format, const FormatArg* args, std::size_t count);

template <typename... Args>
std::wstring Format(const wchar_t* format, const Args&... args) {
  const FormatArg list[] = {FormatArg(args)..., FormatArg(0)};
  return FormatArgs(format, list, sizeof...(Args));
}

// UTF-8 format; the result is wide text.
std::wstring FormatArgs(const char* format, const FormatArg* args, std::size_t count);

template <typename... Args>
std::wstring Format(const char* format, const Args&... args) {
  const FormatArg list[] = {FormatArg(args)..., FormatArg(0)};
  return FormatArgs(format, list, sizeof...(Args));
}

}  // namespace System
