// The main window on the headless host, driven by control name against the
// reference server, through libLumoraBus.so as the launcher loads it.
#include <cairo.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <tuple>
#include <vector>

#include "../../core/tests/TestEnv.h"
#include "core/ConfigModule.h"
#include "core/CoreModule.h"
#include "core/DataModule.h"
#include "core/DownloaderModule.h"
#include "core/HttpModule.h"
#include "core/PictureUrl.h"
#include "base/DownloadRequests.h"
#include "base/WindowLife.h"
#include "controls/ListExUI.h"
#include "controls/TabLayoutExUI.h"
#include "kit/host/HeadlessHost.h"
#include "main/ChildUI.h"
#include "main/MainUI.h"
#include "platform/encoding.h"
#include "testsupport/reference_server.h"

using namespace lumora;
using namespace lumora::testing;
namespace fs = std::filesystem;

namespace {

// One page result as the HTTP page signal delivered it: class and sub-class ids, start offset,
// total count, number of records in this page and result code.
struct PageSeen {
  int classId, subClassId, start, total, count, code;
};

// Each test gets its own reference server, its own temporary home and a core module pointed at
// that server, and the main window is created and shown. Page results are recorded under a mutex
// from whichever thread emits them. Message boxes go through the window hooks into messages_ as
// text|link and are answered with answer_.
class MainWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host_ = &kit::HeadlessHost::Install();
    core_ = CCoreModule::Create(home_.Options(server_.BaseUrl()));
    // Connected before the window is created, so the first page the window requests is recorded
    // too.
    pageConnection_ = core_->GetHttp()->ConnectWallpaperPage(
        [this](std::vector<lumora_bizhi_struct> records, int total, int start, int classId, int subClassId, int code) {
          std::lock_guard<std::mutex> lock(lock_);
          pages_.push_back({classId, subClassId, start, total, static_cast<int>(records.size()), code});
        });
    GetMainWindowHooks().messageBox = [this](HWND, const std::wstring& text, const std::wstring& link) {
      messages_.push_back(text + L"|" + link);
      return answer_;
    };
    // false: not started hidden, unlike MainWindowHidden, which passes true.
    window_ = std::make_unique<CMainUI>(false);
    ASSERT_NE(window_->CreateMainWindow(), nullptr);
    kit::ShowWindow(window_->GetHWND(), SW_SHOWNORMAL);
  }
  void TearDown() override {
    // The window goes before the core it uses. The hooks are reset so no later test calls into
    // this fixture's captured this, and the signal is disconnected before the core is released.
    window_.reset();
    GetMainWindowHooks() = MainWindowHooks();
    pageConnection_.disconnect();
    core_.reset();
    CCoreModule::Release();
  }

  // Runs the window's queue and timers until the predicate holds.
  bool Pump(const std::function<bool()>& ready, int timeoutMs = 15000) {
    // Each poll advances the host clock by 20 ms so the window's timers fire while waiting. The
    // result is false on timeout.
    return WaitUntil(
        [&] {
          host_->AdvanceClock(20);
          return ready();
        },
        timeoutMs);
  }
  // Lays the window out as a paint does.
  void Layout() { cairo_surface_destroy(host_->Render(window_->GetHWND())); }
  void PumpFor(int ms) {
    // The predicate never holds, so this runs for the full time and its result is dropped.
    Pump([] { return false; }, ms);
  }
  size_t PageCount() {
    std::lock_guard<std::mutex> lock(lock_);
    return pages_.size();
  }
  // Precondition: at least one page has arrived, since back() on an empty vector is undefined.
  PageSeen LastPage() {
    std::lock_guard<std::mutex> lock(lock_);
    return pages_.back();
  }
  kit::CControlUI* Find(const wchar_t* name) { return window_->PaintManager().FindControl(name); }
  // Waits for the class bar and the first page of thumbnails.
  void WaitForFirstPage() {
    // FindPages(1) stays null until the holder for class 1 exists; a positive total means its
    // first answer has arrived.
    ASSERT_TRUE(Pump([&] { return window_->FindPages(1) && window_->FindPages(1)->total > 0; }));
  }
  // Only items named "class" count; other items in the bar are skipped, and an absent bar gives an
  // empty list.
  std::vector<kit::CControlUI*> ClassOptions() {
    kit::CContainerUI* bar = window_->ClassBar();
    std::vector<kit::CControlUI*> options;
    for (int i = 0; bar && i < bar->GetCount(); ++i)
      if (bar->GetItemAt(i)->GetName() == L"class") options.push_back(bar->GetItemAt(i));
    return options;
  }
  // Hands the notification straight to the window's handler, as a control would, with no mouse
  // input involved.
  void Notify(kit::CControlUI* sender, const wchar_t* type) {
    kit::TNotifyUI msg;
    msg.sType = type;
    msg.pSender = sender;
    window_->Notify(msg);
  }
  // Takes the first entry of the built pages and finds the first "container1" cell in it, then the
  // named control inside that cell. Null if no page is built yet or the names are absent.
  kit::CControlUI* FirstCell(const wchar_t* name, int listId) {
    const ClassPages* pages = window_->FindPages(listId);
    if (!pages || pages->built.empty()) return nullptr;
    kit::CControlUI* cell = window_->PaintManager().FindSubControlByName(pages->built.begin()->second, L"container1");
    return cell ? window_->PaintManager().FindSubControlByName(cell, name) : nullptr;
  }

  ReferenceServer server_;
  TempHome home_{"mainui"};
  kit::HeadlessHost* host_ = nullptr;
  std::shared_ptr<CCoreModule> core_;
  std::unique_ptr<CMainUI> window_;
  boost::signals2::connection pageConnection_;
  std::mutex lock_;
  std::vector<PageSeen> pages_;
  std::vector<std::wstring> messages_;
  // The value every diverted message box returns; 0 unless a test changes it.
  int answer_ = 0;
};

