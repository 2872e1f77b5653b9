// Reading the ad server's answer: what counts as a configuration, which
// numbers and addresses are taken, and what is refused.
#include <gtest/gtest.h>

#include <string>

#include "adservice/ADConfig.h"

namespace {

using orinad::ADConfiguration;
using orinad::ParseADConfiguration;
using orinad::ParseResult;

std::string ManyUrls(int n) {
  std::string urls;
  for (int i = 0; i < n; ++i)
    urls += (i ? "," : "") + std::string("\"http://127.0.0.1/ads/") + std::to_string(i) + "\"";
  return "{\"ss\":1,\"ti\":2,\"adt\":3,\"adurl\":[" + urls + "]}";
}

TEST(ADConfiguration, AnswersTable) {
  const std::string longUrl = "http://127.0.0.1/" + std::string(239, 'a');  // 256 characters
  const std::string maxUrl = "http://127.0.0.1/" + std::string(238, 'a');   // 255 characters
  struct Case {
    std::string what;
    std::string answer;
    ParseResult result;
    int ss, ti, adt;
    size_t urls;
  };
  const Case cases[] = {
      {"exactly {}", "{}", ParseResult::Empty, 0, 0, 0, 0},
      {"{} with blanks is an empty configuration", "{ }", ParseResult::Config, 0, 0, 0, 0},
      {"no JSON", "<html>busy</html>", ParseResult::Invalid, 0, 0, 0, 0},
      {"empty body", "", ParseResult::Invalid, 0, 0, 0, 0},
      {"cut short", "{\"ss\":60000,\"ti\":", ParseResult::Invalid, 0, 0, 0, 0},
      {"an array", "[1,2]", ParseResult::Invalid, 0, 0, 0, 0},
      {"trailing garbage", "{\"ss\":1} x", ParseResult::Invalid, 0, 0, 0, 0},
      {"deep nesting", std::string(10000, '[') + std::string(10000, ']'), ParseResult::Invalid, 0, 0, 0, 0},
      {"the usual", "{\"ss\":60000,\"ti\":600000,\"adt\":3,\"adurl\":[\"http://127.0.0.1/a\",\"https://127.0.0.1/b\"]}",
       ParseResult::Config, 60000, 600000, 3, 2},
      {"strings for numbers", "{\"ss\":\"60000\",\"ti\":\"600000\",\"adt\":\"3\",\"adurl\":[\"http://127.0.0.1/a\"]}",
       ParseResult::Config, 0, 0, 0, 1},
      {"negative numbers", "{\"ss\":-1,\"ti\":-600000,\"adt\":-3}", ParseResult::Config, 0, 0, 0, 0},
      {"huge numbers", "{\"ss\":99999999999999,\"ti\":1e300,\"adt\":4294967296}", ParseResult::Config, 0, 0, 0, 0},
      {"fractions (a whole 2.0 counts)", "{\"ss\":1.5,\"ti\":2.0,\"adt\":true}", ParseResult::Config, 0, 2, 0, 0},
      {"largest int", "{\"ti\":2147483647}", ParseResult::Config, 0, 2147483647, 0, 0},
      {"adurl not an array", "{\"adt\":1,\"adurl\":\"http://127.0.0.1/a\"}", ParseResult::Config, 0, 0, 1, 0},
      {"a thousand addresses", ManyUrls(1000), ParseResult::Config, 1, 2, 3, 1000},
      {"255 characters kept, 256 left out", "{\"adurl\":[\"" + longUrl + "\",\"" + maxUrl + "\"]}", ParseResult::Config,
       0, 0, 0, 1},
      {"only web addresses",
       "{\"adurl\":[\"javascript:alert(1)\",\"file:///etc/passwd\",\"data:text/html,x\",\"ftp://127.0.0.1/\","
       "\"HTTP://127.0.0.1/\",\"http://127.0.0.1/ok\",\"http://127.0.0.1/a b\",\"\",5,null,{}]}",
       ParseResult::Config, 0, 0, 0, 1},
      {"plain http only to this machine",
       "{\"adurl\":[\"http://192.168.1.1/\",\"http://10.0.0.1/\",\"http://example.com/\",\"http://[::1]/a\","
       "\"http://localhost/b\",\"https://192.168.1.1/c\",\"https://example.com/d\"]}",
       ParseResult::Config, 0, 0, 0, 4},
  };
  for (const Case& c : cases) {
    ADConfiguration config;
    // The -77 sentinel shows that the parser writes 0 for a missing or refused number rather than
    // leaving the field untouched.
    config.ss = config.ti = config.adt = -77;
    EXPECT_EQ(ParseADConfiguration(c.answer, &config), c.result) << c.what;
    // Only a Config result has fields worth checking.
    if (c.result != ParseResult::Config) continue;
    EXPECT_EQ(config.ss, c.ss) << c.what;
    EXPECT_EQ(config.ti, c.ti) << c.what;
    EXPECT_EQ(config.adt, c.adt) << c.what;
    EXPECT_EQ(config.urls.size(), c.urls) << c.what;
  }
}

// UTF-8 addresses come out as wide text in their original order.
TEST(ADConfiguration, AddressesBecomeWideTextInOrder) {
  ADConfiguration config;
  ASSERT_EQ(ParseADConfiguration("{\"adurl\":[\"http://127.0.0.1/广告?a=1\",\"http://127.0.0.1/2\"]}", &config),
            ParseResult::Config);
  ASSERT_EQ(config.urls.size(), 2u);
  EXPECT_EQ(config.urls[0], L"http://127.0.0.1/广告?a=1");
  EXPECT_EQ(config.urls[1], L"http://127.0.0.1/2");
}

}  // namespace
