// Automatic change and the pendant's quick change, driven the way the
// windows drive them, over a core whose requests are recorded.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "core/AutoChange.h"
#include "core/Companion.h"
#include "core/ConfigModule.h"
#include "core/CoreModule.h"
#include "core/DataModule.h"
#include "core/KernelModule.h"
#include "core/QuickChange.h"
#include "TestEnv.h"
#include "platform/encoding.h"

using namespace lumora;
using namespace lumora::testing;

namespace {

// One recorded page request; the start argument of RequestWallpapers is not kept.
struct PageRequest {
  int classId;
  std::wstring word;
  int code;
  int subClassId;
  int count;
};
struct DownloadRequest {
  std::wstring url, folder, name;
  int id, code;
};

// The real core, except that network requests and wallpaper changes are recorded.
class RecordingHost : public CCoreChangeHost {
 public:
  using CCoreChangeHost::CCoreChangeHost;
  // Page requests and downloads are only appended to the lists, never sent, so the tests can check
  // their arguments in order.
  void RequestWallpapers(int classId, const std::wstring& word, int code, int subClassId, int, int count) override {
    pages.push_back({classId, word, code, subClassId, count});
  }
  void Download(const std::wstring& url, const std::wstring& folder, const std::wstring& name, int id,
                int code) override {
    downloads.push_back({url, folder, name, id, code});
  }
  // The favourites pick applies its picture from the kernel's worker thread, so applied is guarded
  // by mutex. Tests lock it before reading.
  bool SetWallpaper(const std::wstring& path) override {
    std::lock_guard<std::mutex> lock(mutex);
    applied.push_back(path);
    return true;
  }
  // The apply runs at once on the caller's thread, so its effect is visible as soon as the call
  // returns.
  void SetWallpaperAsync(const std::wstring& path) override { SetWallpaper(path); }
  // Returns the record's url as it is, so download names follow from Record's url.
  std::wstring SelectPictureUrl(const lumora_bizhi_struct& r) override { return r.url; }
  void ReportAutoChange(int intervalMs, int classId) override { reports.emplace_back(intervalMs, classId); }

  std::vector<PageRequest> pages;
  std::vector<DownloadRequest> downloads;
  std::mutex mutex;
  std::vector<std::wstring> applied;
  std::vector<std::pair<int, int>> reports;
};

// The url ends in p<id>.jpg, and that name is what downloads and cached files are called, e.g.
// Record(1) gives p1.jpg.
lumora_bizhi_struct Record(int id) {
  lumora_bizhi_struct r;
  r.id = id;
  r.url = L"http://127.0.0.1:9/pictures/p" + std::to_wstring(id) + L".jpg";
  return r;
}

std::vector<lumora_bizhi_struct> Page(int first, int count) {
  std::vector<lumora_bizhi_struct> page;
  for (int i = 0; i < count; ++i) page.push_back(Record(first + i));
  return page;
}

// core_ is declared before host_, so the host is built over a core that already exists. Each test
// gets its own temporary home and config.
class ChangeTest : public ::testing::Test {
 protected:
  TempHome home_{"change"};
  std::unique_ptr<CCoreModule> core_ = std::make_unique<CCoreModule>(home_.Options());
  RecordingHost host_{core_.get()};
  CConfigModule* config() { return core_->GetConfig(); }
};

}  // namespace

// The chosen ids 3;5;9 are walked round and round: 3, 5, 9, 3, 5. autochangetime=2 selects 300000
// ms from the interval table, and that value is reported on every tick. Each page asks for 10
// records with sub-class -1.
TEST_F(ChangeTest, TicksWalkTheChosenIdsInOrder) {
  WriteFile(home_.ConfigPath(), "[config]\nflclasses=3;5;9;\nautochangetime=2\n");
  CAutoChange autoChange(&host_);
  for (int i = 0; i < 5; ++i) autoChange.Tick();
  ASSERT_EQ(host_.pages.size(), 5u);
  const int expected[] = {3, 5, 9, 3, 5};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(host_.pages[i].classId, expected[i]);
    EXPECT_EQ(host_.pages[i].code, kReqAutoPage);
    EXPECT_EQ(host_.pages[i].subClassId, -1);
    EXPECT_EQ(host_.pages[i].count, 10);
    EXPECT_EQ(host_.reports[i], std::make_pair(300000, expected[i]));
  }
}