TEST_F(MainWindowTest, ClassBarFillsFromTheCatalogueAndTheFirstPageShowsThumbnails) {
  WaitForFirstPage();
  const auto& classes = core_->GetData()->GetClassMap();
  // The trailing option has no class of its own, so the bar holds one option more than the class
  // map.
  EXPECT_EQ(ClassOptions().size(), classes.size() + 1);  // plus "主题色系"
  EXPECT_EQ(ClassOptions().back()->GetText(), L"主题色系");
  PageSeen first = LastPage();
  EXPECT_EQ(first.classId, 1);
  EXPECT_EQ(first.start, 0);
  // Thumbnails land in the small folder and the picture controls are enabled.
  ASSERT_TRUE(Pump([&] {
    kit::CControlUI* pic = FirstCell(L"pic", 1);
    return pic && pic->IsEnabled();
  }));
  EXPECT_FALSE(fs::is_empty(platform::WideToUtf8(core_->GetConfig()->GetSmallPath())));
  // The render is written beside the temporary home so the first page can be inspected after the
  // run.
  EXPECT_TRUE(host_->RenderToPng(window_->GetHWND(), home_.Dir() + "/../mainui-first-page.png"));
}

TEST_F(MainWindowTest, ClassSubClassAndColourRequestTheirPages) {
  WaitForFirstPage();
  std::vector<kit::CControlUI*> options = ClassOptions();
  ASSERT_GE(options.size(), 3u);
  // Each class option carries its class id as decimal text in its user data.
  const int secondId = std::wcstol(options[1]->GetUserData().GetData(), nullptr, 10);
  struct Case {
    const char* what;
    std::function<void()> act;
    int classId, subClassId;
  };
  lumora_class_struct second = core_->GetData()->GetClass(secondId);
  ASSERT_FALSE(second.children.empty());
  const int subId = second.children.front().id;
  // Each case acts, waits for a new page result, then checks the ids requested and the window's
  // current sub-class against the values given for that action.
  std::vector<Case> cases = {
      {"class click", [&] { Notify(options[1], L"click"); }, secondId, -1},
      {"sub-class", [&] { window_->SelectSubClass(subId, true); }, secondId, subId},
      {"colour option", [&] { Notify(options.back(), L"click"); }, -2, -3},
      {"colour swatch", [&] { window_->SelectSubClass(-7, false); }, -2, -7},
  };
  for (const Case& c : cases) {
    size_t before = PageCount();
    c.act();
    ASSERT_TRUE(Pump([&] { return PageCount() > before; })) << c.what;
    PageSeen seen = LastPage();
    EXPECT_EQ(seen.classId, c.classId) << c.what;
    EXPECT_EQ(seen.subClassId, c.subClassId) << c.what;
    EXPECT_EQ(window_->CurrentSubClassId(), c.subClassId) << c.what;
  }
  // The same sub-class twice keeps exactly one selected for its class.
  window_->SelectSubClass(subId, false);
  window_->SelectSubClass(subId, false);
  // The selection is keyed by class id; selecting the same sub-class twice must not add a second
  // copy.
  EXPECT_EQ(window_->SelectedSubClasses().at(secondId), std::set<int>{subId});
}

