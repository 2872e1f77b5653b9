// Pieces of the server that need no socket: crypto, ranges, queries, versions, catalogue.
#include <gtest/gtest.h>

#include "Catalogue.h"
#include "FileSender.h"
#include "HttpUtil.h"
#include "IniFile.h"
#include "PictureFactory.h"
#include "ServerOptions.h"
#include "StatsCrypto.h"
#include "UpdateApi.h"

using namespace lumora::server;

// Rc4Pieces enciphers in 512-byte pieces, each with a fresh RC4 keystream from the same key.
TEST(StatsCrypto, Rc4MatchesPublishedVectorAndRekeysEvery512Bytes) {
  EXPECT_EQ(ToHex(Rc4Pieces("Plaintext", "Key")), "bbf316e8d940af0ad3");
  // With an empty key the data comes back unchanged.
  EXPECT_EQ(Rc4Pieces("abc", ""), "abc");
  std::string data;
  // 768 bytes make two pieces, 512 and 256 bytes long.
  for (int i = 0; i < 3 * 256; ++i) data += static_cast<char>(i & 0xff);
  std::string enciphered = Rc4Pieces(data, "k");
  // The second piece starts a fresh keystream.
  EXPECT_EQ(enciphered.substr(512, 3), Rc4Pieces(data.substr(512, 3), "k"));
  // RC4 is an XOR with the keystream, so applying it again with the same key restores the input.
  EXPECT_EQ(Rc4Pieces(enciphered, "k"), data);
}

TEST(StatsCrypto, SigningKeyAndSignatureFromFixedInputs) {
  const std::string key = SigningKey("7f3a9c2e51b84d06", "v1", kDefaultSigningConstant);
  EXPECT_EQ(key, "715fc00d353d21dce39ade9e1964633a");
  // A version this code does not know gives an empty key rather than a key.
  EXPECT_EQ(SigningKey("7f3a9c2e51b84d06", "v2", kDefaultSigningConstant), "");
  SignedFields f{"1001", "CID123",        "default",       "1.0.0.1",
                 "6.1",  "1700000000123", "1700000000000", R"({"oinfo":[{"1009":{"100005":"1234"}}]})"};
  EXPECT_EQ(Signature(f, key), "ff84aeba7007e6efc917cbdb2af48988");
  // The two characters are 6 bytes in UTF-8, so the enciphered hex has 12 digits.
  EXPECT_EQ(ToHex(Rc4Pieces("壁纸", key)), "7f60b47f1139");
}

// Every header is parsed against a 100-byte body, so the last byte is 99. A suffix "-10" means
// bytes 90 to 99. "-500" and "50-500" are clipped to the body. A piece that starts at or beyond
// 100 is dropped, and if nothing is left the result is unsatisfiable. Reversed, malformed,
// non-bytes or overlapping ranges fall back to sending the whole body.
TEST(RangeHeader, Table) {
  struct Case {
    const char* header;
    RangeResult result;
    std::vector<std::pair<uint64_t, uint64_t>> ranges;
  };
  const Case cases[] = {
      {"bytes=0-9", RangeResult::Partial, {{0, 9}}},
      {"bytes=90-", RangeResult::Partial, {{90, 99}}},
      {"bytes=-10", RangeResult::Partial, {{90, 99}}},
      {"bytes=-500", RangeResult::Partial, {{0, 99}}},
      {"bytes=50-500", RangeResult::Partial, {{50, 99}}},
      {"bytes=0-1, 5-6", RangeResult::Partial, {{0, 1}, {5, 6}}},
      {"bytes=100-", RangeResult::Unsatisfiable, {}},
      {"bytes=200-300,400-", RangeResult::Unsatisfiable, {}},
      {"bytes=200-300,10-11", RangeResult::Partial, {{10, 11}}},
      {"bytes=9-3", RangeResult::Whole, {}},
      {"bytes=abc", RangeResult::Whole, {}},
      {"items=0-1", RangeResult::Whole, {}},
      {"bytes=", RangeResult::Whole, {}},
      {"bytes=-0", RangeResult::Unsatisfiable, {}},
      {"bytes=0-99,0-99", RangeResult::Whole, {}},
      {"bytes=0-60,40-99", RangeResult::Whole, {}},
  };
  for (const Case& c : cases) {
    std::vector<ByteRange> ranges;
    EXPECT_EQ(ParseRangeHeader(c.header, 100, ranges), c.result) << c.header;
    // ranges is filled only for a Partial result, so it must stay empty in every other case.
    ASSERT_EQ(ranges.size(), c.ranges.size()) << c.header;
    for (size_t i = 0; i < ranges.size(); ++i) {
      EXPECT_EQ(ranges[i].first, c.ranges[i].first) << c.header;
      EXPECT_EQ(ranges[i].last, c.ranges[i].second) << c.header;
    }
  }
}

