// Windows on the headless host: modal runs, posted messages from threads,
// window regions, the web-view control and the desktop-service stand-ins.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "KitTestUtil.h"

using namespace kittest;

namespace {

// Same fixture as in the desktop tests: each test installs the headless host and keeps a pointer
// to it for clicks, clock and screen changes.
class Windows : public ::testing::Test {
 protected:
  void SetUp() override { host = &HeadlessHost::Install(); }
  HeadlessHost* host = nullptr;
};

// The layout is 200 x 100 with the 100-wide 'ok' button and 'closebtn' side by side. Several tests
// share it.
const wchar_t* kBox =
    L"<Window size='200,100'><HorizontalLayout><Button name='ok' width='100'/>"
    L"<Button name='closebtn'/></HorizontalLayout></Window>";

TEST_F(Windows, ModalRunReturnsTheCloseResultAndBlocksTheOwner) {
  XmlWindow owner(L"<Window size='400,300'><VerticalLayout><Button name='b'/></VerticalLayout></Window>");
  ASSERT_NE(owner.CreateAt(), nullptr);
  XmlWindow box(kBox);
  // The expected 100,100 matches a 200 x 100 box centred over the 400 x 300 owner: (400-200)/2 and
  // (300-100)/2. That is the layout size, not the 600 x 320 passed here.
  ASSERT_NE(box.Create(owner, L"MSGBOXUI", WS_VISIBLE | WS_OVERLAPPEDWINDOW, WS_EX_STATICEDGE, 0, 0, 600, 320),
            nullptr);
  box.CenterWindow();
  RECT rc;
  GetWindowRect(box, &rc);
  EXPECT_EQ(rc.left, 100);  // centred over the 400 x 300 owner at (0, 0)
  EXPECT_EQ(rc.top, 100);
  bool ownerWasDisabled = false;
  box.onNotify = [&](TNotifyUI& msg) {
    if (msg.sType == L"click" && msg.pSender->GetName() == L"ok") box.Close(7);
  };
  box.onMessage = [&](UINT msg, WPARAM, LPARAM, BOOL& handled) -> LRESULT {
    handled = msg == WM_USER + 1;
    if (handled) {
      ownerWasDisabled = !IsWindowEnabled(owner);
      host->Click(owner, 10, 10);  // ignored while the box is up
      host->ClickControl(box, L"ok");
    }
    return 0;
  };
  // This message is posted before ShowModal, so the modal loop is what dispatches it. Inside, the
  // owner must already be disabled, the click on the owner must be ignored, and the click on ok
  // closes with 7, which ShowModal returns.
  box.PostMessage(WM_USER + 1);
  EXPECT_EQ(box.ShowModal(), 7u);
  EXPECT_TRUE(ownerWasDisabled);
  EXPECT_FALSE(owner.Noted("b:click"));
  EXPECT_TRUE(IsWindowEnabled(owner));
  EXPECT_FALSE(IsWindow(box.GetHWND()));
}

TEST_F(Windows, ABoxIsCentredOnItsOwnersMonitorAndKeptWithinIt) {
  // A 1280x1024 monitor right of the 1920x1080 primary one.
  host->SetOtherWorkAreas({RECT{1920, 0, 3200, 1024}});
  struct Case {
    const char* what;
    int ownerX, ownerY;
    int left, top;
  } cases[] = {
      {"owner on the second monitor", 2400, 300, 2500, 400},
      {"owner at the second monitor's right edge", 3000, 300, 3000, 400},  // 3200 - 200
      {"owner on the primary monitor", 1500, 700, 1600, 800},
      {"owner at the primary's bottom right", 1700, 900, 1720, 940},  // 1920 - 200, 1040 - 100
  };
  for (const Case& c : cases) {
    XmlWindow owner(L"<Window size='400,300'><VerticalLayout/></Window>");
    ASSERT_NE(owner.CreateAt(), nullptr);
    SetWindowPos(owner, nullptr, c.ownerX, c.ownerY, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    XmlWindow box(kBox);
    ASSERT_NE(box.Create(owner, L"box", WS_VISIBLE | WS_POPUP, 0, 0, 0, 200, 100), nullptr);
    box.CenterWindow();
    RECT rc;
    GetWindowRect(box, &rc);
    EXPECT_EQ(rc.left, c.left) << c.what;
    EXPECT_EQ(rc.top, c.top) << c.what;
  }
  // The extra monitor is removed here so that later tests see only the primary one.
  host->SetOtherWorkAreas({});
}

TEST_F(Windows, ModalBoxClosedByItsOwnTimer) {
  XmlWindow box(kBox);
  ASSERT_NE(box.CreateAt(), nullptr);
  int countdown = 3;
  // The countdown is 3, so the third tick of timer 1666 kills the timer and closes with 1. At a
  // 1000 period, that means at least 3000 of host time must have passed.
  box.onMessage = [&](UINT msg, WPARAM id, LPARAM, BOOL& handled) -> LRESULT {
    handled = msg == WM_TIMER && id == 1666;
    if (handled && --countdown == 0) {
      KillTimer(box, 1666);
      box.Close(1);
    }
    return 0;
  };
  SetTimer(box, 1666, 1000);
  const DWORD start = host->Now();
  EXPECT_EQ(box.ShowModal(), 1u);
  EXPECT_GE(host->Now() - start, 3000u);
}

TEST_F(Windows, PostedMessagesFromFourThreadsArriveInOrderPerThread) {
  XmlWindow w(kBox);
  ASSERT_NE(w.CreateAt(), nullptr);
  // Each of the 4 threads posts 2000 messages, with its index as wParam and a sequence number as
  // lParam. Order is checked only within each thread, since threads interleave freely.
  constexpr int kThreads = 4, kEach = 2000;
  std::vector<std::vector<int>> got(kThreads);
  std::atomic<bool> wrongThread{false};
  w.onMessage = [&](UINT msg, WPARAM thread, LPARAM seq, BOOL& handled) -> LRESULT {
    handled = msg == WM_USER + 5 || msg == WM_USER + 6;
    if (!IsUiThread()) wrongThread = true;
    // got is only touched here, and wrongThread confirms that this always runs on the UI thread.
    if (msg == WM_USER + 5) got[thread].push_back(static_cast<int>(seq));
    if (msg == WM_USER + 6) PostQuitMessage(3);
    return 0;
  };
  std::vector<std::thread> posters;
  for (int t = 0; t < kThreads; ++t) {
    posters.emplace_back([&w, t] {
      for (int i = 0; i < kEach; ++i) ASSERT_TRUE(kit::PostMessage(w, WM_USER + 5, t, i));
    });
  }
  // The finisher sends WM_USER+6 only after every poster has joined. Its handler posts quit code
  // 3, which RunMessageLoop must return, so all 8000 posts should already have been delivered by
  // then.
  std::thread finisher([&] {
    for (auto& p : posters) p.join();
    // A SendMessage from a worker waits for the UI thread's answer.
    EXPECT_EQ(kit::SendMessage(w, WM_USER + 6, 0, 0), 0);
  });
  EXPECT_EQ(RunMessageLoop(), 3);
  finisher.join();
  EXPECT_FALSE(wrongThread);
  for (int t = 0; t < kThreads; ++t) {
    ASSERT_EQ(got[t].size(), static_cast<size_t>(kEach)) << t;
    for (int i = 0; i < kEach; ++i) ASSERT_EQ(got[t][i], i);
  }
}

TEST_F(Windows, MessagesForAGoneWindowAreRefusedOrDropped) {
  auto w = std::make_unique<XmlWindow>(kBox);
  HWND hWnd = w->CreateAt();
  int seen = 0;
  w->onMessage = [&](UINT msg, WPARAM, LPARAM, BOOL& handled) -> LRESULT {
    handled = msg == WM_USER;
    seen += handled;
    return 0;
  };
  // A post made while the window lives is accepted, and one made after destroy is refused.
  // Advancing the clock then delivers the queue, and seen staying 0 shows that the earlier post
  // was dropped, not handled.
  EXPECT_TRUE(kit::PostMessage(hWnd, WM_USER));
  DestroyWindow(hWnd);
  EXPECT_FALSE(kit::PostMessage(hWnd, WM_USER));
  host->AdvanceClock(10);  // delivers what is queued
  EXPECT_EQ(seen, 0);
  // The second advance runs delivery after a new window may have reused the old address. It
  // carries no expectation of its own.
  XmlWindow other(kBox);  // a new window, maybe at the old address, gets nothing stale
  ASSERT_NE(other.CreateAt(), nullptr);
  host->AdvanceClock(10);
}

TEST_F(Windows, BalloonRegionShapesTheWindow) {
  XmlWindow w(L"<Window size='160,78'><VerticalLayout bkcolor='#FFF5F5F5'/></Window>");
  HWND hWnd = w.CreateAt();
  const int p = 40, width = 160, h = 78;
  // The polygon is a tip at (40, 0) widening to x 30..50 at y = 12, on top of a rectangle from y =
  // 12 to 78. So (40, 5) is in the tip, (5, 5) is above the rectangle, and (5, 40) is inside it.
  ASSERT_TRUE(SetWindowRgn(hWnd, {{p, 0}, {p - 10, 12}, {0, 12}, {0, h}, {width, h}, {width, 12}, {p + 10, 12}}));
  ASSERT_TRUE(SetLayeredWindowAlpha(hWnd, 220));
  EXPECT_EQ(GetLayeredWindowAlpha(hWnd), 220);
  EXPECT_TRUE(GetWindowExStyle(hWnd) & WS_EX_LAYERED);
  EXPECT_TRUE(PtInWindowRgn(hWnd, POINT{p, 5}));   // the tip
  EXPECT_FALSE(PtInWindowRgn(hWnd, POINT{5, 5}));  // beside the tip
  EXPECT_TRUE(PtInWindowRgn(hWnd, POINT{5, 40}));
  // Render returns a surface that the test must destroy. Outside the region the pixel is 0, and
  // inside it is the layout's bkcolor.
  cairo_surface_t* s = host->Render(hWnd);
  EXPECT_EQ(Pixel(s, 5, 5), 0u);
  EXPECT_EQ(Pixel(s, 80, 40), 0xFFF5F5F5u);
  cairo_surface_destroy(s);
}

TEST_F(Windows, PlacementMessagesFollowMovesAndShows) {
  XmlWindow w(kBox);
  HWND hWnd = w.CreateAt(0, 0, WS_POPUP);
  std::vector<UINT> seen;
  w.onMessage = [&](UINT msg, WPARAM wParam, LPARAM, BOOL& handled) -> LRESULT {
    // The entry packs msg + wParam * 0x10000, so WM_SHOWWINDOW with wParam TRUE is recorded as
    // WM_SHOWWINDOW + 0x10000.
    if (msg == WM_MOVE || msg == WM_SIZE || msg == WM_SHOWWINDOW)
      seen.push_back(msg + static_cast<UINT>(wParam) * 0x10000);
    // The handler leaves handled FALSE, so normal processing still runs.
    handled = FALSE;
    return 0;
  };
  const RECT work = GetWorkArea();
  // The window is already 200 x 100, so this call only moves it and yields WM_MOVE alone. The
  // SWP_NOMOVE resize below then yields WM_SIZE alone. The expected rect shows a work area whose
  // right edge is 1920 and bottom edge is 1040.
  SetWindowPos(hWnd, nullptr, work.right - 200 - 6, work.bottom - 100, 200, 100, SWP_NOZORDER);
  w.ShowWindow(true);
  SetWindowPos(hWnd, nullptr, 0, 0, 300, 120, SWP_NOMOVE);
  EXPECT_EQ(seen, (std::vector<UINT>{WM_MOVE, WM_SHOWWINDOW + 0x10000, WM_SIZE}));
  RECT rc;
  GetWindowRect(hWnd, &rc);
  EXPECT_EQ(rc.left, 1920 - 206);
  EXPECT_EQ(rc.top, 1040 - 100);
}

TEST_F(Windows, WebBrowserControlReportsPageEvents) {
  struct Handler : CWebBrowserEventHandler {
    std::vector<std::wstring> seen;
    void NavigateComplete2(const CDuiString& url) override { seen.push_back(L"done " + url.str()); }
    void NewWindow3(const CDuiString& url, bool& cancel) override {
      seen.push_back(L"new " + url.str());
      cancel = true;
    }
    void NavigateError(const CDuiString& url, int status, bool&) override {
      seen.push_back(L"error " + url.str() + L" " + std::to_wstring(status));
    }
  } handler;
  XmlWindow w(
      L"<Window size='300,250'><VerticalLayout><WebBrowser name='web' homepage='http://127.0.0.1:1/ad'/>"
      L"</VerticalLayout></Window>");
  ASSERT_NE(w.CreateAt(), nullptr);
  auto* web = w.FindAs<CWebBrowserUI>(L"web");
  ASSERT_NE(web, nullptr);
  web->SetWebBrowserEventHandler(&handler);
  // The homepage must be navigated at creation, and laying out gives the view the control's 300
  // width. FinishLoad, RequestNewWindow and FailLoad(404) each map to one handler callback, in
  // that order.
  auto* view = static_cast<HeadlessWebView*>(web->GetWebView());
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->navigations, (std::vector<std::wstring>{L"http://127.0.0.1:1/ad"}));
  w.PosOf(L"web");
  EXPECT_EQ(view->rect.right, 300);
  view->FinishLoad();
  EXPECT_TRUE(view->RequestNewWindow(L"http://127.0.0.1:1/click"));
  web->Navigate2(L"http://127.0.0.1:1/other");
  view->FailLoad(404);
  EXPECT_EQ(handler.seen, (std::vector<std::wstring>{L"done http://127.0.0.1:1/ad", L"new http://127.0.0.1:1/click",
                                                     L"error http://127.0.0.1:1/other 404"}));
  web->SetVisible(false);
  EXPECT_FALSE(view->visible);
}

TEST(Desktop, StandInsAnswerWhatTheTestQueued) {
  auto fake = std::make_unique<FakeDesktopServices>();
  FakeDesktopServices* services = fake.get();
  InstallDesktopServices(std::move(fake));
  // The first queued answer has two files, but with multiple set to false only the first is
  // returned. The second answer is empty, so the call reports a cancel and records an empty filter
  // list.
  services->dialogs.fileAnswers = {{L"/tmp/a.png", L"/tmp/b.png"}, {}};
  std::vector<std::wstring> files;
  EXPECT_TRUE(Desktop().FileDialogs().OpenFiles(nullptr, L"open", {{L"图像文件", L"*.jpg;*.png"}}, false, &files));
  EXPECT_EQ(files, (std::vector<std::wstring>{L"/tmp/a.png"}));
  EXPECT_FALSE(Desktop().FileDialogs().OpenFiles(nullptr, L"open", {}, true, &files));  // cancelled
  EXPECT_EQ(services->dialogs.lastFilters.size(), 0u);
  std::wstring folder;
  // No folder answer is queued, so ChooseFolder returns false.
  EXPECT_FALSE(Desktop().FileDialogs().ChooseFolder(nullptr, L"pick", L"/tmp", &folder));
  auto icon = Desktop().CreateTrayIcon();
  icon->SetTooltip(L"Lumora");
  icon->SetVisible(true);
  icon->ShowBalloon(L"Lumora提示您", L"检测到新版本", 3000);
  ASSERT_EQ(services->icons.size(), 1u);
  EXPECT_EQ(services->icons[0]->tooltip, L"Lumora");
  EXPECT_EQ(services->icons[0]->balloons.size(), 1u);
  // Resetting the icon removes it from the fake's list.
  icon.reset();
  EXPECT_TRUE(services->icons.empty());
  // Clearing the services leaves no fake installed for later tests; services, the raw pointer, was
  // only used while it was installed.
  InstallDesktopServices(nullptr);
}

TEST(DuiString, ConvertsAndFormatsLikeWindowsCode) {
  CDuiString s;
  // %s takes a wide string and %hs a narrow one.
  s.Format(L"%s-%d-%c-%hs", L"壁纸", 42, L'x', "utf8");
  EXPECT_EQ(s, L"壁纸-42-x-utf8");
  EXPECT_EQ(CDuiString::FromUtf8("Lumora提示您").str(), L"Lumora提示您");
  EXPECT_EQ(CDuiString(L"Lumora提示您").ToUtf8(), "Lumora提示您");
  CDuiString path(L"C:\\a\\b.png");
  // Replace returns the count, here 2. The result "C:/a/b.png" has 'a/' at index 3 and its last
  // '/' at 4, so Mid(5) is "b.png". Mid past the end gives an empty string.
  EXPECT_EQ(path.Replace(L"\\", L"/"), 2);
  EXPECT_EQ(path.Mid(path.ReverseFind(L'/') + 1), L"b.png");
  EXPECT_EQ(path.Left(2), L"C:");
  EXPECT_EQ(path.Right(3), L"png");
  EXPECT_EQ(path.Find(L"a/"), 3);
  EXPECT_EQ(path.Mid(100), L"");
  EXPECT_EQ(CDuiString(L"ABC").CompareNoCase(L"abc"), 0);
  std::wstring wide = CDuiString(L"x").str();  // std::wstring at the core's interfaces
  EXPECT_EQ(CDuiString(wide + L"y"), L"xy");
  CDuiString big;
  // This checks that a 5000-character result is kept whole.
  big.Format(L"%ls", std::wstring(5000, L'z').c_str());
  EXPECT_EQ(big.GetLength(), 5000);
}

}  // namespace
