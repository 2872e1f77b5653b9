/*
 * Static wide-string helpers for trimming, case mapping, comparing, searching, replacing,
 * splitting and joining, plus UTF-8 conversion for the String value. Case-insensitive paths fold
 * one wchar_t at a time through towlower, so they depend on the current C locale's wide-character
 * tables and do no multi-unit case mapping. The searches share MatchAt, and Replace is built on
 * IndexOf.
 */
#include "framework/string.h"

#include <cwctype>

#include "platform/encoding.h"

namespace System {

const wchar_t* const String::kWhiteSpace = L" \t\n\v\f\r";

namespace {

wchar_t Fold(wchar_t c) { return static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c))); }

bool SameChar(wchar_t a, wchar_t b, bool ignoreCase) { return ignoreCase ? Fold(a) == Fold(b) : a == b; }

bool MatchAt(std::wstring_view text, std::size_t pos, std::wstring_view what, bool ignoreCase) {
  // The bounds check comes first so text[pos + i] never reads past the end; e.g. with text length
  // 3 and what length 2, pos 2 fails here.
  if (pos + what.size() > text.size()) return false;
  for (std::size_t i = 0; i < what.size(); ++i) {
    if (!SameChar(text[pos + i], what[i], ignoreCase)) return false;
  }
  return true;
}

}  // namespace

String String::FromUtf8(std::string_view utf8) { return String(platform::Utf8ToWide(utf8)); }

std::string String::ToUtf8() const { return platform::WideToUtf8(value_); }

// Uses iswspace rather than kWhiteSpace; empty text counts as white space and returns true.
bool String::IsEmptyOrWhiteSpace(std::wstring_view text) {
  for (wchar_t c : text) {
    if (!std::iswspace(static_cast<wint_t>(c))) return false;
  }
  return true;
}

std::wstring String::TrimStart(std::wstring_view text, std::wstring_view chars) {
  // If every character is in chars, or text is empty, the result is empty; e.g. L"  ab" with L" "
  // gives L"ab".
  const std::size_t first = text.find_first_not_of(chars);
  return first == npos ? std::wstring() : std::wstring(text.substr(first));
}

std::wstring String::TrimEnd(std::wstring_view text, std::wstring_view chars) {
  const std::size_t last = text.find_last_not_of(chars);
  return last == npos ? std::wstring() : std::wstring(text.substr(0, last + 1));
}

std::wstring String::Trim(std::wstring_view text, std::wstring_view chars) {
  // Trimming the start first gives TrimEnd a shorter string, and text made only of chars is
  // already empty after the first step.
  return TrimEnd(TrimStart(text, chars), chars);
}

std::wstring String::ToLower(std::wstring_view text) {
  std::wstring out(text);
  for (wchar_t& c : out) c = Fold(c);
  return out;
}

std::wstring String::ToUpper(std::wstring_view text) {
  std::wstring out(text);
  for (wchar_t& c : out) c = static_cast<wchar_t>(std::towupper(static_cast<wint_t>(c)));
  return out;
}

// Compares folded code units rather than using locale collation; when one string is a prefix of
// the other, the shorter sorts first, e.g. L"ab" against L"abc" gives -1.
int String::Compare(std::wstring_view a, std::wstring_view b, bool ignoreCase) {
  const std::size_t n = a.size() < b.size() ? a.size() : b.size();
  for (std::size_t i = 0; i < n; ++i) {
    const wchar_t x = ignoreCase ? Fold(a[i]) : a[i];
    const wchar_t y = ignoreCase ? Fold(b[i]) : b[i];
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

bool String::StartsWith(std::wstring_view text, std::wstring_view prefix, bool ignoreCase) {
  return MatchAt(text, 0, prefix, ignoreCase);
}

bool String::EndsWith(std::wstring_view text, std::wstring_view suffix, bool ignoreCase) {
  // The size check guards the unsigned subtraction, which would wrap for a suffix longer than
  // text.
  return suffix.size() <= text.size() && MatchAt(text, text.size() - suffix.size(), suffix, ignoreCase);
}

std::size_t String::IndexOf(std::wstring_view text, std::wstring_view what, std::size_t start, bool ignoreCase) {
  // start may equal text.size(), so an empty what is found at start, including at the very end.
  if (start > text.size()) return npos;
  for (std::size_t pos = start; pos + what.size() <= text.size(); ++pos) {
    if (MatchAt(text, pos, what, ignoreCase)) return pos;
  }
  return npos;
}

std::size_t String::LastIndexOf(std::wstring_view text, std::wstring_view what, bool ignoreCase) {
  if (what.size() > text.size()) return npos;
  // pos starts one past the last candidate and the post-decrement tests before use, so positions
  // run down to 0 without unsigned wrap; e.g. text length 5 and what length 2 tries 3, 2, 1, 0.
  for (std::size_t pos = text.size() - what.size() + 1; pos-- > 0;) {
    if (MatchAt(text, pos, what, ignoreCase)) return pos;
  }
  return npos;
}

std::wstring String::Replace(std::wstring_view text, std::wstring_view from, std::wstring_view to, bool ignoreCase) {
  // An empty from would match at every position without advancing, so the text comes back
  // unchanged.
  if (from.empty()) return std::wstring(text);
  std::wstring out;
  std::size_t pos = 0;
  for (;;) {
    const std::size_t hit = IndexOf(text, from, pos, ignoreCase);
    if (hit == npos) break;
    out.append(text.substr(pos, hit - pos)).append(to);
    // Searching resumes after the matched span, so matches never overlap; e.g. L"aa" to L"b" in
    // L"aaa" gives L"ba".
    pos = hit + from.size();
  }
  out.append(text.substr(pos));
  return out;
}

std::vector<std::wstring> String::Split(std::wstring_view text, std::wstring_view separators, bool removeEmpty) {
  std::vector<std::wstring> parts;
  std::size_t start = 0;
  for (;;) {
    // Each character in separators splits on its own. Adjacent separators yield empty parts unless
    // removeEmpty is set, and empty text gives one empty part; e.g. L"a,,b" with L"," gives a,
    // empty, b.
    const std::size_t hit = text.find_first_of(separators, start);
    const std::wstring_view part = text.substr(start, hit == npos ? npos : hit - start);
    if (!removeEmpty || !part.empty()) parts.emplace_back(part);
    if (hit == npos) break;
    start = hit + 1;
  }
  return parts;
}

std::wstring String::Join(std::wstring_view separator, const std::vector<std::wstring>& parts) {
  std::wstring out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    // The separator goes only between parts, so an empty vector gives an empty string.
    if (i) out.append(separator);
    out.append(parts[i]);
  }
  return out;
}

}  // namespace System