TEST_F(MainWindowTest, PagingShowsThePageNumberAndAnArrivedPageIsNotRequestedAgain) {
  WaitForFirstPage();
  const ClassPages* pages = window_->FindPages(1);
  // Ten records per page, rounded up: a total of 25 gives 3 pages.
  const int pageCount = (pages->total + 9) / 10;
  ASSERT_GE(pageCount, 2);
  EXPECT_EQ(pages->list->GetCount(), pageCount);  // one holder per page
  EXPECT_EQ(pages->built.size(), 1u);             // only page 0 is built
  // Laid out before paging so the list has positions to move between.
  Layout();
  size_t before = PageCount();
  // The page is moved first and the change announced afterwards, which triggers the request.
  pages->list->GetBodyEx()->NextPage();
  pages->list->SendPageChanged(true);
  ASSERT_TRUE(Pump([&] { return PageCount() > before; }));
  EXPECT_EQ(LastPage().start, 10);
  EXPECT_EQ(window_->LastPageTip(), L"2/" + std::to_wstring(pageCount));
  // The second page is drawn where the first was: its first cell shows a
  // placeholder or a thumbnail, not the empty white of a list moved away.
  window_->PaintManager().NeedUpdate();
  cairo_surface_t* shot = host_->Render(window_->GetHWND());
  ASSERT_NE(shot, nullptr);
  cairo_surface_flush(shot);
  // Reads the 32-bit pixel at x 100, y 200. The mask drops the top byte, so only the colour
  // channels are tested against white.
  const auto* row = cairo_image_surface_get_data(shot) + 200 * cairo_image_surface_get_stride(shot);
  EXPECT_NE(reinterpret_cast<const uint32_t*>(row)[100] & 0xFFFFFFu, 0xFFFFFFu);
  cairo_surface_write_to_png(shot, (home_.Dir() + "/../mainui-page-2.png").c_str());
  cairo_surface_destroy(shot);
  // Back to the first page: it arrived already.
  before = PageCount();
  pages->list->GetBodyEx()->PrevPage();
  pages->list->SendPageChanged(true);
  // 600 ms gives any request for the first page time to show up; none must appear, since that page
  // arrived already.
  PumpFor(600);
  EXPECT_EQ(PageCount(), before);
  EXPECT_EQ(window_->LastPageTip(), L"1/" + std::to_wstring(pageCount));
}

