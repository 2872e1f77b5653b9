// The catalogue client against the reference server.
#include <gtest/gtest.h>

#include "Collectors.h"
#include "core/CatalogueParser.h"
#include "core/CoreModule.h"
#include "core/PictureUrl.h"
#include "platform/encoding.h"
#include "testsupport/reference_server.h"

using namespace lumora;
using namespace lumora::testing;

namespace {

// One reference server serves the whole suite. It is created once in SetUpTestSuite and deleted in
// TearDownTestSuite. Each test builds a fresh home, catalogue client and collector from the member
// initializers.
class CatalogueTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { server_ = new ReferenceServer(); }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }
  // The server outlives single tests, so its control state is reset before each one.
  void SetUp() override { server_->ResetControl(); }

  // Members initialize in declaration order. The client must exist before the collector takes its
  // pointer, and the collector is destroyed before the client.
  TempHome home_{"catalogue"};
  std::unique_ptr<CHttpModule> http_ = std::make_unique<CHttpModule>(nullptr, server_->BaseUrl());
  CatalogueCollector events_{http_.get()};
  static ReferenceServer* server_;
};
ReferenceServer* CatalogueTest::server_ = nullptr;

}  // namespace

TEST_F(CatalogueTest, CategoryListArrivesWithItsChildren) {
  http_->RequestAllClass();
  ASSERT_TRUE(events_.WaitEvents(1));
  // On failure the message shows the first error's text, if any.
  ASSERT_EQ(events_.ClassLists(), 1u) << (events_.Errors().empty() ? ""
                                                                   : platform::WideToUtf8(events_.Errors()[0].text));
  auto classes = events_.Classes();
  ASSERT_FALSE(classes.empty());
  // Set once any category has a child. This proves the parentId check ran at least once.
  bool anyChild = false;
  for (const auto& c : classes) {
    EXPECT_FALSE(c.name.empty());
    for (const auto& s : c.children) {
      EXPECT_EQ(s.parentId, c.id);
      anyChild = true;
    }
  }
  EXPECT_TRUE(anyChild);
}

TEST_F(CatalogueTest, PagesCarryTheirRequest) {
  http_->RequestAllClass();
  ASSERT_TRUE(events_.WaitEvents(1));
  auto classes = events_.Classes();
  ASSERT_FALSE(classes.empty());
  const int classId = classes[0].id;
  // Class, search text, request code, subcategory -1, start 10, count 10. The page event must echo
  // these back.
  http_->RequestWallpapers(classId, L"", kReqGridPage, -1, 10, 10);
  // Two events: the category list requested above, then the page.
  ASSERT_TRUE(events_.WaitEvents(2));
  auto pages = events_.Pages();
  ASSERT_EQ(pages.size(), 1u);
  const PageEvent& p = pages[0];
  EXPECT_EQ(p.code, kReqGridPage);
  EXPECT_EQ(p.start, 10);
  EXPECT_EQ(p.classId, classId);
  EXPECT_EQ(p.subClassId, -1);
  EXPECT_GE(p.total, 1);
  ASSERT_FALSE(p.records.empty());
  EXPECT_LE(p.records.size(), 10u);
  for (const auto& r : p.records) {
    EXPECT_EQ(r.class_id, std::to_wstring(classId));
    // Each record's url must start with the server's base address; rfind at position 0 is a prefix
    // test.
    EXPECT_EQ(r.url.rfind(platform::Utf8ToWide(server_->BaseUrl()), 0), 0u) << platform::WideToUtf8(r.url);
    EXPECT_FALSE(r.url_mid.empty());
  }
}