// The tick has just used index 0 and moved to index 1. Removing 3 leaves {5, 9}, where index 1 is
// 9. The next index, 2, is past the end and wraps to 0, which is 5.
TEST_F(ChangeTest, RemovingAnIdKeepsTheRotationIndex) {
  WriteFile(home_.ConfigPath(), "[config]\nflclasses=3;5;9;\n");
  CAutoChange autoChange(&host_);
  autoChange.Tick();           // 3, index 1
  config()->RemoveFlClass(3);  // {5, 9}: index 1 is now 9
  autoChange.Tick();
  autoChange.Tick();  // past the end: back to 5
  ASSERT_EQ(host_.pages.size(), 3u);
  EXPECT_EQ(host_.pages[1].classId, 9);
  EXPECT_EQ(host_.pages[2].classId, 5);
}

// Ids 7 and 8 are found as children of stored class 3. Id 7 asks for the parent class 3, with the
// child's name as the word and 7 as the sub-class.
TEST_F(ChangeTest, SubCategoryTickAsksByParentAndName) {
  core_->GetData()->StoreClasses({lumora_class_struct{3, L"风景", L"1", L"", {{3, 7, L"红色"}, {3, 8, L""}}}});
  config()->AddFlClass(7);
  config()->AddFlClass(8);
  CAutoChange autoChange(&host_);
  autoChange.Tick();
  autoChange.Tick();  // a sub-category without a name asks for nothing
  ASSERT_EQ(host_.pages.size(), 1u);
  EXPECT_EQ(host_.pages[0].classId, 3);
  EXPECT_EQ(host_.pages[0].word, L"红色");
  EXPECT_EQ(host_.pages[0].subClassId, 7);
}

// With nothing chosen and no stored categories, the tick still asks for a page, for class -1.
TEST_F(ChangeTest, NoChoiceAndNoCategoriesAsksForClassMinusOne) {
  CAutoChange autoChange(&host_);
  autoChange.Tick();
  ASSERT_EQ(host_.pages.size(), 1u);
  EXPECT_EQ(host_.pages[0].classId, -1);
}

// The favourites tick makes a random pick in the stored folder on the kernel's thread. An empty
// folder answers through the folder-empty signal with kReqAutoRandomFavourite, and nothing is
// requested or applied. The slots are disconnected before autoChange goes out of scope.
TEST_F(ChangeTest, FavouritesTickWithEmptyFolderChangesNothing) {
  config()->AddFlClass(kFavouritesClassId);
  CAutoChange autoChange(&host_);
  std::atomic<int> empties{0};
  auto c1 = core_->GetKernel()->ConnectFileFound([&](std::wstring p, int code) { autoChange.OnFileFound(p, code); });
  auto c2 = core_->GetKernel()->ConnectFolderEmpty([&](std::wstring, int code) {
    if (code == kReqAutoRandomFavourite) ++empties;
  });
  autoChange.Tick();
  ASSERT_TRUE(WaitUntil([&] { return empties == 1; }));
  EXPECT_TRUE(host_.pages.empty());
  std::lock_guard<std::mutex> lock(host_.mutex);
  EXPECT_TRUE(host_.applied.empty());
  c1.disconnect();
  c2.disconnect();
}

