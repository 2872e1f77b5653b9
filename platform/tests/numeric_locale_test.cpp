// Number texts under a locale with a decimal comma.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "comma_locale.h"
#include "platform/numeric_locale.h"

namespace {

struct FormatCase {
  const char* format;
  double value;
  const char* text;
};

const FormatCase kFormatCases[] = {
    {"%.2f", 1.5, "1.50"},
    {"%0.2f", 1366.0 / 768.0, "1.78"},
    {"%.2f", -0.125, "-0.12"},
    {"%g", 2.5e-7, "2.5e-07"},
    {"%.70f", 0.5, "0.5000000000000000000000000000000000000000000000000000000000000000000000"},  // past 64 characters
};

void ExpectClassicTexts() {
  for (const auto& c : kFormatCases) EXPECT_EQ(platform::FormatDouble(c.format, c.value), c.text) << c.format;
  platform::ClassicNumericScope classic;
  char* end = nullptr;
  EXPECT_DOUBLE_EQ(std::strtod("2.75", &end), 2.75);
  EXPECT_EQ(*end, '\0');
  EXPECT_DOUBLE_EQ(std::wcstod(L"0.5", nullptr), 0.5);
}

TEST(NumericLocale, TextsAreTheSameUnderEveryLocale) {
  ExpectClassicTexts();
  lumora_test::CommaLocale comma;
  if (!comma.Active()) GTEST_SKIP() << "no locale with a decimal comma can be made here";
  char plain[16];
  std::snprintf(plain, sizeof plain, "%.2f", 1.5);
  ASSERT_STREQ(plain, "1,50");  // the process locale really writes a comma
  ExpectClassicTexts();
  // The scope ends with the thread's locale as it was.
  std::snprintf(plain, sizeof plain, "%.2f", 1.5);
  EXPECT_STREQ(plain, "1,50");
}

}  // namespace
