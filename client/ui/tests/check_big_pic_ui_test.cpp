// The preview on the headless host against the reference server: paging
// across server pages, the last record, closing during a download, keep,
// set and save, and a picture server that breaks off.
#include <mutex>

#include "ClientWindowsTestEnv.h"
#include "core/DataModule.h"
#include "core/DownloaderModule.h"
#include "core/HttpModule.h"
#include "windows/CheckBigPicUI.h"

using namespace lumora;

namespace uiwin {
namespace {

// One delivery from the wallpaper-page signal. The code field keeps the request code so PagesOf
// can tell the grid's pages (kReqGridPage) from the preview's own fetches (kReqPreviewPage).
struct Page {
  std::vector<lumora_bizhi_struct> records;
  int total = 0, start = 0, code = 0;
};

class PreviewTest : public ClientWindowsTest {
 protected:
  PreviewTest() : ClientWindowsTest("preview") {}
  void SetUp() override {
    ClientWindowsTest::SetUp();
    // The slot stores every delivered page under lock_, because the tests read pages_ through
    // PagesOf while the signal keeps appending. The three unnamed ints are dropped.
    connection_ = core_->GetHttp()->ConnectWallpaperPage(
        [this](std::vector<lumora_bizhi_struct> records, int total, int start, int, int, int code) {
          std::lock_guard<std::mutex> lock(lock_);
          pages_.push_back({std::move(records), total, start, code});
        });
    // The main window's first page of class 1: what the grid shows.
    ASSERT_TRUE(Pump([&] { return !PagesOf(kReqGridPage).empty(); }));
    first_ = PagesOf(kReqGridPage).front();
    // Ten records and a total above 20 mean a second server page exists, which the paging test
    // needs for its fetch at start 10.
    ASSERT_EQ(first_.records.size(), 10u);
    ASSERT_GT(first_.total, 20);
    // Waits until the data module reports a page for the first record before any test opens a
    // preview on it.
    ASSERT_TRUE(Pump([&] { return !core_->GetData()->GetPageOf(first_.records[0].id).empty(); }));
  }
  void TearDown() override {
    // The preview goes first, while the main window that parents it and the core are still alive.
    // The signal is disconnected before the base teardown.
    preview_.reset();
    connection_.disconnect();
    ClientWindowsTest::TearDown();
  }
  // Returns copies taken under the lock, so a caller can index the result while more pages arrive.
  std::vector<Page> PagesOf(int code) {
    std::lock_guard<std::mutex> lock(lock_);
    std::vector<Page> out;
    for (const Page& p : pages_)
      if (p.code == code) out.push_back(p);
    return out;
  }
  CCheckBigPicUI& Open(int recordId, int total, int start = 0) {
    // The arguments are the record id, the list total and the start offset. The 1 and -1 are
    // passed as they stand.
    preview_ = std::make_unique<CCheckBigPicUI>(recordId, total, start, 1, -1);
    EXPECT_NE(preview_->Create(main_->GetHWND(), CCheckBigPicUI::kClassName, WS_VISIBLE | WS_OVERLAPPEDWINDOW,
                               WS_EX_STATICEDGE, 0, 0, 600, 320),
              nullptr);
    // Renders once and frees the surface, so layout has run before the tests look up controls and
    // thumbnails.
    cairo_surface_destroy(host_->Render(preview_->GetHWND()));
    return *preview_;
  }
  kit::CControlUI* Get(const wchar_t* name) { return preview_->PaintManager().FindControl(name); }
  // Thumbnail names count from 1 and follow the record's place in the whole list. Record index 3
  // is small4, and on the page starting at 10 they run small11 to small20.
  kit::COptionUI* Thumb(int n) { return dynamic_cast<kit::COptionUI*>(Get((L"small" + std::to_wstring(n)).c_str())); }
  // True only when a big and a small arrow are both enabled. A page fetch disables them until the
  // page arrives.
  bool ArrowsEnabled() { return Get(L"bigright")->IsEnabled() && Get(L"smallleft")->IsEnabled(); }

