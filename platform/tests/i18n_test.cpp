// The language decision and the catalogue reader, against catalogues compiled
// by GNU msgfmt.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <tuple>
#include <vector>

#include "platform/encoding.h"
#include "platform/i18n.h"
#include "platform/message_catalogue.h"
#include "test_support.h"

namespace {

using lumora_test::TempDir;

// One environment to decide from: each field holds the variable of that name, nullptr meaning
// unset; expected is the language code, an empty string meaning the untranslated texts are kept.
struct LanguageCase {
  const char* lumoraLang;
  const char* language;
  const char* lcAll;
  const char* lcMessages;
  const char* lang;
  const char* expected;
};

// The cases fix the priority order: LUMORA_LANG first, then LANGUAGE unless the locale comes out
// as C or POSIX, then LC_ALL, LC_MESSAGES and LANG, empty values counting as unset. Chinese and
// the C locales keep the source texts; any other language gets English.
TEST(UiLanguageTest, ChineseAndTheCLocalesKeepTheProductTextsEveryOtherLanguageGetsEnglish) {
  const LanguageCase cases[] = {
      {nullptr, nullptr, nullptr, nullptr, nullptr, ""},
      {nullptr, nullptr, nullptr, nullptr, "C", ""},
      {nullptr, nullptr, nullptr, nullptr, "C.UTF-8", ""},
      {nullptr, nullptr, nullptr, nullptr, "POSIX", ""},
      {nullptr, nullptr, nullptr, nullptr, "zh_CN.UTF-8", ""},
      {nullptr, nullptr, nullptr, nullptr, "zh_TW.UTF-8", ""},
      {nullptr, nullptr, nullptr, nullptr, "en_US.UTF-8", "en"},
      {nullptr, nullptr, nullptr, nullptr, "de_DE.UTF-8", "en"},  // no German catalogue: English, not Chinese
      {nullptr, nullptr, nullptr, nullptr, "fr_FR@euro", "en"},
      {nullptr, nullptr, "zh_CN.UTF-8", nullptr, "en_US.UTF-8", ""},    // LC_ALL before LANG
      {nullptr, nullptr, nullptr, "en_GB.UTF-8", "zh_CN.UTF-8", "en"},  // LC_MESSAGES before LANG
      {nullptr, nullptr, "", "", "de_DE.UTF-8", "en"},                  // empty counts as unset
      {nullptr, "zh_CN:en", nullptr, nullptr, "en_US.UTF-8", ""},       // LANGUAGE first ...
      {nullptr, "de:zh_CN", nullptr, nullptr, "zh_CN.UTF-8", "en"},
      {nullptr, "de", nullptr, nullptr, "C.UTF-8", ""},  // ... but not under the C locale, as gettext
      {nullptr, "de", nullptr, nullptr, nullptr, ""},
      {"en", nullptr, nullptr, nullptr, "zh_CN.UTF-8", "en"},  // LUMORA_LANG overrides everything
      {"zh_CN", "de", "de_DE.UTF-8", nullptr, nullptr, ""},
      {"C", nullptr, nullptr, nullptr, "en_US.UTF-8", ""},
  };
  for (const LanguageCase& c : cases) {
    // Every failure in this iteration is labelled with the whole environment, "-" standing for an
    // unset variable.
    SCOPED_TRACE(std::string("LUMORA_LANG=") + (c.lumoraLang ? c.lumoraLang : "-") +
                 " LANGUAGE=" + (c.language ? c.language : "-") + " LC_ALL=" + (c.lcAll ? c.lcAll : "-") +
                 " LC_MESSAGES=" + (c.lcMessages ? c.lcMessages : "-") + " LANG=" + (c.lang ? c.lang : "-"));
    EXPECT_EQ(c.expected, platform::UiLanguageFor(c.lumoraLang, c.language, c.lcAll, c.lcMessages, c.lang));
  }
}

TEST(UiLanguageTest, TheCatalogueLiesBesideTheProgram) {
  // The path is the program folder followed by locale/<language>/LC_MESSAGES/lumora.mo, the layout
  // gettext uses.
  EXPECT_EQ("/opt/lumora/locale/en/LC_MESSAGES/lumora.mo", platform::CatalogueFile("/opt/lumora", "en"));
}

TEST(UiLanguageTest, UnderTheCLocaleTextsAreTheSamePointers) {
  // The suite runs under C (or Chinese): nothing is translated, not even copied.
  if (!platform::UiLanguage().empty()) GTEST_SKIP() << "the environment asks for a translation";
  const wchar_t* text = L"设置壁纸成功";
  // Pointers are compared, not contents: with nothing to translate, _ must hand back its argument
  // itself.
  EXPECT_EQ(text, _(text));
  EXPECT_EQ(text, P_(text, L"x", 1));
  // With n of 3 the plural argument is returned, while n of 1 above returned the singular pointer.
  EXPECT_STREQ(L"x", P_(L"y", L"x", 3));
  EXPECT_EQ(L"设置", platform::TranslateText(L"设置"));
}

class CatalogueTest : public ::testing::Test {
 protected:
  // Compiles `po` with msgfmt and loads it.
  void Compile(const std::string& po) {
    std::ofstream(dir_ / "t.po") << po;
    // Paths are single-quoted for the shell; --check-format makes msgfmt fail when a translation's
    // placeholders do not match its original.
    const std::string cmd = "msgfmt --check-format -o '" + (dir_ / "t.mo") + "' '" + (dir_ / "t.po") + "'";
    ASSERT_EQ(0, std::system(cmd.c_str())) << cmd;
    std::string error;
    ASSERT_TRUE(catalogue_.Load(dir_ / "t.mo", &error)) << error;
  }
  TempDir dir_;
  platform::MessageCatalogue catalogue_;
};

// The header entry has an empty msgid and declares UTF-8, so the compiled strings are UTF-8 bytes.
constexpr const char* kHeader = "msgid \"\"\nmsgstr \"\"\n\"Content-Type: text/plain; charset=UTF-8\\n\"\n";

TEST_F(CatalogueTest, FindsTextsPluralFormsAndPositionalFormats) {
  Compile(std::string(kHeader) +
          "\"Plural-Forms: nplurals=2; plural=(n != 1);\\n\"\n"
          "msgid \"设置\"\nmsgstr \"Settings\"\n"
          "msgid \"未译\"\nmsgstr \"\"\n"
          "#, c-format\nmsgid \"有%d个文件没有添加\"\nmsgid_plural \"有%d个文件没有添加\"\n"
          "msgstr[0] \"%d file was not added\"\nmsgstr[1] \"%d files were not added\"\n"
          "#, c-format\nmsgid \"%s,错误码:%d\"\nmsgstr \"%1$s (error %2$d)\"\n");
  ASSERT_NE(nullptr, catalogue_.Find("设置"));
  EXPECT_EQ("Settings", *catalogue_.Find("设置"));
  EXPECT_EQ(L"Settings", *catalogue_.FindWide("设置"));
  EXPECT_EQ(nullptr, catalogue_.Find("未译"));  // an empty translation is no translation
  EXPECT_EQ(nullptr, catalogue_.Find("没有"));
  EXPECT_EQ(nullptr, catalogue_.Find(""));  // the header is no text
  // With plural=(n != 1), n of 1 picks index 0, while 0 and 7 both pick index 1, the plural form.
  EXPECT_EQ("%d file was not added", *catalogue_.FindPlural("有%d个文件没有添加", 1));
  EXPECT_EQ(L"%d files were not added", *catalogue_.FindPluralWide("有%d个文件没有添加", 0));
  EXPECT_EQ("%d files were not added", *catalogue_.FindPlural("有%d个文件没有添加", 7));
  // A positional format is returned untouched; FillText resolves %1$s and %2$d later.
  EXPECT_EQ("%1$s (error %2$d)", *catalogue_.Find("%s,错误码:%d"));
}

TEST_F(CatalogueTest, ThreeFormRulesPickTheRightForm) {
  // The rule of languages with three forms (Polish): it shows the whole operator set works.
  Compile(
      std::string(kHeader) +
      "\"Plural-Forms: nplurals=3; plural=(n==1 ? 0 : n%10>=2 && n%10<=4 && (n%100<10 || n%100>=20) ? 1 : 2);\\n\"\n"
      "msgid \"a\"\nmsgid_plural \"b\"\nmsgstr[0] \"one\"\nmsgstr[1] \"few\"\nmsgstr[2] \"many\"\n");
  // Traced through the rule: 22 has n%10 of 2 and n%100 of 22, at least 20, so form 1; 12 has
  // n%100 of 12, between 10 and 19, so form 2; 111 has n%10 of 1, so form 2.
  const std::pair<unsigned long, const char*> cases[] = {{1, "one"},   {2, "few"},  {4, "few"},  {5, "many"},
                                                         {12, "many"}, {22, "few"}, {0, "many"}, {111, "many"}};
  for (const auto& [n, form] : cases) EXPECT_EQ(form, *catalogue_.FindPlural("a", n)) << n;
}

TEST(PluralRuleTest, ParsesCExpressionsAndRefusesAnythingElse) {
  // Each rule comes with its expected values for n of 0, 1 and 2. Arithmetic is unsigned long, so
  // (n*2-1)%3 at n of 0 wraps to the largest value before the modulo, and division or modulo by
  // zero gives 0 instead of trapping.
  const std::pair<const char*, std::vector<unsigned long>> good[] = {
      {"0", {0, 0, 0}},
      {"(n != 1)", {1, 0, 1}},
      {"n>1", {0, 0, 1}},
      {"!(n <= 1)", {0, 0, 1}},
      {"n == 0 ? 0 : n == 1 ? 1 : 2", {0, 1, 2}},
      {"n / 0 + n % 0", {0, 0, 0}},  // no trap on a broken rule
      {"(n*2-1)%3", {static_cast<unsigned long>(-1) % 3, 1, 0}},
  };
  for (const auto& [text, values] : good) {
    auto rule = platform::PluralRule::Parse(text);
    ASSERT_NE(nullptr, rule) << text;
    for (unsigned long n = 0; n < values.size(); ++n) EXPECT_EQ(values[n], rule->Evaluate(n)) << text << " n=" << n;
  }
  // Refused: empty text, a dangling operator, an unclosed parenthesis, a conditional without its
  // colon, an unknown name, single = and &, two adjacent numbers, and 200 unclosed parentheses.
  const std::string bad[] = {"", "n +", "(n", "n ? 1", "x", "n = 1", "n & 1", "1 2", std::string(200, '(') + "n"};
  for (const std::string& text : bad) EXPECT_EQ(nullptr, platform::PluralRule::Parse(text)) << text;
}

TEST(MessageCatalogueTest, DamagedFilesAreRefusedWhole) {
  // word gives the four bytes of v in host order; file lays out a seven-word header of magic,
  // revision, entry count, offsets of the original and translation tables, and two zero words,
  // followed by rest.
  auto word = [](uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); };
  auto file = [&](uint32_t magic, uint32_t count, uint32_t originals, uint32_t translations, std::string rest) {
    return word(magic) + word(0) + word(count) + word(originals) + word(translations) + word(0) + word(0) + rest;
  };
  // One entry whose string runs past the end of the file.
  const std::string pastEnd = file(0x950412de, 1, 28, 36, word(5) + word(44) + word(500) + word(44) + "abcde");
  const std::pair<std::string, const char*> cases[] = {
      {"", "too short"},
      {std::string(40, 'x'), "magic"},
      {file(0x950412de, 1000000, 28, 36, ""), "outside"},
      {file(0x950412de, 1, 0xFFFFFFF0u, 36, ""), "outside"},
      {pastEnd, "outside the file"},
      {file(0x950412de, 0, 28, 28, "").replace(4, 4, word(7u << 16)), "revision"},
  };
  for (const auto& [bytes, why] : cases) {
    platform::MessageCatalogue catalogue;
    std::string error;
    EXPECT_FALSE(catalogue.LoadBytes(bytes, &error));
    EXPECT_NE(std::string::npos, error.find(why)) << error;
    // A refused file leaves the catalogue empty, not partly filled.
    EXPECT_EQ(0u, catalogue.Size());
  }
  platform::MessageCatalogue catalogue;
  std::string error;
  EXPECT_FALSE(catalogue.Load("/nonexistent/lumora.mo", &error));
  EXPECT_NE(std::string::npos, error.find("/nonexistent/lumora.mo")) << error;
}