TEST_F(MainWindowTest, SearchWithResultsAndWithNone) {
  WaitForFirstPage();
  struct Case {
    const wchar_t* word;
    int searchPage;  // 0 results, 1 nothing found
  } cases[] = {{L"风景", 0}, {L"没有这种壁纸zzz", 1}};
  for (const Case& c : cases) {
    Find(L"edit")->SetText(c.word);
    size_t before = PageCount();
    Notify(Find(L"search"), L"click");
    // The search button stays disabled while the search runs and is enabled again when the answer
    // arrives, which is what the wait below relies on.
    EXPECT_FALSE(Find(L"search")->IsEnabled());
    ASSERT_TRUE(Pump([&] { return Find(L"search")->IsEnabled(); }));
    PumpFor(300);  // the tab slides
    if (c.searchPage == 0) {
      ASSERT_GT(PageCount(), before);
      EXPECT_EQ(LastPage().classId, kSearchClassId);
    }
    EXPECT_EQ(dynamic_cast<CTabLayoutExUI*>(Find(L"searchtab"))->GetCurSel(), c.searchPage);
    // The outer tab switches to page 2 in both cases, whether or not anything was found.
    EXPECT_EQ(dynamic_cast<CTabLayoutExUI*>(Find(L"ttab"))->GetCurSel(), 2);
  }
  // An empty keyword asks for one.
  Find(L"edit")->SetText(L"");
  Notify(Find(L"search"), L"click");
  ASSERT_FALSE(messages_.empty());
  EXPECT_EQ(messages_.back(), L"搜索关键词不能为空!|");
  EXPECT_EQ(messages_.size(), 1u);  // nothing found is no error
}

TEST_F(MainWindowTest, SetWallpaperDownloadsAndKeepCopiesIntoFavourites) {
  WaitForFirstPage();
  kit::CControlUI* setbz = FirstCell(L"setbz", 1);
  kit::CControlUI* stored = FirstCell(L"stored", 1);
  ASSERT_TRUE(setbz && stored);
  Notify(setbz, L"click");
  // Setting a wallpaper downloads the picture into the change folder, so a file appearing there
  // shows the download finished.
  const std::string change = platform::WideToUtf8(core_->GetConfig()->GetChangePath());
  ASSERT_TRUE(Pump([&] { return !fs::is_empty(change); }));
  // The picture chosen for a 1920x1080 screen is the 16:9 one.
  EXPECT_NE(fs::directory_iterator(change)->path().filename().string().find("1920x1080"), std::string::npos);
  EXPECT_TRUE(messages_.empty());

  Notify(stored, L"click");
  const std::string storedDir = platform::WideToUtf8(core_->GetConfig()->GetStoredPath());
  ASSERT_TRUE(Pump([&] { return !fs::is_empty(storedDir); }));
  // After keeping, the keep button's normal image must switch to the given slice of resource 152.
  EXPECT_EQ(std::wstring(static_cast<kit::CButtonUI*>(stored)->GetNormalImage()),
            L"res='152' restype='png' source='32,0,48,13'");
}

TEST_F(MainWindowTest, AnUnknownWaylandDesktopShowsTheRetryBox) {
  WaitForFirstPage();
  // The first page's thumbnails download on workers that read the environment:
  // they end before it changes.
  ASSERT_TRUE(Pump([&] { return core_->GetDownloader()->RunningWorkers() == 0; }));
  // No way to set its wallpaper: never a success the user does not see.
  unsetenv("LUMORA_WALLPAPER_BACKEND");
  // The environment now describes a Wayland desktop with no known way to set a wallpaper.
  setenv("XDG_CURRENT_DESKTOP", "river", 1);
  setenv("WAYLAND_DISPLAY", "wayland-lumora-test", 1);
  Notify(FirstCell(L"setbz", 1), L"click");
  // The result is held in a variable so the environment is restored before the assertion; a
  // failing ASSERT would otherwise leave it changed for later tests.
  const bool shown = Pump([&] { return !messages_.empty(); });
  unsetenv("WAYLAND_DISPLAY");
  unsetenv("XDG_CURRENT_DESKTOP");
  setenv("LUMORA_WALLPAPER_BACKEND", "gnome", 1);
  ASSERT_TRUE(shown);
  EXPECT_EQ(messages_.front(), L"设置壁纸出错啦!|请点击这里再试一次");
}

