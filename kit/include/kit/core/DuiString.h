// CDuiString: the kit's text class over wchar_t. It wraps std::wstring, so
// handing texts to and from code that speaks std::wstring costs one move or copy.
#pragma once
#include <string>
#include <string_view>

#include "kit/core/UIDefine.h"

namespace kit {

class CDuiString {
 public:
  CDuiString() = default;
  CDuiString(const wchar_t* text) : m_s(text ? text : L"") {}
  CDuiString(const wchar_t* text, int length);
  CDuiString(wchar_t ch) : m_s(1, ch) {}
  CDuiString(std::wstring text) : m_s(std::move(text)) {}
  CDuiString(std::wstring_view text) : m_s(text) {}

  static CDuiString FromUtf8(std::string_view utf8);
  std::string ToUtf8() const;
  const std::wstring& str() const { return m_s; }
  std::wstring& str() { return m_s; }
  operator std::wstring_view() const { return m_s; }

  int GetLength() const { return static_cast<int>(m_s.size()); }
  bool IsEmpty() const { return m_s.empty(); }
  void Empty() { m_s.clear(); }
  const wchar_t* GetData() const { return m_s.c_str(); }
  operator const wchar_t*() const { return m_s.c_str(); }
  wchar_t GetAt(int index) const;
  wchar_t operator[](int index) const { return GetAt(index); }
  void SetAt(int index, wchar_t ch);

  void Append(const wchar_t* text) { m_s += text ? text : L""; }
  void Assign(const wchar_t* text, int length = -1);

  CDuiString& operator=(const wchar_t* text) {
    m_s = text ? text : L"";
    return *this;
  }
  CDuiString& operator=(const std::wstring& text) {
    m_s = text;
    return *this;
  }
  CDuiString& operator=(wchar_t ch) {
    m_s.assign(1, ch);
    return *this;
  }
  CDuiString& operator+=(const CDuiString& text) {
    m_s += text.m_s;
    return *this;
  }
  CDuiString& operator+=(const wchar_t* text) {
    Append(text);
    return *this;
  }
  CDuiString& operator+=(wchar_t ch) {
    m_s += ch;
    return *this;
  }

  friend CDuiString operator+(const CDuiString& a, const CDuiString& b) { return CDuiString(a.m_s + b.m_s); }
  friend CDuiString operator+(const CDuiString& a, const wchar_t* b) { return CDuiString(a.m_s + (b ? b : L"")); }
  friend CDuiString operator+(const wchar_t* a, const CDuiString& b) { return CDuiString((a ? a : L"") + b.m_s); }

  bool operator==(const CDuiString& other) const { return m_s == other.m_s; }
  bool operator!=(const CDuiString& other) const { return m_s != other.m_s; }
  bool operator==(const wchar_t* other) const { return m_s == (other ? other : L""); }
  bool operator!=(const wchar_t* other) const { return !(*this == other); }
  bool operator<(const CDuiString& other) const { return m_s < other.m_s; }

  int Compare(const wchar_t* text) const;
  int CompareNoCase(const wchar_t* text) const;

  CDuiString& MakeUpper();
  CDuiString& MakeLower();
  CDuiString& TrimLeft();
  CDuiString& TrimRight();
  CDuiString& Trim() { return TrimRight().TrimLeft(); }

  CDuiString Left(int length) const;
  CDuiString Mid(int pos, int length = -1) const;
  CDuiString Right(int length) const;

  // Positions are 0-based; -1 when not found.
  int Find(wchar_t ch, int start = 0) const;
  int Find(const wchar_t* text, int start = 0) const;
  int ReverseFind(wchar_t ch) const;
  // Returns the number of replacements.
  int Replace(const wchar_t* from, const wchar_t* to);

  // printf-style. As on the desktop these windows come from, %s and %c take
  // wide arguments in a wide format; %hs takes a narrow (UTF-8) text.
  int Format(const wchar_t* format, ...);
  int SmallFormat(const wchar_t* format, ...);

 private:
  std::wstring m_s;
};

// Free helpers for the same conversions, for code that holds std::wstring.
std::wstring Utf8ToWide(std::string_view utf8);
std::string WideToUtf8(std::wstring_view wide);

}  // namespace kit

namespace std {
template <>
struct hash<kit::CDuiString> {
  size_t operator()(const kit::CDuiString& s) const { return hash<wstring>()(s.str()); }
};
}  // namespace std