// The one stored file is the random pick; OnFileFound applies it. The wait locks the host mutex
// because the apply happens on the kernel's thread.
TEST_F(ChangeTest, FavouritesTickAppliesAStoredPicture) {
  config()->AddFlClass(kFavouritesClassId);
  std::string stored = platform::WideToUtf8(config()->GetStoredPath()) + "/fav.jpg";
  WriteFile(stored, "x");
  CAutoChange autoChange(&host_);
  auto c = core_->GetKernel()->ConnectFileFound([&](std::wstring p, int code) { autoChange.OnFileFound(p, code); });
  autoChange.Tick();
  ASSERT_TRUE(WaitUntil([&] {
    std::lock_guard<std::mutex> lock(host_.mutex);
    return host_.applied.size() == 1;
  }));
  EXPECT_EQ(platform::WideToUtf8(host_.applied[0]), stored);
  c.disconnect();
}

// The first page's picture is not yet in the auto-change folder, so one download is asked for.
// After OnDownloaded reports the file it is applied. The same record then finds the file cached
// and is applied with no new download. An empty page, a page with the grid code, and a report with
// 1 and no path change nothing. The result is two applies and one download.
TEST_F(ChangeTest, PageAppliesACachedPictureOrDownloadsIt) {
  CAutoChange autoChange(&host_);
  autoChange.OnWallpaperPage({Record(1)}, kReqAutoPage);
  ASSERT_EQ(host_.downloads.size(), 1u);
  EXPECT_EQ(host_.downloads[0].name, L"p1.jpg");
  EXPECT_EQ(host_.downloads[0].folder, config()->GetAutoChangePath());
  EXPECT_EQ(host_.downloads[0].code, kReqAutoPicture);
  std::wstring path = config()->GetAutoChangePath() + L"/p1.jpg";
  WriteFile(platform::WideToUtf8(path), "x");
  autoChange.OnDownloaded(0, path, kReqAutoPicture);
  autoChange.OnWallpaperPage({Record(1)}, kReqAutoPage);  // now cached
  autoChange.OnWallpaperPage({}, kReqAutoPage);
  autoChange.OnWallpaperPage({Record(2)}, kReqGridPage);  // not ours
  autoChange.OnDownloaded(1, L"", kReqAutoPicture);
  EXPECT_EQ(host_.downloads.size(), 1u);
  EXPECT_EQ(host_.applied, (std::vector<std::wstring>{path, path}));
}

// Start enables auto-change and stores position 0 in place of the default 30. OnIntervalChanged(5)
// returns 3600000, and Stop returns the stored 5. IntervalMs gives the last entry, 24 h, for a
// position past 9.
TEST_F(ChangeTest, StartStopAndTheIntervalTable) {
  CAutoChange autoChange(&host_);
  EXPECT_EQ(autoChange.Start(), 0);  // the default 30 reads as position 0
  EXPECT_TRUE(config()->GetAutoChange());
  EXPECT_EQ(config()->GetAutoChangeTime(), 0);
  EXPECT_EQ(autoChange.OnIntervalChanged(5), 3600000);
  EXPECT_EQ(autoChange.Stop(), 5);
  EXPECT_FALSE(config()->GetAutoChange());
  const int ms[] = {30000, 60000, 300000, 600000, 1800000, 3600000, 7200000, 21600000, 43200000, 86400000};
  for (int i = 0; i < 10; ++i) EXPECT_EQ(CAutoChange::IntervalMs(i), ms[i]);
  EXPECT_EQ(CAutoChange::IntervalMs(30), 86400000);
  EXPECT_EQ(CAutoChange::IntervalLabel(0), L"30秒");
  EXPECT_EQ(CAutoChange::IntervalLabel(9), L"24小时");
}

// An empty change folder makes FillReserve ask for seven reserve pages of 50. A quick page that
// answers a click made before any reserve arrived downloads one picture and applies nothing.
TEST_F(ChangeTest, EmptyChangeFolderAsksForSevenReservePages) {
  CQuickChange quick(&host_);
  quick.FillReserve();
  ASSERT_EQ(host_.pages.size(), 7u);
  for (const auto& p : host_.pages) {
    EXPECT_EQ(p.code, kReqPendantReservePage);
    EXPECT_EQ(p.count, 50);
  }
  // A click before any reserve page arrived applies nothing at once.
  quick.QuickChange();
  quick.OnWallpaperPage(Page(1, 5), kReqPendantQuickPage);
  std::lock_guard<std::mutex> lock(host_.mutex);
  EXPECT_TRUE(host_.applied.empty());
  EXPECT_EQ(host_.downloads.size(), 1u);
}