TEST_F(MainWindowTest, EscapeAndTheCloseButtonHideTheWindow) {
  WaitForFirstPage();
  Notify(Find(L"closebtn"), L"click");
  EXPECT_FALSE(kit::IsWindowVisible(window_->GetHWND()));
  window_->ShowMainWindow();
  EXPECT_TRUE(kit::IsWindowVisible(window_->GetHWND()));
  // Escape is sent as host key input, not as a notification, so the window's own key handling is
  // exercised.
  host_->KeyDown(window_->GetHWND(), kit::VK_ESCAPE);
  EXPECT_FALSE(kit::IsWindowVisible(window_->GetHWND()));
}

TEST_F(MainWindowTest, HoveringAClassOpensItsPopupAndTheColourOptionTheSwatches) {
  WaitForFirstPage();
  std::vector<kit::CControlUI*> options = ClassOptions();
  const int firstId = std::wcstol(options[0]->GetUserData().GetData(), nullptr, 10);
  struct Case {
    kit::CControlUI* option;
    int rows;
  } cases[] = {
      {options[0], static_cast<int>((core_->GetData()->GetSubClasses(firstId).size() + 1) / 2)},
      {options.back(), 2},  // "主题色系" has no sub-classes, only the ten colours
  };
  for (const Case& c : cases) {
    Notify(c.option, L"mouseenter");
    auto* popup = dynamic_cast<CChildUI*>(WindowImplBaseEx::FindWindowByClass(L"ChildUI"));
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->RowCount(), c.rows);
    RECT rc{};
    kit::GetWindowRect(popup->GetHWND(), &rc);
    // Each row is kRowHeight high, plus 20 for the popup's frame.
    EXPECT_EQ(rc.bottom - rc.top, c.rows * CChildUI::kRowHeight + 20);
    kit::DestroyWindow(popup->GetHWND());  // deletes itself
    // Pumped so the destroyed popup is gone before the next hover looks for a ChildUI window.
    PumpFor(50);
  }
}

// What the server does wrong, and what the window must show for it.
TEST_F(MainWindowTest, BadServerAnswersKeepTheWindowUsable) {
  WaitForFirstPage();
  std::vector<kit::CControlUI*> options = ClassOptions();
  // Four faulty cases plus one more class for the final check need at least six options, the first
  // being skipped.
  ASSERT_GE(options.size(), 6u);
  struct Case {
    const char* what;
    std::function<void()> fault;
    std::wstring message;  // empty: no box
  };
  // Each fault applies only to the next request on that path. Each case clicks a different class,
  // so a page that has already arrived is not reused and the request reaches the server.
  std::vector<Case> cases = {
      {"not JSON", [&] { server_.AnswerNextWith("api/getwallpaper", 1, "not json"); }, L"获取壁纸信息错误啦!|"},
      {"cut body", [&] { server_.TruncateNext("api/getwallpaper", 1); }, L"获取壁纸信息错误啦!|"},
      {"HTTP 500", [&] { server_.FailNextWithStatus("api/getwallpaper", 1, 500); }, L"获取壁纸信息错误啦!|"},
      {"empty object", [&] { server_.AnswerNextWith("api/getwallpaper", 1, "{}"); }, L"获取壁纸信息错误啦!|"},
  };
  size_t option = 1;
  for (const Case& c : cases) {
    messages_.clear();
    c.fault();
    Notify(options[option++], L"click");
    ASSERT_TRUE(Pump([&] { return !messages_.empty(); })) << c.what;
    EXPECT_EQ(messages_.front(), c.message) << c.what;
  }
  // Still usable: another class loads, Escape still hides.
  size_t before = PageCount();
  Notify(options[option], L"click");
  ASSERT_TRUE(Pump([&] { return PageCount() > before; }));
  host_->KeyDown(window_->GetHWND(), kit::VK_ESCAPE);
  EXPECT_FALSE(kit::IsWindowVisible(window_->GetHWND()));
}

