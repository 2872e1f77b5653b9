// Parsing of the catalogue answers and the page addresses.
#include <gtest/gtest.h>

#include "core/CatalogueParser.h"

using namespace lumora;

namespace {

// One row of the page table. name becomes the gtest case name. error is compared only when ok is
// false. records is the expected record count whether or not the page succeeds.
struct PageCase {
  const char* name;
  const char* body;
  bool ok;
  const wchar_t* error;
  size_t records;
};

class PageAnswers : public ::testing::TestWithParam<PageCase> {};

}  // namespace

TEST_P(PageAnswers, GiveTheStatedResult) {
  const PageCase& c = GetParam();
  WallpaperPageResult r = ParseWallpaperPageBody(c.body);
  EXPECT_EQ(r.ok, c.ok);
  if (!c.ok) {
    EXPECT_EQ(r.error, c.error);
  }
  EXPECT_EQ(r.records.size(), c.records);
}

// A wrong JSON type anywhere fails the whole page with the same parse-failure text: a string id, a
// numeric class_id, an id of 2^32, data that is not a list, or a root that is not an object. A
// non-zero errno gives errmsg as the error, or an empty error when there is no errmsg. total 0
// with data has its own error text. A positive total with empty data succeeds with no records.
// Comments and null or boolean values are accepted.
INSTANTIATE_TEST_SUITE_P(
    Table, PageAnswers,
    ::testing::Values(
        PageCase{"NotJson", "<html>oops</html>", false, L"无法解析壁纸信息！", 0},
        PageCase{"Empty", "", false, L"无法解析壁纸信息！", 0},
        PageCase{"IdAsString", R"({"errno":0,"total":1,"data":[{"id":"7","class_id":"1"}]})", false,
                 L"无法解析壁纸信息！", 0},
        PageCase{"ClassIdAsNumber", R"({"errno":0,"total":1,"data":[{"id":7,"class_id":1}]})", false,
                 L"无法解析壁纸信息！", 0},
        PageCase{"IdOutOfRange", R"({"errno":0,"total":1,"data":[{"id":4294967296}]})", false, L"无法解析壁纸信息！",
                 0},
        PageCase{"ErrnoWithMessage", R"({"errno":3,"errmsg":"参数错误"})", false, L"参数错误", 0},
        PageCase{"ErrnoWithoutMessage", R"({"errno":3})", false, L"", 0},
        PageCase{"TotalZeroWithData", R"({"errno":0,"total":0,"data":[{"id":1}]})", false, L"该类型中目前没有壁纸！",
                 0},
        PageCase{"TotalWithEmptyData", R"({"errno":0,"total":5,"data":[]})", true, L"", 0},
        PageCase{"Comments", "/* page */ {\"errno\":0,\"total\":2, // two\n \"data\":[{\"id\":1},{\"id\":2}]}", true,
                 L"", 2},
        PageCase{"NullAndBooleans", R"({"errno":null,"total":true,"data":[{"id":null,"tag":false,"url":null}]})", true,
                 L"", 1},
        PageCase{"DataNotAList", R"({"errno":0,"total":1,"data":{"id":1}})", false, L"无法解析壁纸信息！", 0},
        PageCase{"RootNotAnObject", "[1,2,3]", false, L"无法解析壁纸信息！", 0}),
    [](const ::testing::TestParamInfo<PageCase>& info) { return std::string(info.param.name); });

// Each listed key lands in the record member of the same name, with "class" going to class_. The
// unknown key "extra" is ignored and does not fail the page.
TEST(PageAnswers, FieldsArriveInTheirPlaces) {
  WallpaperPageResult r = ParseWallpaperPageBody(
      R"({"errno":0,"total":31,"data":[{"id":42,"class_id":"3","resolution":"1920x1080","url":"http://h/a.jpg",
      "url_thumb":"t","url_mid":"m","create_time":"c","update_time":"u","class":"风景","tag":"蓝天",
      "img_1_2":"a","img_1_3":"b","img_1_6":"c6","img_1_7":"d","img_2_1":"e","extra":1}]})");
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.total, 31);
  ASSERT_EQ(r.records.size(), 1u);
  const lumora_bizhi_struct& b = r.records[0];
  EXPECT_EQ(b.id, 42);
  EXPECT_EQ(b.class_id, L"3");
  EXPECT_EQ(b.url, L"http://h/a.jpg");
  EXPECT_EQ(b.class_, L"风景");
  EXPECT_EQ(b.tag, L"蓝天");
  EXPECT_EQ(b.img_1_6, L"c6");
  EXPECT_EQ(b.img_2_1, L"e");
}

// A boolean id true reads as 1, and the fractional id 12.9 is cut toward zero to 12.
TEST(PageAnswers, NumbersConvertAsTheReaderDoes) {
  WallpaperPageResult r = ParseWallpaperPageBody(R"({"errno":0,"total":1,"data":[{"id":true},{"id":12.9}]})");
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.records[0].id, 1);
  EXPECT_EQ(r.records[1].id, 12);
}

