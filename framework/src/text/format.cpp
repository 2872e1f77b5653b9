/*
 * Printf-style formatting over typed FormatArg values. FormatArgs walks the format, parses flags,
 * width, precision and length modifiers, and picks the conversion from the letter, while the
 * argument's own kind decides how its value is read. Text and character conversions are padded
 * here. Numeric ones rebuild a normalised spec and call swprintf under the classic numeric locale.
 * Numeric conversions with no argument left print nothing, %s and %c pad an empty string, and the
 * narrow overload widens its UTF-8 format first.
 */
#include "framework/text/format.h"

#include <cwchar>
#include <string>

#include "platform/encoding.h"
#include "platform/numeric_locale.h"

namespace System {

// Float truncates toward zero; kinds not listed, such as the text kinds, give 0.
std::int64_t FormatArg::AsSigned() const {
  switch (kind_) {
    case Kind::Signed:
    case Kind::Char: return i_;
    case Kind::Unsigned: return static_cast<std::int64_t>(u_);
    case Kind::Float: return static_cast<std::int64_t>(d_);
    case Kind::Pointer: return static_cast<std::int64_t>(reinterpret_cast<std::uintptr_t>(p_));
    default: return 0;
  }
}

// Signed and Char values go through AsSigned and wrap modulo 2^64, so -1 becomes
// 18446744073709551615.
std::uint64_t FormatArg::AsUnsigned() const {
  switch (kind_) {
    case Kind::Unsigned: return u_;
    case Kind::Pointer: return reinterpret_cast<std::uintptr_t>(p_);
    default: return static_cast<std::uint64_t>(AsSigned());
  }
}

double FormatArg::AsDouble() const {
  switch (kind_) {
    case Kind::Float: return d_;
    case Kind::Unsigned: return static_cast<double>(u_);
    default: return static_cast<double>(AsSigned());
  }
}

std::wstring FormatArg::AsText() const {
  switch (kind_) {
    // A null text argument prints as (null) instead of being read.
    case Kind::WideText: return null_ ? std::wstring(L"(null)") : std::wstring(w_);
    case Kind::NarrowText: return null_ ? std::wstring(L"(null)") : platform::Utf8ToWide(n_);
    case Kind::Char: return std::wstring(1, static_cast<wchar_t>(i_));
    case Kind::Unsigned: return std::to_wstring(u_);
    case Kind::Float: return std::to_wstring(d_);
    // Pointers reuse the %p path of FormatArgs, with this argument as the only argument.
    case Kind::Pointer: return FormatArgs(L"%p", this, 1);
    default: return std::to_wstring(i_);
  }
}

namespace {

// Pads text to the field width (left-justified with '-').
void AppendPadded(std::wstring* out, const std::wstring& text, int width, bool left) {
  // Width never truncates: text already as wide as the field is appended whole, e.g. width 2 with
  // L"abc" gives L"abc".
  if (width > 0 && static_cast<size_t>(width) > text.size()) {
    std::wstring pad(static_cast<size_t>(width) - text.size(), L' ');
    if (left) {
      out->append(text).append(pad);
    } else {
      out->append(pad).append(text);
    }
  } else {
    out->append(text);
  }
}

// Runs the C library on one numeric conversion with a normalised length modifier.
template <typename T>
void AppendNumber(std::wstring* out, const std::wstring& flags, int width, int precision, const wchar_t* length,
                  wchar_t conv, T value) {
  // The spec is rebuilt from the parsed pieces so the C library sees a length modifier matching T,
  // whatever the caller wrote; e.g. flags L"0", width 5, L"ll" and d give L"%05lld".
  std::wstring spec = L"%" + flags;
  if (width >= 0) spec += std::to_wstring(width);
  if (precision >= 0) spec += L"." + std::to_wstring(precision);
  spec += length;
  spec += conv;
  // Room for the widest double (309 digits) plus width and precision.
  std::wstring buf(
      512 + static_cast<size_t>(width > 0 ? width : 0) + static_cast<size_t>(precision > 0 ? precision : 0), L'\0');
  // Numbers are written the "C" way, whatever the process locale.
  platform::ClassicNumericScope classic;
  // swprintf returns a negative value when the output does not fit or fails, and then nothing is
  // appended.
  const int n = std::swprintf(&buf[0], buf.size(), spec.c_str(), value);
  if (n > 0) out->append(buf, 0, static_cast<size_t>(n));
}

}  // namespace

std::wstring FormatArgs(const wchar_t* format, const FormatArg* args, std::size_t count) {
  std::wstring out;
  if (format == nullptr) return out;
  std::size_t next = 0;
  // take hands out arguments in order and returns null once count is used up, so each conversion
  // must handle a missing argument.
  auto take = [&]() -> const FormatArg* { return next < count ? &args[next++] : nullptr; };
  for (const wchar_t* p = format; *p;) {
    if (*p != L'%') {
      out += *p++;
      continue;
    }
    const wchar_t* start = p++;
    // %% emits one percent sign and takes no argument.
    if (*p == L'%') {
      out += L'%';
      ++p;
      continue;
    }
    std::wstring flags;
    while (*p == L'-' || *p == L'+' || *p == L' ' || *p == L'#' || *p == L'0') flags += *p++;
    int width = -1;
    // A * width takes the next argument. A negative value becomes left-justify with its magnitude,
    // e.g. -6 adds '-' to flags and sets width 6.
    if (*p == L'*') {
      const FormatArg* a = take();
      width = a ? static_cast<int>(a->AsSigned()) : -1;
      if (width < 0 && a) {
        flags += L'-';
        width = -width;
      }
      ++p;
    } else if (*p >= L'0' && *p <= L'9') {
      // Digits stop accumulating once width reaches 100000, so the int cannot overflow. Any digits
      // left over are read as the conversion letter and land in the unknown-conversion branch.
      width = 0;
      while (*p >= L'0' && *p <= L'9' && width < 100000) width = width * 10 + (*p++ - L'0');
    }
    int precision = -1;
    if (*p == L'.') {
      ++p;
      precision = 0;
      if (*p == L'*') {
        const FormatArg* a = take();
        // A negative * precision is kept and later acts as no precision, because every use below
        // tests precision >= 0.
        precision = a ? static_cast<int>(a->AsSigned()) : -1;
        ++p;
      } else {
        while (*p >= L'0' && *p <= L'9' && precision < 100000) precision = precision * 10 + (*p++ - L'0');
      }
    }
    // Length modifiers carry no information here: the argument knows its type.
    while (*p == L'h' || *p == L'l' || *p == L'L' || *p == L'q' || *p == L'j' || *p == L'z' || *p == L't' ||
           *p == L'w') {
      ++p;
    }
    // The I64 and I32 size prefixes are skipped as a unit, and so is a bare I, so none of them
    // becomes the conversion letter.
    if (p[0] == L'I' && ((p[1] == L'6' && p[2] == L'4') || (p[1] == L'3' && p[2] == L'2'))) {
      p += 3;
    } else if (*p == L'I') {
      ++p;
    }
    const wchar_t conv = *p;
    if (conv == 0) {  // a lone '%' at the end stays as written
      // start points at the '%', so everything from there to the end is copied and the loop ends.
      out.append(start);
      break;
    }
    ++p;
    // The caps keep the AppendNumber buffer at most 512 + 4096 + 4096 = 8704 wide characters.
    width = width > 4096 ? 4096 : width;
    precision = precision > 4096 ? 4096 : precision;
    const bool left = flags.find(L'-') != std::wstring::npos;
    switch (conv) {
      case L's':
      case L'S':
      case L'Z': {
        const FormatArg* a = take();
        std::wstring text = a ? a->AsText() : std::wstring();
        // Precision on %s cuts the text to that many wide characters before padding, e.g. %.2s of
        // L"hello" gives L"he".
        if (precision >= 0 && static_cast<size_t>(precision) < text.size()) text.resize(static_cast<size_t>(precision));
        AppendPadded(&out, text, width, left);
        break;
      }
      case L'c':
      case L'C': {
        const FormatArg* a = take();
        std::wstring text;
        if (a) {
          // A text argument to %c contributes its first character, and an empty text gives an
          // empty result.
          if (a->kind() == FormatArg::Kind::WideText || a->kind() == FormatArg::Kind::NarrowText) {
            text = a->AsText().substr(0, 1);
          } else {
            text.assign(1, static_cast<wchar_t>(a->AsSigned()));
          }
        }
        AppendPadded(&out, text, width, left);
        break;
      }
      case L'd':
      case L'i': {
        const FormatArg* a = take();
        if (!a) break;
        // A text argument to a numeric conversion is printed as text rather than parsed as a
        // number.
        if (a->kind() == FormatArg::Kind::WideText || a->kind() == FormatArg::Kind::NarrowText) {
          AppendPadded(&out, a->AsText(), width, left);
        } else {
          AppendNumber(&out, flags, width, precision, L"ll", L'd', static_cast<long long>(a->AsSigned()));
        }
        break;
      }
      case L'u':
      case L'x':
      case L'X':
      case L'o': {
        const FormatArg* a = take();
        if (!a) break;
        if (a->kind() == FormatArg::Kind::WideText || a->kind() == FormatArg::Kind::NarrowText) {
          AppendPadded(&out, a->AsText(), width, left);
          break;
        }
        std::uint64_t v = a->AsUnsigned();
        // A negative int printed with %x shows its 32-bit pattern, as the C library does.
        if (a->kind() == FormatArg::Kind::Signed && a->AsSigned() < 0 && a->AsSigned() >= INT32_MIN) {
          // e.g. -1 as Signed prints as ffffffff rather than sixteen f's; values below INT32_MIN
          // keep all 64 bits.
          v = static_cast<std::uint32_t>(a->AsSigned());
        }
        AppendNumber(&out, flags, width, precision, L"ll", conv, static_cast<unsigned long long>(v));
        break;
      }
      case L'f':
      case L'F':
      case L'e':
      case L'E':
      case L'g':
      case L'G':
      case L'a':
      case L'A': {
        const FormatArg* a = take();
        if (!a) break;
        if (a->kind() == FormatArg::Kind::WideText || a->kind() == FormatArg::Kind::NarrowText) {
          AppendPadded(&out, a->AsText(), width, left);
        } else {
          AppendNumber(&out, flags, width, precision, L"", conv, a->AsDouble());
        }
        break;
      }
      case L'p': {
        const FormatArg* a = take();
        if (!a) break;
        // Precision is dropped for %p. The value comes from AsUnsigned, so a text argument becomes
        // a null pointer.
        AppendNumber(&out, flags, width, -1, L"", L'p',
                     reinterpret_cast<void*>(static_cast<std::uintptr_t>(a->AsUnsigned())));
        break;
      }
      case L'n':  // never writes through an argument
        // The argument is still consumed so later conversions stay lined up with their arguments.
        take();
        break;
      default:  // unknown conversion: keep the text as written
        // Copies from the '%' through the unknown letter, flags and width included; no argument is
        // taken for the letter itself.
        out.append(start, p);
        break;
    }
  }
  return out;
}

std::wstring FormatArgs(const char* format, const FormatArg* args, std::size_t count) {
  if (format == nullptr) return std::wstring();
  const std::wstring wide = platform::Utf8ToWide(format);
  return FormatArgs(wide.c_str(), args, count);
}

}  // namespace System