TEST(Query, DecodesStrictlyAndSplitsTargets) {
  // Percent escapes decode as UTF-8 bytes and '+' becomes a space.
  QueryParams q = ParseQuery("classid=-2&wd=%E7%BA%A2%E8%89%B2&start=0&count=10&x=a+b");
  EXPECT_EQ(q["wd"], "红色");
  EXPECT_EQ(q["x"], "a b");
  // A truncated escape, a non-hex escape and a parameter with no name each throw HttpError instead
  // of being passed through.
  EXPECT_THROW(ParseQuery("wd=%E7%B"), HttpError);
  EXPECT_THROW(ParseQuery("wd=%G1"), HttpError);
  EXPECT_THROW(ParseQuery("=1"), HttpError);
  EXPECT_EQ(ParseIntParam(ParseQuery("n=-15"), "n", 0), -15);
  // Integer parameters are strict: trailing characters, or a value too large for the type, throw
  // rather than being cut short.
  EXPECT_THROW(ParseIntParam(ParseQuery("n=1x"), "n", 0), HttpError);
  EXPECT_THROW(ParseIntParam(ParseQuery("n=99999999999999999999"), "n", 0), HttpError);

  // An absolute-form target keeps only its path and query. The doubled slash after the host folds
  // to one.
  Target t = SplitTarget("http://127.0.0.1:8480//Update2?hw=A&ver=1.0");
  EXPECT_EQ(t.path, "/Update2");
  EXPECT_EQ(t.query, "hw=A&ver=1.0");
  // A trailing slash is dropped, but a bare "/" stays.
  EXPECT_EQ(SplitTarget("/api/systemkt/?ver=1").path, "/api/systemkt");
  EXPECT_EQ(SplitTarget("/").path, "/");
}

TEST(Versions, CompareLikeTheUpdateEngine) {
  struct Case {
    const char* a;
    const char* b;
    int result;
  };
  // Versions compare part by part as numbers, so 10 beats 9. When one version is a prefix of the
  // other, the shorter is lower even if the extra parts are zero, so "1.0" is less than "1.0.0".
  const Case cases[] = {{"1.0.0.2", "1.0.0.1", 1},
                        {"1.0.0.1", "1.0.0.1", 0},
                        {"1.2.10", "1.2.9", 1},
                        {"1.0", "1.0.0", -1},
                        {"2", "10", -1}};
  for (const Case& c : cases) {
    int r = 99;
    ASSERT_TRUE(CompareVersions(c.a, c.b, r)) << c.a;
    EXPECT_EQ(r, c.result) << c.a << " vs " << c.b;
  }
  int r = 0;
  // Empty parts, non-digits, suffixes and an empty string make CompareVersions return false.
  for (const char* bad : {"", "1..2", "a.b", "1.", ".1", "1.0-beta"}) EXPECT_FALSE(CompareVersions(bad, "1", r)) << bad;
}