// Each result reaches the callback of the request that asked, on the UI thread:
// not another requester's (even under the same request code), not one whose
// window object has gone; a download no request of a window asked for reaches
// only the handler routed for its code.
TEST_F(MainWindowTest, DownloadResultsReachOnlyTheRequesterThatAsked) {
  WaitForFirstPage();
  kit::CControlUI* pic = FirstCell(L"pic", 1);
  ASSERT_NE(pic, nullptr);
  const std::wstring url =
      SelectPictureUrl(core_->GetData()->GetWallpaper(std::wcstol(pic->GetUserData().GetData(), nullptr, 10)));
  const std::wstring missing = platform::Utf8ToWide(server_.BaseUrl()) + L"pictures/none.jpg";
  const std::wstring folder = core_->GetConfig()->GetSmallPath();
  CDownloaderModule* downloader = core_->GetDownloader();

  std::vector<std::string> seen;
  bool offThread = false;
  // Builds a callback for one requester: it notes any call off the UI thread and records the
  // requester's label with either the file name or "failed".
  auto record = [&](const std::string& who) {
    return [&, who](bool failed, const std::wstring& path) {
      if (!window_->OnUiThread()) offThread = true;
      seen.push_back(who + (failed ? " failed" : " " + fs::path(path).filename().string()));
    };
  };
  // Two lives for the same window object: ending goneLife must silence only the requests made
  // through it.
  WindowLife life(window_.get()), goneLife(window_.get());
  DownloadRequests mine(downloader, life.GetPoster());
  DownloadRequests other(downloader, life.GetPoster());
  DownloadRequests gone(downloader, goneLife.GetPoster());
  // Only mine routes the auto-picture code, so the unowned 9006 download is expected to reach this
  // handler.
  mine.Route(kReqAutoPicture, [&](int id, bool failed, const std::wstring&) {
    seen.push_back("routed " + std::to_string(id) + (failed ? " failed" : " ok"));
  });
  mine.Download(url, folder, L"request-a.jpg", 9001, kReqGridPicture, record("mine 9001"));
  other.Download(url, folder, L"request-b.jpg", 9002, kReqGridPicture, record("other 9002"));
  other.Download(missing, folder, L"request-c.jpg", 9003, kReqGridPicture, record("other 9003"));
  gone.Download(url, folder, L"request-d.jpg", 9004, kReqGridPicture, record("gone 9004"));
  goneLife.End();  // its window object is going: nothing may reach it
  // 9005 has no requester and no route for its code, so it must reach nobody.
  downloader->Download(url, folder, L"request-e.jpg", 9005, kReqGridPicture);  // nobody's here
  downloader->Download(url, folder, L"request-f.jpg", 9006, kReqAutoPicture);

  // Waits until no requester has anything pending and at least four results are in; the pump
  // afterwards catches anything that arrives late.
  ASSERT_TRUE(Pump([&] { return mine.Pending() + other.Pending() + gone.Pending() == 0 && seen.size() >= 4; }));
  PumpFor(300);  // anything late would show now
  // Sorted because downloads finish in any order. The expected list has no entry for 9004 or 9005.
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(seen, (std::vector<std::string>{"mine 9001 request-a.jpg", "other 9002 request-b.jpg", "other 9003 failed",
                                            "routed 9006 ok"}));
  EXPECT_FALSE(offThread);
}