  std::mutex lock_;
  std::vector<Page> pages_;
  Page first_;
  boost::signals2::scoped_connection connection_;
  std::unique_ptr<CCheckBigPicUI> preview_;
};

TEST_F(PreviewTest, OpensOnTheRecordOverTheWorkAreaAndStepsWithinThePage) {
  Open(first_.records[3].id, first_.total);
  RECT rc{};
  kit::GetWindowRect(preview_->GetHWND(), &rc);
  // The window is expected to cover 1920 x 1040 even though Create asked for 600 x 320.
  EXPECT_EQ(rc.right - rc.left, 1920);
  EXPECT_EQ(rc.bottom - rc.top, 1040);
  EXPECT_TRUE(Thumb(4)->IsSelected());
  EXPECT_EQ(preview_->CurrentId(), first_.records[3].id);
  EXPECT_EQ(static_cast<int>(Get(L"setbz")->GetTag()), first_.records[3].id);
  Notify(*preview_, Get(L"bigright"), L"click");
  // The step is checked only after the host clock moves on by 10 ms.
  host_->AdvanceClock(10);
  EXPECT_EQ(preview_->CurrentId(), first_.records[4].id);
  // Two back steps from index 4 land on index 2.
  Notify(*preview_, Get(L"smallleft"), L"click");
  Notify(*preview_, Get(L"bigleft"), L"click");
  host_->AdvanceClock(10);
  EXPECT_EQ(preview_->CurrentId(), first_.records[2].id);
  // Thumbnails and the big picture arrive.
  ASSERT_TRUE(Pump([&] { return !std::wstring(Thumb(3)->GetForeImage()).empty() && !preview_->LoadingShown(); }));
  PumpFor(300);
  ASSERT_TRUE(host_->RenderToPng(preview_->GetHWND(), Shot("preview")));
}

TEST_F(PreviewTest, NextOnTheTenthRecordFetchesTheNextPageAndShowsItsFirstRecord) {
  Open(first_.records[9].id, first_.total);
  EXPECT_TRUE(Thumb(10)->IsSelected());
  // Counts the preview fetches so far, so exactly one new fetch can be asserted after the click.
  const size_t before = PagesOf(kReqPreviewPage).size();
  Notify(*preview_, Get(L"smallright"), L"click");
  // Right after the click the arrows are disabled and Start is already 10. The new page's
  // thumbnails have no pictures yet.
  EXPECT_FALSE(ArrowsEnabled());
  EXPECT_EQ(preview_->Start(), 10);
  for (int n = 11; n <= 20; ++n) EXPECT_EQ(std::wstring(Thumb(n)->GetForeImage()), L"file=''") << n;
  ASSERT_TRUE(Pump([&] { return ArrowsEnabled(); }));
  std::vector<Page> seen = PagesOf(kReqPreviewPage);
  ASSERT_EQ(seen.size(), before + 1);
  EXPECT_EQ(seen.back().start, 10);
  // The page fetched at start 10 opens on its first record, which is thumbnail 11.
  EXPECT_EQ(preview_->CurrentId(), seen.back().records[0].id);
  EXPECT_TRUE(Thumb(11)->IsSelected());
  // And back: the first page again, its last record.
  Notify(*preview_, Get(L"bigleft"), L"click");
  ASSERT_TRUE(Pump([&] { return ArrowsEnabled(); }));
  EXPECT_EQ(preview_->Start(), 0);
}

TEST_F(PreviewTest, NextOnTheLastRecordOfTheListDoesNothing) {
  struct Case {
    int index, total;
  } cases[] = {{4, 5}, {9, 10}};
  for (const Case& c : cases) {
    Open(first_.records[c.index].id, c.total);
    const size_t before = PagesOf(kReqPreviewPage).size();
    for (const wchar_t* arrow : {L"bigright", L"smallright"}) Notify(*preview_, Get(arrow), L"click");
    PumpFor(300);
    EXPECT_EQ(preview_->CurrentId(), first_.records[c.index].id) << c.total;
    // No fetch is made, and the arrows stay enabled because no request is pending.
    EXPECT_EQ(PagesOf(kReqPreviewPage).size(), before) << c.total;
    EXPECT_TRUE(ArrowsEnabled());
  }
}

TEST_F(PreviewTest, AFailedPageRequestSaysSoAndLeavesThePageUsable) {
  Open(first_.records[9].id, first_.total);
  // Only the next call to api/getwallpaper fails with status 500. The second click below fetches
  // normally.
  server_.FailNextWithStatus("api/getwallpaper", 1, 500);
  Notify(*preview_, Get(L"bigright"), L"click");
  ASSERT_TRUE(Pump([&] { return !messages_.empty(); }));
  EXPECT_EQ(messages_[0], L"获取壁纸信息出错啦!|");
  EXPECT_TRUE(ArrowsEnabled());
  // After the failure Start stays 0, so the same click can retry.
  EXPECT_EQ(preview_->Start(), 0);
  Notify(*preview_, Get(L"bigright"), L"click");
  ASSERT_TRUE(Pump([&] { return ArrowsEnabled() && preview_->Start() == 10; }));
}

TEST_F(PreviewTest, ClosingDuringABigDownloadLeavesTheResultUntouched) {
  // Picture downloads are held back so they are still running when the preview is destroyed below.
  server_.DelayNext("pictures/", 30, 1500);
  Open(first_.records[5].id, first_.total);
  EXPECT_TRUE(preview_->LoadingShown());
  preview_.reset();
  EXPECT_TRUE(CCheckBigPicUI::PreviewClosed());
  // The downloads end after the preview went; nothing of it is touched (ASan watches).
  ASSERT_TRUE(Pump([&] { return core_->GetDownloader()->RunningWorkers() == 0; }, 30000));
  PumpFor(200);
  EXPECT_TRUE(messages_.empty());
}

TEST_F(PreviewTest, KeepSetAndSaveWithPicturesNotYetDownloaded) {
  Open(first_.records[1].id, first_.total);
  answer_ = 1;
  const std::string stored = Folder(&CConfigModule::GetStoredPath);
  const std::string bizhi = Folder(&CConfigModule::GetBizhiPath);
  Notify(*preview_, Get(L"addstored"), L"click");
  ASSERT_TRUE(Pump([&] { return !messages_.empty(); }));
  EXPECT_EQ(messages_.back(), L"壁纸收藏成功|点击打开收藏目录");
  EXPECT_EQ(FileCount(stored), 1u);
  // The picture is written only to the favourites folder, not first into the wallpaper folder.
  EXPECT_EQ(FileCount(bizhi), 0u);  // straight into the favourites
  EXPECT_EQ(std::wstring(static_cast<kit::CButtonUI*>(Get(L"addstored"))->GetNormalImage()),
            L"res='206' restype='png' source='148,0,222,16'");

  messages_.clear();
  Notify(*preview_, Get(L"setbz"), L"click");
  ASSERT_TRUE(Pump([&] { return !messages_.empty(); }));
  EXPECT_EQ(messages_.back(), L"设置壁纸成功|");
  EXPECT_EQ(FileCount(Folder(&CConfigModule::GetChangePath)), 1u);

  // The picture server breaks off: a message, and the local pictures stay as they were.
  messages_.clear();
  Notify(*preview_, Get(L"bigright"), L"click");
  // Record 2's picture is not downloaded yet, so saving it goes through the truncated download.
  host_->AdvanceClock(10);
  server_.TruncateNext("pictures/", 5);
  Notify(*preview_, Get(L"savelocal"), L"click");
  ASSERT_TRUE(Pump([&] { return !messages_.empty(); }));
  EXPECT_EQ(messages_.back(), L"保存到本地出错啦!|");
  // The failed download leaves the local folder empty.
  EXPECT_EQ(FileCount(Folder(&CConfigModule::GetLocalPath)), 0u);
  // Saving a picture that is there copies it.
  messages_.clear();
  // Back to record 1, whose picture the earlier set already fetched.
  Notify(*preview_, Get(L"bigleft"), L"click");
  host_->AdvanceClock(10);
  answer_ = 2;  // the link opens the folder
  Notify(*preview_, Get(L"savelocal"), L"click");
  // Exactly one message right after the click, with no pump in between. The copy of a present file
  // finishes within the click.
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_.back(), L"壁纸保存成功|点击打开保存目录");
  EXPECT_EQ(FileCount(Folder(&CConfigModule::GetLocalPath)), 1u);
  ASSERT_EQ(opened_.size(), 1u);
}

}  // namespace
}  // namespace uiwin
