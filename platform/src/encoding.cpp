// UTF-8 / UTF-16 / UTF-32 conversions. Broken input (invalid UTF-8 bytes,
// unpaired surrogates, values beyond U+10FFFF) becomes U+FFFD; nothing throws.
#include "platform/encoding.h"

#include <algorithm>

namespace platform {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool IsSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDFFF; }

// Decodes one code point at text[*pos], advancing *pos. Every invalid
// sequence yields one U+FFFD and consumes at least one byte.
char32_t DecodeUtf8(std::string_view text, size_t* pos) {
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  size_t n = text.size();
  size_t i = *pos;
  // The caller must keep *pos below text.size(); the first byte is read without a bound check.
  unsigned char b0 = s[i];
  if (b0 < 0x80) {
    *pos = i + 1;
    return b0;
  }
  int extra;
  char32_t cp;
  char32_t minimum;
  // C0 and C1 are excluded because they only start overlong two-byte forms, and F5 to FF would
  // start values above U+10FFFF.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    extra = 1;
    cp = b0 & 0x1F;
    minimum = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    extra = 2;
    cp = b0 & 0x0F;
    minimum = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    extra = 3;
    cp = b0 & 0x07;
    minimum = 0x10000;
  } else {
    *pos = i + 1;
    return kReplacement;
  }
  size_t j = i + 1;
  for (int k = 0; k < extra; ++k, ++j) {
    if (j >= n || (s[j] & 0xC0) != 0x80) {
      *pos = j;  // resynchronise at the first byte that does not continue
      return kReplacement;
    }
    cp = (cp << 6) | (s[j] & 0x3F);
  }
  *pos = j;
  // Overlong forms, surrogates and out-of-range values are caught only after all bytes are read.
  // E0 80 80 decodes to 0, below the 0x800 minimum, and becomes one U+FFFD covering three bytes.
  if (cp < minimum || cp > 0x10FFFF || IsSurrogate(cp)) return kReplacement;
  return cp;
}

void AppendUtf8(std::string* out, char32_t cp) {
  if (cp > 0x10FFFF || IsSurrogate(cp)) cp = kReplacement;
  if (cp < 0x80) {
    out->push_back(char(cp));
  } else if (cp < 0x800) {
    out->push_back(char(0xC0 | (cp >> 6)));
    out->push_back(char(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out->push_back(char(0xE0 | (cp >> 12)));
    out->push_back(char(0x80 | ((cp >> 6) & 0x3F)));
    out->push_back(char(0x80 | (cp & 0x3F)));
  } else {
    out->push_back(char(0xF0 | (cp >> 18)));
    out->push_back(char(0x80 | ((cp >> 12) & 0x3F)));
    out->push_back(char(0x80 | ((cp >> 6) & 0x3F)));
    out->push_back(char(0x80 | (cp & 0x3F)));
  }
}

void AppendUtf16(std::u16string* out, char32_t cp) {
  if (cp > 0x10FFFF || IsSurrogate(cp)) cp = kReplacement;
  if (cp < 0x10000) {
    out->push_back(char16_t(cp));
  } else {
    // Example: U+1F600 minus 0x10000 is 0xF600. Its top ten bits, 0x3D, give D83D, and its low ten
    // bits, 0x200, give DE00.
    cp -= 0x10000;
    out->push_back(char16_t(0xD800 + (cp >> 10)));
    out->push_back(char16_t(0xDC00 + (cp & 0x3FF)));
  }
}

char32_t DecodeUtf16(std::u16string_view text, size_t* pos) {
  char16_t u = text[*pos];
  ++*pos;
  if (u >= 0xD800 && u <= 0xDBFF) {
    if (*pos < text.size() && text[*pos] >= 0xDC00 && text[*pos] <= 0xDFFF) {
      char32_t cp = 0x10000 + ((char32_t(u) - 0xD800) << 10) + (char32_t(text[*pos]) - 0xDC00);
      ++*pos;
      return cp;
    }
    // An unpaired high surrogate consumes only itself, and the next unit is decoded on its own.
    return kReplacement;
  }
  if (u >= 0xDC00 && u <= 0xDFFF) return kReplacement;
  return u;
}

}  // namespace

std::u16string Utf8ToUtf16(std::string_view utf8) {
  std::u16string out;
  out.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size();) AppendUtf16(&out, DecodeUtf8(utf8, &i));
  return out;
}

std::string Utf16ToUtf8(std::u16string_view utf16) {
  std::string out;
  // A lone unit yields at most 3 bytes and a pair yields 4, so 3 bytes per unit is an upper bound.
  out.reserve(utf16.size() * 3);
  for (size_t i = 0; i < utf16.size();) AppendUtf8(&out, DecodeUtf16(utf16, &i));
  return out;
}

std::wstring Utf8ToWide(std::string_view utf8) {
  std::wstring out;
  out.reserve(utf8.size());
  // Each decoded code point becomes one wchar_t element; with Linux's 32-bit wchar_t, no pair
  // splitting is needed.
  for (size_t i = 0; i < utf8.size();) out.push_back(wchar_t(DecodeUtf8(utf8, &i)));
  return out;
}

std::string WideToUtf8(std::wstring_view wide) {
  std::string out;
  out.reserve(wide.size() * 3);
  for (wchar_t w : wide) AppendUtf8(&out, char32_t(w));
  return out;
}

std::u16string WideToUtf16(std::wstring_view wide) {
  std::u16string out;
  out.reserve(wide.size());
  for (wchar_t w : wide) AppendUtf16(&out, char32_t(w));
  return out;
}

std::wstring Utf16ToWide(std::u16string_view utf16) {
  std::wstring out;
  out.reserve(utf16.size());
  for (size_t i = 0; i < utf16.size();) out.push_back(wchar_t(DecodeUtf16(utf16, &i)));
  return out;
}

size_t CopyToFixed(char16_t* dest, size_t capacity, std::u16string_view text) {
  if (!dest || capacity == 0) return 0;
  // One slot is kept for the terminator: capacity 4 copies at most 3 units.
  size_t n = std::min(text.size(), capacity - 1);
  // Do not cut a surrogate pair in half.
  if (n > 0 && n < text.size() && text[n - 1] >= 0xD800 && text[n - 1] <= 0xDBFF) --n;
  std::copy(text.begin(), text.begin() + n, dest);
  dest[n] = 0;
  return n;
}

size_t FixedLength(const char16_t* text, size_t capacity) {
  if (!text) return 0;
  size_t n = 0;
  while (n < capacity && text[n] != 0) ++n;
  return n;
}

}  // namespace platform