// In the class list, non-JSON input and wrong types fail with the fixed class error text: a string
// id, a numeric name, or a string child id. A non-zero errno gives errmsg, or an empty text when
// errmsg is missing. classes stays empty on every failure.
TEST(ClassAnswers, ErrorTable) {
  struct Case {
    const char* body;
    const wchar_t* error;
  } cases[] = {
      {"not json", L"无法获取壁纸类别！"},
      {R"({"errno":1,"errmsg":"维护中"})", L"维护中"},
      {R"({"errno":1})", L""},
      {R"({"errno":0,"data":[{"id":"1","name":"a"}]})", L"无法获取壁纸类别！"},
      {R"({"errno":0,"data":[{"id":1,"name":2}]})", L"无法获取壁纸类别！"},
      {R"({"errno":0,"data":[{"id":1,"children":[{"id":"x"}]}]})", L"无法获取壁纸类别！"},
  };
  for (const auto& c : cases) {
    ClassListResult r = ParseClassListBody(c.body);
    EXPECT_FALSE(r.ok) << c.body;
    EXPECT_EQ(r.error, c.error) << c.body;
    EXPECT_TRUE(r.classes.empty());
  }
}

// Each child takes its parentId from the enclosing class, so id 8 under class 3 gets parentId 3. A
// class without a children key and a class with children null both end with no children.
TEST(ClassAnswers, TreeWithAndWithoutChildren) {
  ClassListResult r = ParseClassListBody(
      R"({"errno":0,"data":[{"id":3,"name":"风景","order_num":"1","tag":"t","children":[{"id":7,"name":"红色"},{"id":8,"name":"蓝色"}]},
      {"id":4,"name":"动物","order_num":"2"},{"id":5,"name":"x","children":null}]})");
  ASSERT_TRUE(r.ok);
  ASSERT_EQ(r.classes.size(), 3u);
  EXPECT_EQ(r.classes[0].name, L"风景");
  EXPECT_EQ(r.classes[0].order_num, L"1");
  ASSERT_EQ(r.classes[0].children.size(), 2u);
  EXPECT_EQ(r.classes[0].children[1].parentId, 3);
  EXPECT_EQ(r.classes[0].children[1].id, 8);
  EXPECT_EQ(r.classes[0].children[1].name, L"蓝色");
  EXPECT_TRUE(r.classes[1].children.empty());
  EXPECT_TRUE(r.classes[2].children.empty());
}

// A space becomes '+'. Other bytes are escaped as upper-case %XX over their UTF-8 form. Letters,
// digits, '-', '.' and '~' pass unchanged, but '_' is escaped to %5F. '&', '=', '/' and '?' are
// escaped.
TEST(WordEncoding, Table) {
  struct Case {
    const wchar_t* word;
    const char* encoded;
  } cases[] = {
      {L"a b", "a+b"}, {L"红色", "%E7%BA%A2%E8%89%B2"}, {L"A-z.0~_", "A-z.0~%5F"}, {L"a&b=c/d?", "a%26b%3Dc%2Fd%3F"},
      {L"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(UrlEncodeWord(c.word), c.encoded);
}

// The result is never cut inside a %XX escape, so its length stays a multiple of three. Plain text
// with nothing to escape is cut to exactly 255 bytes.
TEST(WordEncoding, StaysWithinItsLimit) {
  // 100 Chinese characters: 300 UTF-8 bytes cut to 255, every byte escaped.
  std::wstring word(100, L'红');
  std::string out = UrlEncodeWord(word);
  EXPECT_LE(out.size(), 259u);
  EXPECT_EQ(out.size() % 3, 0u);
  std::string plain = UrlEncodeWord(std::wstring(400, L'x'));
  EXPECT_EQ(plain.size(), 255u);  // the narrow buffer holds 255 bytes
}

// Arguments are base, class id, word, sub-class id, start and count. With sub-class 7 the word is
// sent as wd. With sub-class -1 the word is dropped for class 3, but it is still sent for class
// -15.
TEST(PageAddress, Forms) {
  const std::string base = "http://127.0.0.1:8480/";
  std::string url;
  ASSERT_TRUE(BuildWallpaperUrl(base, 3, L"红色", 7, 20, 10, &url));
  EXPECT_EQ(url, base + "api/getwallpaper?classid=3&wd=%E7%BA%A2%E8%89%B2&start=20&count=10");
  ASSERT_TRUE(BuildWallpaperUrl(base, 3, L"ignored", -1, 0, 10, &url));
  EXPECT_EQ(url, base + "api/getwallpaper?classid=3&start=0&count=10");
  ASSERT_TRUE(BuildWallpaperUrl(base, -15, L"a b", -1, 10, 10, &url));
  EXPECT_EQ(url, base + "api/getwallpaper?classid=-15&wd=a+b&start=10&count=10");
}

// 80 three-byte characters escape to 720 bytes, which passes kMaxAddressLength. The call returns
// false, yet url still holds the over-long address.
TEST(PageAddress, TooLongIsRefused) {
  std::string url;
  EXPECT_FALSE(BuildWallpaperUrl("http://127.0.0.1:8480/", -15, std::wstring(80, L'红'), -1, 0, 10, &url));
  EXPECT_GT(url.size(), kMaxAddressLength);
}