// Five files are already there, so FillReserve asks for only 7 - 5 = 2 pages. The two download
// reports together raise the count by one, from 5 to 6.
TEST_F(ChangeTest, ReserveCountsWhatIsThere) {
  for (int i = 0; i < 5; ++i)
    WriteFile(platform::WideToUtf8(config()->GetChangePath()) + "/c" + std::to_string(i) + ".jpg", "x");
  CQuickChange quick(&host_);
  quick.FillReserve();
  EXPECT_EQ(quick.ReserveCount(), 5);
  EXPECT_EQ(host_.pages.size(), 2u);
  quick.OnDownloaded(0, kReqPendantPicture);
  quick.OnDownloaded(1, kReqPendantPicture);
  EXPECT_EQ(quick.ReserveCount(), 6);
}

// A reserve page of two records downloads only its first record, id 100 + 10i, with the
// pendant-picture code. A page of one record downloads nothing.
TEST_F(ChangeTest, ReservePageOfTwoYieldsItsFirst) {
  CQuickChange quick(&host_);
  for (int i = 0; i < 5; ++i) {
    host_.downloads.clear();
    quick.OnWallpaperPage(Page(100 + 10 * i, 2), kReqPendantReservePage);
    ASSERT_EQ(host_.downloads.size(), 1u);
    EXPECT_EQ(host_.downloads[0].id, 100 + 10 * i);
    EXPECT_EQ(host_.downloads[0].code, kReqPendantPicture);
  }
  host_.downloads.clear();
  quick.OnWallpaperPage(Page(1, 1), kReqPendantReservePage);  // fewer than two: nothing
  EXPECT_TRUE(host_.downloads.empty());
}

// The seven reserve pages of a fill arrive within a second with the same
// records: they must still give seven different pictures.
TEST_F(ChangeTest, ReservePagesOfOneFillGiveDifferentPictures) {
  // Seven identical 50-record pages in one fill yield seven distinct names. When the page's
  // choice, p200, already exists, nothing is downloaded and one more reserve page is asked for
  // instead.
  CQuickChange quick(&host_);
  quick.FillReserve();
  for (int i = 0; i < 7; ++i) quick.OnWallpaperPage(Page(1, 50), kReqPendantReservePage);
  ASSERT_EQ(host_.downloads.size(), 7u);
  std::set<std::wstring> names;
  for (const auto& d : host_.downloads) names.insert(d.name);
  EXPECT_EQ(names.size(), 7u);
  // A picture already in the folder is not fetched again.
  WriteFile(platform::WideToUtf8(config()->GetChangePath()) + "/p200.jpg", "x");
  host_.downloads.clear();
  host_.pages.clear();
  quick.OnWallpaperPage({Record(200), Record(201)}, kReqPendantReservePage);
  EXPECT_TRUE(host_.downloads.empty());
  EXPECT_EQ(host_.pages.size(), 1u);  // another page is asked for instead
}

// Each click counts once in g_quickChangeCount, whether or not a download follows. Every
// downloaded name must differ from each of the up to eight names before it. At most eight names
// are kept in RecentNames.
TEST_F(ChangeTest, QuickChangeNeverRepeatsOneOfTheLastEight) {
  // Pages of 10 names out of 12: the recent list must keep the last eight apart.
  CQuickChange quick(&host_);
  std::vector<std::wstring> used;
  int before = lumora::g_quickChangeCount;
  for (int click = 0; click < 100; ++click) {
    quick.QuickChange();
    host_.downloads.clear();
    host_.pages.clear();
    quick.OnWallpaperPage(Page(click % 5, 10), kReqPendantQuickPage);
    if (!host_.downloads.empty()) used.push_back(host_.downloads[0].name);
  }
  EXPECT_EQ(lumora::g_quickChangeCount - before, 100);
  ASSERT_GT(used.size(), 10u);
  for (size_t i = 1; i < used.size(); ++i)
    for (size_t back = 1; back <= 8 && back <= i; ++back) ASSERT_NE(used[i], used[i - back]) << "click " << i;
  EXPECT_LE(quick.RecentNames().size(), 8u);
}