TEST_F(MainWindowTest, BrokenThumbnailsStayPlaceholders) {
  WaitForFirstPage();
  std::vector<kit::CControlUI*> options = ClassOptions();
  // Every picture of the next page answers with bytes that are no picture.
  server_.AnswerNextWith("pictures/", 10, "this is no jpeg");
  Notify(options[1], L"click");
  const int id = std::wcstol(options[1]->GetUserData().GetData(), nullptr, 10);
  ASSERT_TRUE(Pump([&] { return window_->FindPages(id) && window_->FindPages(id)->total > 0; }));
  PumpFor(1500);  // downloads, grow steps, paints
  Layout();
  // Broken thumbnails must neither open a message box nor destroy the window.
  EXPECT_TRUE(messages_.empty());
  EXPECT_TRUE(kit::IsWindow(window_->GetHWND()));
}

// A slow server: the window answers meanwhile.
TEST_F(MainWindowTest, ASlowPageLeavesTheWindowResponsive) {
  WaitForFirstPage();
  // The next page answer is held back 3000 ms; the close click 200 ms later must still take effect
  // at once.
  server_.DelayNext("api/getwallpaper", 1, 3000);
  Notify(ClassOptions()[2], L"click");
  PumpFor(200);
  Notify(Find(L"closebtn"), L"click");
  EXPECT_FALSE(kit::IsWindowVisible(window_->GetHWND()));
}

}  // namespace

// Started with "-dHide": the category bar is built when the window is first shown.
TEST(MainWindowHidden, TheClassBarWaitsForTheWindowToShow) {
  ReferenceServer server;
  TempHome home("mainui-hidden");
  kit::HeadlessHost& host = kit::HeadlessHost::Install();
  auto core = CCoreModule::Create(home.Options(server.BaseUrl()));
  {
    // true: started hidden, so the class bar is not built yet.
    CMainUI window(true);
    ASSERT_NE(window.CreateMainWindow(), nullptr);
    EXPECT_FALSE(kit::IsWindowVisible(window.GetHWND()));
    auto pump = [&](int ms) {
      WaitUntil(
          [&] {
            host.AdvanceClock(20);
            return false;
          },
          ms);
    };
    // Waits for the class catalogue to load first, so the empty bar afterwards is not merely data
    // that has not arrived.
    ASSERT_TRUE(WaitUntil([&] {
      host.AdvanceClock(20);
      return !core->GetData()->GetClassMap().empty();
    }));
    pump(1000);
    // A further second of timers has passed and the bar must still be empty.
    EXPECT_EQ(window.ClassBar()->GetCount(), 0);
    // Showing the window for the first time is what builds the bar.
    window.ShowMainWindow();
    EXPECT_TRUE(WaitUntil([&] {
      host.AdvanceClock(20);
      return window.ClassBar()->GetCount() > 0;
    }));
  }
  // The window has left its scope before the core is reset and released.
  core.reset();
  CCoreModule::Release();
}

// A settings file that is no INI file: defaults, and the window comes up.
TEST(MainWindowConfig, ACorruptConfigFileGivesTheDefaults) {
  ReferenceServer server;
  TempHome home("mainui-config");
  // The length 40 is given explicitly because the data starts with a NUL byte, which would
  // otherwise end the string at once.
  WriteFile(home.ConfigPath(), std::string("\x00\xff[[[config\nautochange=1=2\n\xfe\xfd garbage ]\n", 40));
  kit::HeadlessHost& host = kit::HeadlessHost::Install();
  auto core = CCoreModule::Create(home.Options(server.BaseUrl()));
  {
    CMainUI window(false);
    ASSERT_NE(window.CreateMainWindow(), nullptr);
    // The broken file must yield the default, with automatic changing off.
    EXPECT_FALSE(core->GetConfig()->GetAutoChange());
    EXPECT_TRUE(WaitUntil(
        [&] {
          host.AdvanceClock(20);
          // The page holder for class 1 appearing shows the window came up and requested its first
          // page.
          return window.FindPages(1) != nullptr;
        },
        15000));
  }
  core.reset();
  CCoreModule::Release();
}