TEST(Catalogue, ShapesOfPagesColoursAndSearches) {
  // The second argument is the picture count; the colour totals below add up to it, and id 0421 is
  // refused.
  Catalogue catalogue(7, 420);
  Json::Value classes = catalogue.ClassList();
  ASSERT_GE(classes["data"].size(), 8u);
  for (const Json::Value& c : classes["data"]) {
    EXPECT_TRUE(c["id"].isInt());
    EXPECT_TRUE(c["order_num"].isString());
    EXPECT_GE(c["children"].size(), 3u);
    EXPECT_LE(c["children"].size(), 6u);
  }
  Json::Value page = catalogue.Page(1, "", 0, 10, "http://h/");
  EXPECT_EQ(page["errno"].asInt(), 0);
  EXPECT_EQ(page["data"].size(), 10u);
  EXPECT_GE(page["total"].asInt(), 40);
  const Json::Value& record = page["data"][0];
  EXPECT_TRUE(record["id"].isInt());
  EXPECT_EQ(record["class_id"].asString(), "1");
  for (const PictureKind& kind : Catalogue::PictureKinds()) {
    std::string url = record[kind.field].asString();
    ASSERT_EQ(url.rfind("http://h/pictures/", 0), 0u) << kind.field;
    PictureRecipe recipe;
    EXPECT_TRUE(catalogue.RecipeForPicture(url.substr(18), recipe)) << url;
    EXPECT_EQ(recipe.width, kind.width);
  }
  // Every colour has pictures, and all colours together cover the catalogue.
  int sum = 0;
  for (const std::string& colour : Catalogue::ColourNames()) {
    Json::Value c = catalogue.Page(kColourClassId, colour, 0, 10, "");
    EXPECT_EQ(c["errno"].asInt(), 0);
    EXPECT_GT(c["total"].asInt(), 0) << colour;
    sum += c["total"].asInt();
  }
  // The colour pages together total the whole catalogue of 420 pictures.
  EXPECT_EQ(sum, 420);
  EXPECT_EQ(catalogue.Page(kSearchClassId, "猫咪", 0, 10, "")["errno"].asInt(), 0);
  EXPECT_GT(catalogue.Page(kSearchClassId, "猫咪", 0, 10, "")["total"].asInt(), 0);
  EXPECT_EQ(catalogue.Page(kSearchClassId, "不存在的词", 0, 10, "")["total"].asInt(), 0);
  EXPECT_NE(catalogue.Page(999, "", 0, 10, "")["errno"].asInt(), 0);
  // A start past the end gives an empty page, not an error.
  EXPECT_EQ(catalogue.Page(1, "", 10000, 10, "")["data"].size(), 0u);
  PictureRecipe recipe;
  // Refused names: ids 0 and 421 fall outside 1 to 420, plus a png extension, an unknown size
  // word, an unpadded id and a path with "..".
  for (const char* bad : {"lumora_0000_full.jpg", "lumora_0421_full.jpg", "lumora_0001_full.png", "lumora_0001_big.jpg",
                          "lumora_1_full.jpg", "../etc/passwd"})
    EXPECT_FALSE(catalogue.RecipeForPicture(bad, recipe)) << bad;
}

TEST(IniFile, SectionsKeysAndComments) {
  // Lines starting with ';' or '#' are comments. Section names like "ads.default" keep their dot.
  IniFile ini = IniFile::Parse("; c\n[Server]\nPort = 9000\n[ads.default]\nss=5\n# x\n[ads.vip]\nti=7\n");
  EXPECT_EQ(ini.GetInt("server", "port", 0), 9000);  // names match without regard to case
  EXPECT_EQ(ini.SectionsWithPrefix("ads.").size(), 2u);
  EXPECT_EQ(ini.Get("none", "x", "d"), "d");
}

TEST(PictureFactory, SameRecipeGivesSameBytesAndDifferentIdsDiffer) {
  Catalogue catalogue(20240601, 420);
  PictureRecipe a, b;
  ASSERT_TRUE(catalogue.RecipeForPicture("lumora_0007_mid.jpg", a));
  ASSERT_TRUE(catalogue.RecipeForPicture("lumora_0008_mid.jpg", b));
  const std::string first = RenderJpeg(a);
  // The output starts with the JPEG start-of-image marker, FF D8.
  EXPECT_EQ(first.substr(0, 2), "\xFF\xD8");
  // Rendering is deterministic: the same recipe gives the same bytes on a second call.
  EXPECT_EQ(RenderJpeg(a), first);
  EXPECT_NE(RenderJpeg(b), first);
  PictureRecipe bad = a;
  bad.width = 0;
  // A zero width is rejected with an exception.
  EXPECT_THROW(RenderJpeg(bad), std::runtime_error);
  ReleasePictureResources();
}
