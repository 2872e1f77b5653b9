/*
 * Tests the printf-style Format function and the IError result holder. One table of conversions
 * runs twice, first under the default locale and then with a decimal-comma locale active, to show
 * that numeric output does not follow the process locale. The IError tests cover the code and
 * default text each setter leaves, how null and empty arguments fall back, and how the last system
 * error is captured from errno with its system text.
 */
#include <fcntl.h>
#include <gtest/gtest.h>

#include <string>

#include "framework/core/environment.h"
#include "framework/pattern/ierror.h"
#include "comma_locale.h"
#include "framework/text/format.h"
#include "platform/encoding.h"
#include "platform/sysinfo.h"

using System::Format;
using System::Pattern::IError;

// %s takes wide or narrow strings alike, and narrow text is decoded as UTF-8. A missing argument
// prints nothing, while an unknown or trailing conversion is copied literally. %x of -1 prints 32
// bits, a null format gives an empty string, and widths are not capped: %.400f of 1e300 needs 301
// integer digits, a point and 400 decimals.
static void ExpectWideWindowsRules() {
  const std::wstring wide = L"宽";
  const std::string narrow = "窄";
  struct Case {
    std::wstring got;
    std::wstring want;
  } cases[] = {
      {Format(L"%s|%s|%s|%s", L"a", wide, "b", narrow), L"a|宽|b|窄"},
      {Format(L"%ls %S %hs", L"x", L"y", "z"), L"x y z"},
      {Format(L"%d %i %u", -5, 7L, 8u), L"-5 7 8"},
      {Format(L"0x%x-", 2), L"0x2-"},
      {Format(L"%X %08x", 255, 0xabcu), L"FF 00000abc"},
      {Format(L"%x", -1), L"ffffffff"},
      {Format(L"%lld %I64d %llu", -9000000000LL, 9000000000LL, 18446744073709551615ULL),
       L"-9000000000 9000000000 18446744073709551615"},
      {Format(L"%.1f(ms)=%.2f(s)", 12.34, 0.01234), L"12.3(ms)=0.01(s)"},
      {Format(L"[%5s][%-5s][%.2s]", L"ab", L"ab", L"abcd"), L"[   ab][ab   ][ab]"},
      {Format(L"%*d|%0*d", 4, 7, 3, 7), L"   7|007"},
      {Format(L"%c%c", L'x', 'y'), L"xy"},
      {Format(L"100%% done"), L"100% done"},
      {Format(L"%s", static_cast<const wchar_t*>(nullptr)), L"(null)"},
      {Format(L"missing %d and %s"), L"missing  and "},  // no arguments: nothing printed, no crash
      {Format(L"%d", L"text"), L"text"},                 // mismatched: best effort
      {Format(L"trailing %"), L"trailing %"},
      {Format(L"%q unknown", 1), L"%q unknown"},
      {Format(L"%600d", 5).size() == 600 ? L"ok" : L"short", L"ok"},
      {Format(L"%.400f", 1e300).size() == 301 + 1 + 400 ? L"ok" : L"short", L"ok"},
      {Format("utf8 %s=%d", "键", 3), L"utf8 键=3"},
      {Format(static_cast<const wchar_t*>(nullptr), 1), L""},
  };
  // Every got value is computed when the array is built, so all formatting finishes before the
  // first comparison.
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(Format, ConversionsFollowTheWideWindowsRules) { ExpectWideWindowsRules(); }

TEST(Format, NumbersIgnoreTheProcessLocale) {
  lumora_test::CommaLocale comma;
  // Active() is false when the helper could not switch locales; the test is then skipped instead
  // of repeating the default-locale run.
  if (!comma.Active()) GTEST_SKIP() << "no locale with a decimal comma can be made here";
  ExpectWideWindowsRules();
}

// Codes are 0 for success, -1 unknown, -2 error occurred, -3 execution failed and 87 invalid
// parameter. A null message falls back to the setter's default text, and an empty name or a null
// one gives the bare invalid-parameter text. std::string and std::wstring messages are stored as
// they are, never read as formats, so their % signs survive.
TEST(IError, DefaultTextsAndCodes) {
  struct Case {
    void (*apply)(IError&);
    int code;
    std::wstring message;
  } cases[] = {
      {[](IError&) {}, 0, L""},
      {[](IError& e) { e.Success(); }, 0, L"成功"},
      {[](IError& e) { e.Success(static_cast<const wchar_t*>(nullptr)); }, 0, L"成功"},
      {[](IError& e) { e.Success(L"done %d of %s", 3, L"四"); }, 0, L"done 3 of 四"},
      {[](IError& e) { e.UnknownError(); }, -1, L"未知错误"},
      {[](IError& e) { e.UnknownError(L"x"); }, -1, L"x"},
      {[](IError& e) { e.ErrorOccurred(); }, -2, L"发生错误"},
      {[](IError& e) { e.ErrorOccurred(static_cast<const char*>(nullptr)); }, -2, L"发生错误"},
      {[](IError& e) { e.ExecutionFailed(); }, -3, L"执行失败"},
      {[](IError& e) { e.ExecutionFailed("步骤%d", 2); }, -3, L"步骤2"},
      {[](IError& e) { e.InvalidParameter(""); }, 87, L"invalid parameter"},
      {[](IError& e) { e.InvalidParameter(static_cast<const char*>(nullptr)); }, 87, L"invalid parameter"},
      {[](IError& e) { e.InvalidParameter(static_cast<const wchar_t*>(nullptr)); }, 87, L"invalid parameter"},
      {[](IError& e) { e.InvalidParameter("serviceUrl"); }, 87, L"invalid parameter 'serviceUrl'"},
      {[](IError& e) { e.InvalidParameter(L"名字"); }, 87, L"invalid parameter '名字'"},
      {[](IError& e) { e.SetError(1465, L"bad %s", L"node"); }, 1465, L"bad node"},
      {[](IError& e) { e.SetError(5, static_cast<const wchar_t*>(nullptr)); }, 5, L""},
      {[](IError& e) {
         e.ExecutionFailed();
         e.SetMessage(L"new text %d", 1);
       },
       -3, L"new text 1"},
      {[](IError& e) {
         e.ExecutionFailed();
         e.SetMessage(static_cast<const wchar_t*>(nullptr));
       },
       -3, L"执行失败"},
      {[](IError& e) {
         e.ExecutionFailed();
         e.Reset();
       },
       0, L""},
      {[](IError& e) { e.SetError(13, std::wstring(L"100% ready %s")); }, 13, L"100% ready %s"},
      {[](IError& e) { e.SetError(13, std::string("键 %d")); }, 13, L"键 %d"},
      {[](IError& e) {
         e.ExecutionFailed();
         e.SetMessage(std::wstring(L"%s as is"));
       },
       -3, L"%s as is"},
  };
  // Lambdas carry no names, so the row index is what points a failure at its case.
  int row = 0;
  for (const Case& c : cases) {
    // Each row starts from a fresh IError, so no code or text carries over from the previous row.
    IError e;
    c.apply(e);
    EXPECT_EQ(e.Code(), c.code) << "row " << row;
    EXPECT_EQ(e.Message(), c.message) << "row " << row;
    ++row;
  }
}

TEST(IError, LastSystemErrorAfterOpeningAMissingFile) {
  IError e;
  // Opening a missing path sets errno to ENOENT, which is 2, just before LastSystemError reads it.
  ASSERT_EQ(::open("/nonexistent-dir-lumora/missing.txt", O_RDONLY), -1);
  e.LastSystemError();
  EXPECT_EQ(e.Code(), 2);
  // The message is "0x" plus the hex code and a dash, followed by the system's text for that
  // errno, with no trailing newline; Environment::GetErrorMessage builds the same text.
  const std::wstring want = L"0x2-" + platform::Utf8ToWide(platform::SystemErrorText(2));
  EXPECT_EQ(e.Message(), want);
  EXPECT_GT(e.Message().size(), 4u);
  EXPECT_EQ(e.Message().find(L'\n'), std::wstring::npos);
  EXPECT_EQ(System::Environment::GetErrorMessage(2), want);

  // With a format the text is the formatted one; the code still comes from errno.
  ASSERT_EQ(::open("/nonexistent-dir-lumora/missing.txt", O_RDONLY), -1);
  // The open above must be repeated so errno is 2 again; with a format, only the text is replaced.
  e.LastSystemError(L"open failed: %s", L"missing.txt");
  EXPECT_EQ(e.Code(), 2);
  EXPECT_EQ(e.Message(), L"open failed: missing.txt");

  IError copy;
  // CopyFrom takes both code and message, and MessageUtf8 returns the same text as UTF-8.
  copy.CopyFrom(e);
  EXPECT_EQ(copy.Code(), 2);
  EXPECT_EQ(copy.Message(), e.Message());
  EXPECT_EQ(copy.MessageUtf8(), "open failed: missing.txt");
}