// Each quick page applies a reserve picture instead of downloading one of its records. r1 and r2
// are each applied once. By the third page both are recent, so nothing more is applied.
TEST_F(ChangeTest, QuickChangeAppliesFromTheReserveAndGivesUpWhenAllAreRecent) {
  std::string change = platform::WideToUtf8(config()->GetChangePath());
  WriteFile(change + "/r1.jpg", "x");
  WriteFile(change + "/r2.jpg", "x");
  CQuickChange quick(&host_);
  quick.FillReserve();
  ASSERT_EQ(quick.ReserveCount(), 2);
  int clicks = 0;
  for (int id = 1; id <= 3; ++id) {
    quick.OnWallpaperPage({Record(id * 2), Record(id * 2 + 1000)}, kReqPendantQuickPage);
    ++clicks;
  }
  std::lock_guard<std::mutex> lock(host_.mutex);
  // Two reserve pictures, each once; the third click finds both recent.
  ASSERT_EQ(host_.applied.size(), 2u);
  EXPECT_NE(host_.applied[0], host_.applied[1]);
}

// The .part3 file is a download still running and is not counted, so the reserve holds one
// picture. Of the two quick pages, only the first applies r1; the second finds it recent.
TEST_F(ChangeTest, DownloadsInProgressAreNeverPartOfTheReserve) {
  std::string change = platform::WideToUtf8(config()->GetChangePath());
  WriteFile(change + "/r1.jpg", "x");
  WriteFile(change + "/p9.jpg.part3", "half a picture");  // a download still running
  CQuickChange quick(&host_);
  quick.FillReserve();
  EXPECT_EQ(quick.ReserveCount(), 1);
  for (int id = 1; id <= 2; ++id) quick.OnWallpaperPage({Record(id * 2), Record(id * 2 + 1000)}, kReqPendantQuickPage);
  std::lock_guard<std::mutex> lock(host_.mutex);
  EXPECT_EQ(host_.applied, (std::vector<std::wstring>{config()->GetChangePath() + L"/r1.jpg"}));
}

// Names ending in ".part" followed by digits are removed from change and small the first time the
// core hands out each folder. "notes.part", "a.partial" and "x.part1.jpg" do not fit that form and
// stay. GetSmallPath is called only for this effect.
TEST_F(ChangeTest, DownloadsAKilledRunLeftGoAtTheFirstUse) {
  // The default save folder of this home, filled before the core hands it out.
  const std::string save = home_.AppData() + "/lumora";
  const char* kept[] = {"r1.jpg", "notes.part", "a.partial", "x.part1.jpg"};
  const char* stale[] = {"p9.jpg.part3", "q.jpg.part12"};
  for (const char* folder : {"/change", "/small"}) {
    std::filesystem::create_directories(save + folder);
    for (const char* name : kept) WriteFile(save + folder + "/" + name, "x");
    for (const char* name : stale) WriteFile(save + folder + "/" + name, "x");
  }
  ASSERT_EQ(platform::WideToUtf8(config()->GetChangePath()), save + "/change");
  config()->GetSmallPath();
  for (const char* folder : {"/change", "/small"}) {
    for (const char* name : kept) EXPECT_TRUE(std::filesystem::exists(save + folder + "/" + name)) << folder << name;
    for (const char* name : stale) EXPECT_FALSE(std::filesystem::exists(save + folder + "/" + name)) << folder << name;
  }
}