TEST_F(CatalogueTest, EveryMonitorGetsTheServersPictureOfItsSize) {
  // One record from category 1 is enough to exercise the picture choice.
  http_->RequestWallpapers(1, L"", kReqGridPage, -1, 0, 1);
  ASSERT_TRUE(events_.WaitEvents(1));
  auto pages = events_.Pages();
  ASSERT_EQ(pages.size(), 1u);
  ASSERT_FALSE(pages[0].records.empty());
  const lumora_bizhi_struct& r = pages[0].records[0];
  EXPECT_EQ(OfferedPictures(r).size(), 10u);
  EXPECT_FALSE(r.url_mid_2x.empty());
  // The reference server names each picture after its size ("full" is 1920x1200).
  struct Case {
    int w, h;
    const char* suffix;
  } cases[] = {
      {1366, 768, "_1920x1080.jpg"},  {1920, 1080, "_1920x1080.jpg"}, {1920, 1200, "_full.jpg"},
      {2560, 1080, "_2560x1080.jpg"}, {2560, 1440, "_2560x1440.jpg"}, {2560, 1600, "_2560x1600.jpg"},
      {3440, 1440, "_3440x1440.jpg"}, {3840, 2160, "_3840x2160.jpg"}, {1080, 1920, "_1280x1024.jpg"},
  };
  // The table fixes which file each screen gets. For example, 1366x768 gets the 1920x1080 file,
  // 1920x1200 gets "full", and a portrait 1080x1920 screen gets 1280x1024.
  for (const auto& c : cases) {
    const std::string url = platform::WideToUtf8(SelectPictureUrlForSize(r, c.w, c.h));
    const std::string suffix = c.suffix;
    // The size check keeps compare in range before testing the ending.
    EXPECT_TRUE(url.size() > suffix.size() && url.compare(url.size() - suffix.size(), suffix.size(), suffix) == 0)
        << c.w << "x" << c.h << ": " << url;
  }
  // Two monitors of different shapes: a picture each.
  const std::vector<std::wstring> both = SelectPictureUrls(r, {{0, 0, 2560, 1440, true}, {2560, 0, 1280, 1024}});
  ASSERT_EQ(both.size(), 2u);
  EXPECT_NE(both[0].find(L"_2560x1440.jpg"), std::wstring::npos);
  EXPECT_NE(both[1].find(L"_1280x1024.jpg"), std::wstring::npos);
}

TEST_F(CatalogueTest, SubCategoryAndSearchPages) {
  http_->RequestAllClass();
  ASSERT_TRUE(events_.WaitEvents(1));
  auto classes = events_.Classes();
  // Ends as the last category that has children, if there is one.
  const lumora_class_struct* withChild = nullptr;
  for (const auto& c : classes)
    if (!c.children.empty()) withChild = &c;
  ASSERT_NE(withChild, nullptr);
  const lumora_subclass_struct& sub = withChild->children[0];
  http_->RequestWallpapers(withChild->id, sub.name, kReqGridPage, sub.id, 0, 10);
  http_->RequestWallpapers(kSearchClassId, sub.name, kReqSearchPage, -1, 0, 10);
  // Three events: the category list plus the two pages. The pages may arrive in either order, so
  // the loop below tells them apart by their code.
  ASSERT_TRUE(events_.WaitEvents(3));
  auto pages = events_.Pages();
  ASSERT_EQ(pages.size(), 2u) << (events_.Errors().empty() ? "" : platform::WideToUtf8(events_.Errors()[0].text));
  for (const auto& p : pages) {
    if (p.code == kReqGridPage) {
      EXPECT_EQ(p.subClassId, sub.id);
      EXPECT_EQ(p.classId, withChild->id);
    } else {
      EXPECT_EQ(p.classId, kSearchClassId);
    }
  }
}

// Each case scripts the next getwallpaper answer. Events pile up in the collector, so expected
// counts them and back() is the newest error. The cases show that a record needs a numeric id and
// a string class_id. A non-zero errno shows errmsg, or "" without one. A total of 0 gets its own
// message.
TEST_F(CatalogueTest, ErrorTableThroughTheServer) {
  struct Case {
    const char* body;
    int status;
    const wchar_t* text;
  } cases[] = {
      {"not json", 200, L"无法解析壁纸信息！"},
      {R"({"errno":0,"total":1,"data":[{"id":"5","class_id":"1"}]})", 200, L"无法解析壁纸信息！"},
      {R"({"errno":0,"total":1,"data":[{"id":5,"class_id":1}]})", 200, L"无法解析壁纸信息！"},
      {R"({"errno":7,"errmsg":"分类不存在"})", 200, L"分类不存在"},
      {R"({"errno":7})", 200, L""},
      {R"({"errno":0,"total":0,"data":[{"id":5,"class_id":"1"}]})", 200, L"该类型中目前没有壁纸！"},
      // The body of any status goes to the parser.
      {R"({"errno":9,"errmsg":"服务器错误"})", 500, L"服务器错误"},
  };
  size_t expected = 0;
  for (const auto& c : cases) {
    server_->AnswerNextWith("api/getwallpaper", 1, c.body, c.status);
    http_->RequestWallpapers(3, L"", kReqGridPage, -1, 0, 10);
    ASSERT_TRUE(events_.WaitEvents(++expected)) << c.body;
    auto errors = events_.Errors();
    ASSERT_EQ(errors.size(), expected) << c.body;
    EXPECT_EQ(errors.back().text, c.text) << c.body;
    EXPECT_EQ(errors.back().code, kReqGridPage);
  }
  // total >= 1 with an empty list is an empty page.
  server_->AnswerNextWith("api/getwallpaper", 1, R"({"errno":0,"total":4,"data":[]})");
  // A positive total with no data is delivered as a page, not as an error, and keeps its total of
  // 4.
  http_->RequestWallpapers(3, L"", kReqAutoPage, -1, 0, 10);
  ASSERT_TRUE(events_.WaitEvents(++expected));
  auto pages = events_.Pages();
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_TRUE(pages[0].records.empty());
  EXPECT_EQ(pages[0].total, 4);
}