TEST(FillTextTest, PlaceholdersInOrderOrByPosition) {
  // Each case is a format, its arguments and the expected text; only one or two arguments occur,
  // which is all the switch below handles.
  const std::tuple<const wchar_t*, std::vector<std::wstring>, const wchar_t*> cases[] = {
      {L"有%d个文件不是可读的图片,没有添加", {L"3"}, L"有3个文件不是可读的图片,没有添加"},
      {L"版本信息：%s", {L"1.2.3"}, L"版本信息：1.2.3"},
      {L"%s,错误码:%d", {L"失败", L"12"}, L"失败,错误码:12"},
      {L"Error %2$d: %1$s", {L"failed", L"12"}, L"Error 12: failed"},
      {L"100%% %ls", {L"done"}, L"100% done"},
      {L"%s and %s", {L"one"}, L"one and "},   // a missing argument is left out
      {L"50% off %x", {L"a"}, L"50% off %x"},  // not a placeholder
      {L"%9$s", {L"a"}, L""},
      {L"%s", {L"%d"}, L"%d"},  // an argument is never read as a format
  };
  for (const auto& [format, args, expected] : cases) {
    std::wstring got;
    // FillText takes a braced list, so the vector is spread into one by hand for each size used.
    switch (args.size()) {
      case 1: got = platform::FillText(format, {args[0]}); break;
      case 2: got = platform::FillText(format, {args[0], args[1]}); break;
    }
    EXPECT_EQ(expected, got) << platform::WideToUtf8(format);
  }
}

}  // namespace
