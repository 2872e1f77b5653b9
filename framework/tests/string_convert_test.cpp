/*
 * Tests the framework's string helpers, numeric and encoding conversion, the string builder and
 * the environment wrapper against fixed inputs. The number cases sit in one function so they can
 * run twice: once under the default locale and once while a locale with a decimal comma is active.
 * Running them twice shows that parsing does not follow the process locale. The environment test
 * sets, reads and clears one process variable and checks the code and message each call leaves in
 * an IError.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "comma_locale.h"
#include "framework/core/convert.h"
#include "framework/core/environment.h"
#include "framework/pattern/ierror.h"
#include "framework/string.h"
#include "framework/text/stringbuilder.h"
#include "platform/encoding.h"
#include "platform/folders.h"
#include "platform/sysinfo.h"

using System::Convert;
using System::Environment;
using System::String;

namespace {

TEST(String, TrimSearchReplaceSplit) {
  // The command-line trim set of the programs: quote, blanks, control characters.
  const std::wstring trimSet = L"\" \t\v\r\n\f\a\b";
  // Only characters in the given set are stripped, and only from the ends, so the quotes inside
  // the JSON stay.
  EXPECT_EQ(String::Trim(L"\"\t {\"action\":\"install\"} \r\n\"", trimSet), L"{\"action\":\"install\"}");
  EXPECT_EQ(String::Trim(L"   "), L"");
  EXPECT_EQ(String::TrimStart(L"  a "), L"a ");
  EXPECT_EQ(String::TrimEnd(L"  a "), L"  a");
  EXPECT_TRUE(String::IsEmptyOrWhiteSpace(L" \t\n"));
  // A null pointer counts as empty instead of failing.
  EXPECT_TRUE(String::IsEmptyOrWhiteSpace(static_cast<const wchar_t*>(nullptr)));
  EXPECT_FALSE(String::IsEmptyOrWhiteSpace(L" x "));

  // With the ignore-case flag the mixed-case needle still matches at index 0.
  EXPECT_EQ(String::IndexOf(L"/OPT/Lumora/upgrade -d", L"/opt/lumora/UPGRADE", 0, true), 0u);
  // The search starts at index 3, so the "c" at index 2 is skipped and the one at index 5 is
  // found.
  EXPECT_EQ(String::IndexOf(L"abcabc", L"c", 3), 5u);
  EXPECT_EQ(String::IndexOf(L"abc", L"x"), String::npos);
  // A start index past the end gives npos instead of failing.
  EXPECT_EQ(String::IndexOf(L"abc", L"a", 10), String::npos);
  EXPECT_EQ(String::LastIndexOf(L"a,b,c", L","), 3u);
  EXPECT_TRUE(String::Equals(L"InstallKey", L"installkey", true));
  EXPECT_FALSE(String::Equals(L"InstallKey", L"installkey"));
  EXPECT_LT(String::Compare(L"a", L"ab"), 0);
  EXPECT_TRUE(String::StartsWith(L"-dlevel:3", L"-DLEVEL", true));
  EXPECT_TRUE(String::EndsWith(L"file.XML", L".xml", true));
  // Replacement text is not searched again, so each "-" becomes "+-" exactly once: a+-b+-c.
  EXPECT_EQ(String::Replace(L"a-b-c", L"-", L"+-"), L"a+-b+-c");
  EXPECT_EQ(String::Replace(L"AbAB", L"ab", L"x", true), L"xx");
  // An empty search string leaves the text unchanged.
  EXPECT_EQ(String::Replace(L"abc", L"", L"x"), L"abc");
  EXPECT_EQ(String::ToLower(L"HKLM"), L"hklm");
  EXPECT_EQ(String::ToUpper(L"hkcu"), L"HKCU");

  // Without the skip flag, empty fields are kept, including the one after the trailing comma, so
  // four parts come back.
  const std::vector<std::wstring> parts = String::Split(L"-dautoUpgradMode:1,,-dskipVerCheck:1,", L",");
  EXPECT_EQ(parts, (std::vector<std::wstring>{L"-dautoUpgradMode:1", L"", L"-dskipVerCheck:1", L""}));
  // With the skip flag every empty field is dropped.
  EXPECT_EQ(String::Split(L",a,,b,", L",", true), (std::vector<std::wstring>{L"a", L"b"}));
  EXPECT_EQ(String::Join(L"|", {L"a", L"b"}), L"a|b");

  // Non-ASCII UTF-8 goes into the wide form and back; Trim on the String object returns a String
  // whose str() and ToUtf8() both hold the trimmed text.
  const String s = String::FromUtf8("  升级程序 ");
  EXPECT_EQ(s.Trim().str(), L"升级程序");
  EXPECT_EQ(s.Trim().ToUtf8(), "升级程序");
  // A narrow %s argument is accepted inside a wide format string.
  EXPECT_EQ(String::Format(L"%s=%d", "a", 1), L"a=1");
}

// Shared cases for the numeric converters; each is parsed with a fallback of -7, so any rejected
// text shows up as that value.
void ExpectNumbersFromText() {
  struct Case {
    std::wstring text;
    int value;  // with default -7
  } cases[] = {
      {L"42", 42},
      {L" -3 ", -3},
      {L"+8", 8},
      {L"", -7},
      {L"12abc", -7},
      {L"abc", -7},
      {L"2147483647", 2147483647},
      {L"2147483648", -7},
      {L"-2147483648", -2147483647 - 1},
      {L"99999999999999999999", -7},
  };
  // Blanks around the number and a leading sign are accepted; empty text, trailing junk and
  // anything outside the int32 range give the fallback. INT_MIN is written as -2147483647 - 1
  // because 2147483648 does not fit in an int literal. The streamed size labels a failing case.
  for (const Case& c : cases) EXPECT_EQ(Convert::ToInt32(c.text, -7), c.value) << c.text.size();
  EXPECT_EQ(Convert::ToUInt32(L"4294967295"), 4294967295u);
  // A negative number passed to the unsigned converter gives the fallback 5.
  EXPECT_EQ(Convert::ToUInt32(L"-1", 5), 5u);
  EXPECT_EQ(Convert::ToInt64(L"9000000000"), 9000000000LL);
  EXPECT_DOUBLE_EQ(Convert::ToDouble(L" 2.5 "), 2.5);
  EXPECT_DOUBLE_EQ(Convert::ToDouble(L"x", 1.5), 1.5);
  EXPECT_TRUE(Convert::ToBoolean(L"TRUE"));
  EXPECT_TRUE(Convert::ToBoolean(L"1"));
  EXPECT_FALSE(Convert::ToBoolean(L"false", true));
  // Unrecognised text returns the given default, true here.
  EXPECT_TRUE(Convert::ToBoolean(L"maybe", true));
  const unsigned char bytes[] = {0x0a, 0xff, 0x10};
  // Each byte becomes two hex digits, upper case by default and lower case when the third argument
  // is false.
  EXPECT_EQ(Convert::ToHexString(bytes, 3), L"0AFF10");
  EXPECT_EQ(Convert::ToHexString(bytes, 3, false), L"0aff10");
  EXPECT_EQ(Convert::ToUtf8(Convert::FromUtf8("渠道")), "渠道");
  // The UTF-16 round trip includes a character outside the Basic Multilingual Plane, which needs a
  // surrogate pair.
  EXPECT_EQ(Convert::FromUtf16(Convert::ToUtf16(L"渠道😀")), L"渠道😀");
}

TEST(Convert, NumbersFromText) { ExpectNumbersFromText(); }

// Runs the same cases while the comma locale is active; where no such locale can be created the
// test is skipped instead of failing.
TEST(Convert, NumbersFromTextIgnoreTheProcessLocale) {
  lumora_test::CommaLocale comma;
  if (!comma.Active()) GTEST_SKIP() << "no locale with a decimal comma can be made here";
  ExpectNumbersFromText();
}

TEST(StringBuilder, Builds) {
  System::Text::StringBuilder b;
  b.Append(L"a").Append(L'b').Append(std::int64_t{12}).AppendFormat(L"[%s]", "x").AppendLine(L"!");
  // Insert at 1000 and Remove at 99 are past the end. Trace: ">ab12[x]!\n" gets "<" appended,
  // Remove(1,1) drops "a", Remove(99,3) changes nothing, and "12" becomes "twelve".
  b.Insert(0, L">").Insert(1000, L"<").Remove(1, 1).Remove(99, 3).Replace(L"12", L"twelve");
  EXPECT_EQ(b.ToString(), L">btwelve[x]!\n<");
  EXPECT_EQ(b.Length(), b.ToString().size());
  b.Clear();
  EXPECT_EQ(b.Length(), 0u);
}

TEST(Environment, ProgramSystemAndVariables) {
  EXPECT_EQ(Environment::GetModuleFileName(), platform::Utf8ToWide(platform::ProgramPath()));
  EXPECT_NE(Environment::GetModuleFileName().find(L"framework_tests"), std::wstring::npos);
  // The module directory is expected without a trailing slash, since "/framework_tests" is
  // appended to it.
  EXPECT_EQ(Environment::GetModuleDirectory() + L"/framework_tests", Environment::GetModuleFileName());
  int major = -1, minor = -1, build = -1;
  Environment::GetOSVersion(&major, &minor, &build);
  EXPECT_GE(major, 3);
  EXPECT_GE(minor, 0);
  // Any 64-bit build counts as a 64-bit OS; otherwise the platform check decides.
  EXPECT_EQ(Environment::Is64BitOperatingSystem(), sizeof(void*) == 8 || platform::Is64BitOs());

  System::Pattern::IError error;
  ASSERT_TRUE(Environment::SetEnvironmentVariable(L"LUMORA_FRAMEWORK_TEST", L"值", &error));
  EXPECT_EQ(Environment::GetEnvironmentVariable(L"LUMORA_FRAMEWORK_TEST", &error), L"值");
  EXPECT_EQ(error.Code(), 0);
  // Setting an empty value and reading it back gives "" with code 203, where the earlier read of a
  // set value left code 0.
  ASSERT_TRUE(Environment::SetEnvironmentVariable(L"LUMORA_FRAMEWORK_TEST", L"", &error));
  EXPECT_EQ(Environment::GetEnvironmentVariable(L"LUMORA_FRAMEWORK_TEST", &error), L"");
  EXPECT_EQ(error.Code(), 203);

  struct Case {
    std::wstring name;
    std::wstring text;
  } cases[] = {
      {L"", L"ArgumentNullException:variable"},
      {L"A=B", L"ArgumentException:illegal environment variable name"},
      {std::wstring(L"A\0B", 3), L"ArgumentException:illegal environment variable name"},
      {std::wstring(40000, L'N'), L"ArgumentException:environment variable name is too long"},
  };
  // Every bad name fails both get and set with code 87 and the same message. The bad names are
  // empty, containing '=', holding an embedded NUL, and 40000 characters long. The NUL name is
  // built with an explicit length of 3 so it is not cut at the NUL.
  for (const Case& c : cases) {
    EXPECT_EQ(Environment::GetEnvironmentVariable(c.name, &error), L"");
    EXPECT_EQ(error.Code(), 87);
    EXPECT_EQ(error.Message(), c.text);
    EXPECT_FALSE(Environment::SetEnvironmentVariable(c.name, L"v", &error));
    EXPECT_EQ(error.Message(), c.text);
  }
}

}  // namespace
