/*
 * Implements CDuiString over std::wstring with bounds-checked access and substring calls that
 * return empty or clamp instead of throwing, plus UTF-8 conversion through the platform layer.
 * Format and SmallFormat both go through FormatV. FormatV rewrites desktop-style %s and %c for
 * glibc and retries vswprintf in a growing buffer.
 */
#include "kit/core/DuiString.h"

#include <cstdarg>
#include <cwchar>
#include <cwctype>
#include <vector>

#include "platform/encoding.h"

namespace kit {

std::wstring Utf8ToWide(std::string_view utf8) { return platform::Utf8ToWide(utf8); }
std::string WideToUtf8(std::wstring_view wide) { return platform::WideToUtf8(wide); }

CDuiString::CDuiString(const wchar_t* text, int length) { Assign(text, length); }

CDuiString CDuiString::FromUtf8(std::string_view utf8) { return CDuiString(platform::Utf8ToWide(utf8)); }
std::string CDuiString::ToUtf8() const { return platform::WideToUtf8(m_s); }

wchar_t CDuiString::GetAt(int index) const {
  // Out-of-range reads give L'\0', and SetAt ignores out-of-range writes.
  return index >= 0 && index < GetLength() ? m_s[static_cast<size_t>(index)] : L'\0';
}

void CDuiString::SetAt(int index, wchar_t ch) {
  if (index >= 0 && index < GetLength()) m_s[static_cast<size_t>(index)] = ch;
}

void CDuiString::Assign(const wchar_t* text, int length) {
  if (!text) {
    m_s.clear();
    return;
  }
  // A negative length takes the whole C string; otherwise the copy also stops at an embedded null,
  // so (L"ab", 5) stores "ab".
  if (length < 0) m_s = text;
  else m_s.assign(text, wcsnlen(text, static_cast<size_t>(length)));
}

int CDuiString::Compare(const wchar_t* text) const { return wcscmp(m_s.c_str(), text ? text : L""); }
int CDuiString::CompareNoCase(const wchar_t* text) const { return wcscasecmp(m_s.c_str(), text ? text : L""); }

CDuiString& CDuiString::MakeUpper() {
  for (auto& ch : m_s) ch = static_cast<wchar_t>(towupper(static_cast<wint_t>(ch)));
  return *this;
}
CDuiString& CDuiString::MakeLower() {
  for (auto& ch : m_s) ch = static_cast<wchar_t>(towlower(static_cast<wint_t>(ch)));
  return *this;
}
CDuiString& CDuiString::TrimLeft() {
  size_t i = 0;
  while (i < m_s.size() && iswspace(static_cast<wint_t>(m_s[i]))) ++i;
  m_s.erase(0, i);
  return *this;
}
CDuiString& CDuiString::TrimRight() {
  while (!m_s.empty() && iswspace(static_cast<wint_t>(m_s.back()))) m_s.pop_back();
  return *this;
}

CDuiString CDuiString::Left(int length) const {
  if (length < 0) length = 0;
  return CDuiString(m_s.substr(0, static_cast<size_t>(length)));
}
CDuiString CDuiString::Mid(int pos, int length) const {
  if (pos < 0) pos = 0;
  // A start past the end gives an empty string, and a negative length takes the rest of the
  // string.
  if (pos >= GetLength()) return CDuiString();
  if (length < 0) return CDuiString(m_s.substr(static_cast<size_t>(pos)));
  return CDuiString(m_s.substr(static_cast<size_t>(pos), static_cast<size_t>(length)));
}
CDuiString CDuiString::Right(int length) const {
  if (length <= 0) return CDuiString();
  if (length >= GetLength()) return *this;
  return CDuiString(m_s.substr(m_s.size() - static_cast<size_t>(length)));
}

int CDuiString::Find(wchar_t ch, int start) const {
  // start may equal the length, which finds nothing rather than failing.
  if (start < 0 || start > GetLength()) return -1;
  size_t at = m_s.find(ch, static_cast<size_t>(start));
  return at == std::wstring::npos ? -1 : static_cast<int>(at);
}
int CDuiString::Find(const wchar_t* text, int start) const {
  if (!text || start < 0 || start > GetLength()) return -1;
  size_t at = m_s.find(text, static_cast<size_t>(start));
  return at == std::wstring::npos ? -1 : static_cast<int>(at);
}
int CDuiString::ReverseFind(wchar_t ch) const {
  size_t at = m_s.rfind(ch);
  return at == std::wstring::npos ? -1 : static_cast<int>(at);
}

int CDuiString::Replace(const wchar_t* from, const wchar_t* to) {
  if (!from || !*from) return 0;
  std::wstring f(from), t(to ? to : L"");
  int count = 0;
  // The search resumes after the inserted text, so a replacement that contains the pattern is not
  // rescanned. Replacing "a" with "aa" in "aa" gives "aaaa" and returns 2.
  for (size_t at = m_s.find(f); at != std::wstring::npos; at = m_s.find(f, at + t.size())) {
    m_s.replace(at, f.size(), t);
    ++count;
  }
  return count;
}

namespace {
// Rewrites a desktop-style wide format for glibc: %s/%c take wide
// arguments, %hs/%hc narrow ones.
std::wstring TranslateFormat(const wchar_t* format) {
  // For example, L"%-5s %hs %d" becomes L"%-5ls %s %d". %% is copied whole so its second percent
  // does not start a specifier, and an existing %ls is left as it is.
  std::wstring out;
  for (const wchar_t* p = format; *p; ++p) {
    out += *p;
    if (*p != L'%') continue;
    if (p[1] == L'%') {
      out += *++p;
      continue;
    }
    // Copy flags, width, precision.
    while (p[1] && wcschr(L"-+ #0123456789.*", p[1])) out += *++p;
    if (p[1] == L'h' && (p[2] == L's' || p[2] == L'c')) {
      ++p;
      out += *++p;
      continue;
    }
    if (p[1] == L's' || p[1] == L'c') out += L'l';
  }
  return out;
}

int FormatV(std::wstring& target, const wchar_t* format, va_list args) {
  if (!format) {
    target.clear();
    return 0;
  }
  std::wstring fmt = TranslateFormat(format);
  // vswprintf returns -1 rather than the needed size when the buffer is too small. So the buffer
  // grows fourfold from 256 to 1048576 characters, and the call gives up once that size fails.
  std::vector<wchar_t> buffer(256);
  for (;;) {
    va_list copy;
    // Each attempt works on a copy, because vswprintf consumes the va_list.
    va_copy(copy, args);
    int n = vswprintf(buffer.data(), buffer.size(), fmt.c_str(), copy);
    va_end(copy);
    if (n >= 0) {
      target.assign(buffer.data(), static_cast<size_t>(n));
      return n;
    }
    if (buffer.size() >= (1u << 20)) {
      target.clear();
      return -1;
    }  // a broken format, not a long text
    buffer.resize(buffer.size() * 4);
  }
}
}  // namespace

int CDuiString::Format(const wchar_t* format, ...) {
  va_list args;
  va_start(args, format);
  int n = FormatV(m_s, format, args);
  va_end(args);
  return n;
}

int CDuiString::SmallFormat(const wchar_t* format, ...) {
  va_list args;
  va_start(args, format);
  int n = FormatV(m_s, format, args);
  va_end(args);
  return n;
}

}  // namespace kit
