/*
 * Checks the conversions among UTF-8, UTF-16 and wide strings: exact round trips for valid text,
 * U+FFFD for malformed input, and bounded copies into fixed char16_t buffers. Each valid text is
 * pushed through every pair of forms and must come back unchanged, including one with an embedded
 * NUL, so the converters must go by lengths rather than terminators.
 */
#include <gtest/gtest.h>

#include "platform/encoding.h"

namespace {

TEST(Encoding, RoundTripsThroughEveryForm) {
  // The two-argument std::string keeps the NUL and the bytes after it, where constructing from the
  // bare literal would stop at the NUL.
  const std::string texts[] = {
      "", "ascii", "壁纸设置", "mixed 中文 and ß é", "non-BMP 😀 𠀀 𝄞", std::string("nul\0inside", 10),
  };
  for (const auto& utf8 : texts) {
    std::u16string u16 = platform::Utf8ToUtf16(utf8);
    EXPECT_EQ(platform::Utf16ToUtf8(u16), utf8);
    std::wstring w = platform::Utf8ToWide(utf8);
    EXPECT_EQ(platform::WideToUtf8(w), utf8);
    EXPECT_EQ(platform::WideToUtf16(w), u16);
    EXPECT_EQ(platform::Utf16ToWide(u16), w);
  }
  // U+1F600 is one UTF-32 unit and a surrogate pair in UTF-16.
  EXPECT_EQ(platform::Utf8ToUtf16("😀"), std::u16string(u"\xD83D\xDE00"));
  EXPECT_EQ(platform::Utf8ToWide("😀").size(), 1u);
}

struct BrokenCase {
  const char* name;
  std::string input;
  std::u16string expected;
};

TEST(Encoding, InvalidUtf8BecomesReplacementCharacters) {
  const BrokenCase cases[] = {
      {"lone continuation", "a\x80z", u"a\uFFFDz"},        {"truncated at end", "ab\xE4\xB8", u"ab\uFFFD"},
      {"truncated in middle", "\xE4\xB8z", u"\uFFFDz"},    {"overlong slash", "\xC0\xAF", u"\uFFFD\uFFFD"},
      {"overlong three bytes", "\xE0\x80\xAF", u"\uFFFD"}, {"encoded surrogate", "\xED\xA0\x80", u"\uFFFD"},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD"},  {"invalid lead bytes", "\xFF\xFE", u"\uFFFD\uFFFD"},
      {"latin-1 text", "caf\xE9!", u"caf\uFFFD!"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(platform::Utf8ToUtf16(c.input), c.expected) << c.name;
    // Converting back to UTF-8 must agree with the expected text converted the same way, so each
    // replacement character comes out as the same UTF-8 bytes.
    EXPECT_EQ(platform::Utf16ToUtf8(platform::Utf8ToUtf16(c.input)), platform::Utf16ToUtf8(c.expected)) << c.name;
  }
}

TEST(Encoding, UnpairedSurrogatesBecomeReplacementCharacters) {
  EXPECT_EQ(platform::Utf16ToUtf8(std::u16string(u"a\xD800z")), "a\xEF\xBF\xBDz");
  EXPECT_EQ(platform::Utf16ToUtf8(std::u16string(u"\xDC00")), "\xEF\xBF\xBD");
  EXPECT_EQ(platform::Utf16ToUtf8(std::u16string(1, char16_t(0xD83D))), "\xEF\xBF\xBD");
  EXPECT_EQ(platform::WideToUtf8(std::wstring(1, wchar_t(0x110000))), "\xEF\xBF\xBD");
  EXPECT_EQ(platform::WideToUtf16(std::wstring(1, wchar_t(0xD800))), std::u16string(u"\uFFFD"));
}

TEST(Encoding, FixedBuffersTruncateAndTerminate) {
  char16_t buf[6];
  // Capacity 6 leaves room for five units plus the terminator, so "hello world" is cut to "hello"
  // and 5 is returned.
  EXPECT_EQ(platform::CopyToFixed(buf, 6, u"hello world"), 5u);
  EXPECT_EQ(std::u16string(buf), u"hello");
  EXPECT_EQ(platform::FixedLength(buf, 6), 5u);
  // A surrogate pair is not cut in half.
  EXPECT_EQ(platform::CopyToFixed(buf, 6, u"abcd\xD83D\xDE00"), 4u);
  EXPECT_EQ(buf[4], 0);
  // With capacity 1 only the terminator fits, so nothing is copied and 0 is returned.
  EXPECT_EQ(platform::CopyToFixed(buf, 1, u"abc"), 0u);
  EXPECT_EQ(buf[0], 0);
  char16_t full[3] = {u'a', u'b', u'c'};  // no terminator within capacity
  EXPECT_EQ(platform::FixedLength(full, 3), 3u);
}

}  // namespace
