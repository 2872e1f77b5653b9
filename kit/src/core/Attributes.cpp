/*
 * Parses attribute strings from layouts into rectangles, sizes, colours, booleans, integers and
 * lists of names with quoted values. Null or malformed input turns into zeros, fallbacks or a
 * partial result instead of failing.
 */
#include "kit/core/Attributes.h"

#include <cwchar>
#include <cwctype>

namespace kit {
namespace {
// Reads the next base-10 number after any whitespace and commas, then advances p past it. For
// example, L"a,7" yields 0 and then 7, because the letter is skipped on its own.
long NextNumber(const wchar_t*& p) {
  while (*p && (iswspace(static_cast<wint_t>(*p)) || *p == L',')) ++p;
  wchar_t* end = nullptr;
  long v = wcstol(p, &end, 10);
  if (end == p) {  // skip one unusable character so a bad value cannot stall us
    if (*p) ++p;
    return 0;
  }
  p = end;
  return v;
}
}  // namespace

RECT ParseRect(const wchar_t* value) {
  RECT rc{0, 0, 0, 0};
  if (!value) return rc;
  const wchar_t* p = value;
  rc.left = NextNumber(p);
  rc.top = NextNumber(p);
  rc.right = NextNumber(p);
  rc.bottom = NextNumber(p);
  return rc;
}

SIZE ParseSize(const wchar_t* value) {
  SIZE sz{0, 0};
  if (!value) return sz;
  const wchar_t* p = value;
  sz.cx = NextNumber(p);
  sz.cy = NextNumber(p);
  return sz;
}

DWORD ParseColor(const wchar_t* value) {
  if (!value) return 0;
  while (iswspace(static_cast<wint_t>(*value))) ++value;
  // Hex is chosen by a # or 0x prefix, otherwise decimal. With exactly six hex digits the top byte
  // is filled, so #102030 becomes 0xFF102030, while eight digits keep their own alpha.
  int base = 10;
  if (*value == L'#') {
    ++value;
    base = 16;
  } else if (value[0] == L'0' && (value[1] == L'x' || value[1] == L'X')) {
    value += 2;
    base = 16;
  }
  wchar_t* end = nullptr;
  unsigned long v = wcstoul(value, &end, base);
  if (base == 16 && end - value == 6) v |= 0xFF000000ul;  // #RRGGBB is opaque
  return static_cast<DWORD>(v);
}

bool ParseBool(const wchar_t* value) { return value && (wcscasecmp(value, L"true") == 0 || wcscmp(value, L"1") == 0); }

int ParseInt(const wchar_t* value, int fallback) {
  if (!value) return fallback;
  wchar_t* end = nullptr;
  long v = wcstol(value, &end, 10);
  // Trailing text is ignored, so "12px" gives 12; only a string with no leading number gets the
  // fallback.
  return end == value ? fallback : static_cast<int>(v);
}

std::vector<std::pair<std::wstring, std::wstring>> ParseAttributeList(const wchar_t* list) {
  std::vector<std::pair<std::wstring, std::wstring>> out;
  if (!list) return out;
  const wchar_t* p = list;
  // Reads name='v' or name="v" pairs and stops at the first malformed one. For example, a='1' b="x
  // y" c=3 gives two pairs and drops c, and an unterminated quote drops its pair.
  for (;;) {
    while (*p && iswspace(static_cast<wint_t>(*p))) ++p;
    if (!*p) break;
    const wchar_t* nameStart = p;
    while (*p && *p != L'=' && !iswspace(static_cast<wint_t>(*p))) ++p;
    std::wstring name(nameStart, p);
    while (*p && iswspace(static_cast<wint_t>(*p))) ++p;
    if (*p != L'=') break;  // malformed: keep what we have
    ++p;
    while (*p && iswspace(static_cast<wint_t>(*p))) ++p;
    wchar_t quote = *p;
    if (quote != L'"' && quote != L'\'') break;
    ++p;
    const wchar_t* valueStart = p;
    while (*p && *p != quote) ++p;
    if (!*p) break;
    out.emplace_back(name, std::wstring(valueStart, p));
    ++p;
  }
  return out;
}

}  // namespace kit