// Unlike the page request, a non-200 category list answer is reported by its address, even when
// the body is valid JSON.
TEST_F(CatalogueTest, CategoryListErrors) {
  struct Case {
    const char* body;
    int status;
    bool addressText;
    const wchar_t* text;
  } cases[] = {
      {"not json", 200, false, L"无法获取壁纸类别！"},
      {R"({"errno":2,"errmsg":"维护中"})", 200, false, L"维护中"},
      {R"({"errno":0,"data":[{"id":"1"}]})", 200, false, L"无法获取壁纸类别！"},
      {R"({"errno":0,"data":[]})", 404, true, nullptr},
  };
  size_t expected = 0;
  for (const auto& c : cases) {
    server_->AnswerNextWith("api/getallclass", 1, c.body, c.status);
    http_->RequestAllClass();
    ASSERT_TRUE(events_.WaitEvents(++expected)) << c.body;
    auto errors = events_.Errors();
    ASSERT_EQ(errors.size(), expected) << c.body;
    EXPECT_EQ(errors.back().code, kReqClassList);
    // The address text is the base URL plus the endpoint path.
    if (c.addressText) EXPECT_EQ(platform::WideToUtf8(errors.back().text), server_->BaseUrl() + "api/getallclass");
    else EXPECT_EQ(errors.back().text, c.text);
  }
}

TEST_F(CatalogueTest, UnreachablePageServerIsAnAddressError) {
  // Port 1 on loopback has no listener here, so the request fails to connect.
  CHttpModule dead(nullptr, "http://127.0.0.1:1/");
  CatalogueCollector events(&dead);
  dead.RequestWallpapers(3, L"", kReqGridPage, -1, 0, 10);
  ASSERT_TRUE(events.WaitEvents(1));
  // The address in the error shows how the arguments map to the query: class 3, start 0, count 10.
  EXPECT_EQ(platform::WideToUtf8(events.Errors()[0].text),
            "http://127.0.0.1:1/api/getwallpaper?classid=3&start=0&count=10");
}

TEST_F(CatalogueTest, TooLongSearchIsRefusedWithoutARequest) {
  // A search of 100 wide characters must end in a single search-page error within two seconds.
  http_->RequestWallpapers(kSearchClassId, std::wstring(100, L'红'), kReqSearchPage, -1, 0, 10);
  ASSERT_TRUE(events_.WaitEvents(1, 2000));
  EXPECT_EQ(events_.Errors().size(), 1u);
  EXPECT_EQ(events_.Errors()[0].code, kReqSearchPage);
}

TEST_F(CatalogueTest, CategoryListRetriesUntilTheServerAnswers) {
  // The server refuses connections for 4.5 s. The list still arrives, and at least 3 s pass, so
  // the client kept retrying.
  server_->RefuseConnections(4500);
  auto start = std::chrono::steady_clock::now();
  http_->RequestAllClass();
  ASSERT_TRUE(events_.WaitEvents(1, 20000));
  EXPECT_EQ(events_.ClassLists(), 1u);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(3000));
}

// Against a dead address the category list keeps retrying. After 500 ms one worker is running.
// Destroying the client must stop it within a second and deliver no event.
TEST(CatalogueShutdown, RetryLoopStopsWithinASecondOfDestruction) {
  auto http = std::make_unique<CHttpModule>(nullptr, "http://127.0.0.1:1/");
  CatalogueCollector events(http.get());
  http->RequestAllClass();
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_EQ(http->RunningWorkers(), 1u);
  auto start = std::chrono::steady_clock::now();
  http.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
  EXPECT_EQ(events.Events(), 0u);
}
