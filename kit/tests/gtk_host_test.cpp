// The GTK host on a real X server: windows are toplevels, posted messages and
// timers run from the GLib main loop, modal runs nest, shapes and web pages work.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "KitTestUtil.h"
#include "kit/host/GtkHost.h"

using namespace kittest;

namespace {

// InstallGtkHost runs once for the whole suite; if it fails, every test in the suite fails.
class GtkHostTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(InstallGtkHost()) << "needs the DISPLAY the test script starts"; }
};

// A 200x100 window whose ok button fills the left 100 pixels, so the point 50,50 lands on ok.
const wchar_t* kBox =
    L"<Window size='200,100'><HorizontalLayout bkcolor='#FF336699'><Button name='ok' width='100'/>"
    L"<Button name='other'/></HorizontalLayout></Window>";

TEST_F(GtkHostTest, HostIsGtkAndKnowsTheScreen) {
  EXPECT_STREQ(Backend().Name(), "gtk");
  const SIZE screen = GetScreenSize();
  // These match the screen size of the X server the tests run on.
  EXPECT_EQ(screen.cx, 1920);
  EXPECT_EQ(screen.cy, 1080);
  const RECT work = GetWorkArea();
  EXPECT_GT(work.right, 0);
  POINT pt{-1, -1};
  EXPECT_TRUE(GetCursorPos(&pt));
}

TEST_F(GtkHostTest, PostedMessagesFromFourThreadsArriveInOrderOnTheUiThread) {
  XmlWindow w(kBox);
  ASSERT_NE(w.CreateAt(), nullptr);
  constexpr int kThreads = 4, kEach = 500;
  std::vector<std::vector<int>> got(kThreads);
  bool offThread = false;
  // WPARAM carries the poster's thread index and LPARAM its sequence number. offThread records
  // whether any of these messages was handled off the UI thread.
  w.onMessage = [&](UINT msg, WPARAM t, LPARAM seq, BOOL& handled) -> LRESULT {
    handled = msg == WM_USER + 5;
    if (handled) {
      offThread |= !IsUiThread();
      got[t].push_back(static_cast<int>(seq));
    }
    if (msg == WM_USER + 6) {
      handled = TRUE;
      PostQuitMessage(9);
    }
    return 0;
  };
  std::vector<std::thread> posters;
  for (int t = 0; t < kThreads; ++t)
    posters.emplace_back([&w, t] {
      // Four threads post 500 messages each, 2000 in all. The threads may interleave, but each
      // thread's messages must keep their own order.
      for (int i = 0; i < kEach; ++i) kit::PostMessage(w, WM_USER + 5, t, i);
    });
  // Posts WM_USER+6 only after every poster has joined, so it is queued behind all WM_USER+5
  // messages. Its handler quits the loop with 9, the value RunMessageLoop returns.
  std::thread finisher([&] {
    for (auto& p : posters) p.join();
    kit::PostMessage(w, WM_USER + 6, 0, 0);
  });
  EXPECT_EQ(RunMessageLoop(), 9);
  finisher.join();
  EXPECT_FALSE(offThread);
  for (int t = 0; t < kThreads; ++t) {
    // Each thread must have delivered exactly 0..499, in order.
    ASSERT_EQ(got[t].size(), static_cast<size_t>(kEach));
    for (int i = 0; i < kEach; ++i) ASSERT_EQ(got[t][i], i);
  }
}

TEST_F(GtkHostTest, ModalRunReturnsTheCloseResult) {
  XmlWindow owner(kBox);
  ASSERT_NE(owner.CreateAt(0, 0, WS_POPUP | WS_VISIBLE), nullptr);
  XmlWindow box(kBox);
  ASSERT_NE(box.Create(owner, L"box", WS_POPUP, WS_EX_TOOLWINDOW | WS_EX_TOPMOST), nullptr);
  box.CenterWindow();
  bool ownerDisabled = false;
  box.onNotify = [&](TNotifyUI& msg) {
    if (msg.sType == L"click" && msg.pSender->GetName() == L"ok") box.Close(11);
  };
  // WM_USER+1 is posted before ShowModal, so it is handled inside the modal loop. There it records
  // whether the owner was disabled, then sends a press and release at 50,50 on ok; the click
  // notification closes the box with 11.
  box.onMessage = [&](UINT msg, WPARAM, LPARAM, BOOL& handled) -> LRESULT {
    handled = msg == WM_USER + 1;
    if (handled) {
      ownerDisabled = !IsWindowEnabled(owner);
      SendMessage(box, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(50, 50));
      SendMessage(box, WM_LBUTTONUP, 0, MAKELPARAM(50, 50));
    }
    return 0;
  };
  box.PostMessage(WM_USER + 1);
  // ShowModal returns the value given to Close. By the time it returns, the owner must be enabled
  // again.
  EXPECT_EQ(box.ShowModal(), 11u);
  EXPECT_TRUE(ownerDisabled);
  EXPECT_TRUE(IsWindowEnabled(owner));
}

TEST_F(GtkHostTest, WindowAndControlTimersTickOnTheRealClock) {
  XmlWindow w(kBox);
  ASSERT_NE(w.CreateAt(), nullptr);
  int ticks = 0;
  w.onMessage = [&](UINT msg, WPARAM id, LPARAM, BOOL& handled) -> LRESULT {
    handled = msg == WM_TIMER && id == 42;
    ticks += handled;
    return 0;
  };
  // A 20 ms timer; up to 10 s is allowed for five ticks.
  ASSERT_TRUE(SetTimer(w, 42, 20));
  EXPECT_TRUE(RunFor(10000, [&] { return ticks >= 5; }));
  KillTimer(w, 42);
  const int seen = ticks;
  // After KillTimer, 200 ms of running the loop (ten periods) must add no tick.
  RunFor(200, [] { return false; });
  EXPECT_EQ(ticks, seen);
}

TEST_F(GtkHostTest, ShapedTranslucentTopmostWindowAndLayeredPicture) {
  XmlWindow w(L"<Window size='160,78'><VerticalLayout bkcolor='#FFF5F5F5'/></Window>");
  HWND hWnd = w.Create(nullptr, L"balloon", WS_POPUP | WS_VISIBLE, WS_EX_TOOLWINDOW | WS_EX_TOPMOST | WS_EX_LAYERED);
  ASSERT_NE(hWnd, nullptr);
  // A seven-point region: a tail rising to 40,0 above a body that runs from y 12 to y 78 across
  // the full 160 width.
  EXPECT_TRUE(SetWindowRgn(hWnd, {{40, 0}, {30, 12}, {0, 12}, {0, 78}, {160, 78}, {160, 12}, {50, 12}}));
  EXPECT_TRUE(SetLayeredWindowAlpha(hWnd, 220));
  EXPECT_TRUE(SetWindowTopmost(hWnd, true));
  // The shadow surface is 16 pixels wider and taller than the 160x78 balloon. The width check
  // below shows that UpdateLayeredWindow sized the window to this surface.
  cairo_surface_t* shadow = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 176, 94);
  XmlWindow shadowWindow(L"<Window><VerticalLayout/></Window>");
  HWND sh = shadowWindow.Create(hWnd, L"", WS_POPUP | WS_VISIBLE, WS_EX_LAYERED | WS_EX_TRANSPARENT);
  ASSERT_NE(sh, nullptr);
  EXPECT_TRUE(UpdateLayeredWindow(sh, shadow, 100, 100));
  RECT rc;
  GetWindowRect(sh, &rc);
  EXPECT_EQ(rc.right - rc.left, 176);
  cairo_surface_destroy(shadow);
  RunFor(300, [] { return false; });  // let it map and paint
  EXPECT_TRUE(IsWindowVisible(hWnd));
}

TEST_F(GtkHostTest, WebViewLoadsAPageAndReportsIt) {
  struct Handler : CWebBrowserEventHandler {
    bool done = false;
    // The handler records that navigation finished; the test waits for that flag.
    void NavigateComplete2(const CDuiString&) override { done = true; }
  } handler;
  XmlWindow w(L"<Window size='300,250'><VerticalLayout><WebBrowser name='web'/></VerticalLayout></Window>");
  ASSERT_NE(w.CreateAt(0, 0, WS_POPUP | WS_VISIBLE), nullptr);
  auto* web = w.FindAs<CWebBrowserUI>(L"web");
  ASSERT_NE(web, nullptr);
  web->SetWebBrowserEventHandler(&handler);
  web->LoadHtml(L"<html><body>广告</body></html>", L"http://127.0.0.1/");
  ASSERT_NE(web->GetWebView(), nullptr);
  // Allows up to 60 s for the web view to report that the page finished loading.
  EXPECT_TRUE(RunFor(60000, [&] { return handler.done; })) << "the page did not finish loading";
}

TEST_F(GtkHostTest, DestroyedWindowTakesItsTimersAndQueuedMessages) {
  auto w = std::make_unique<XmlWindow>(kBox);
  HWND hWnd = w->CreateAt();
  int seen = 0;
  w->onMessage = [&](UINT msg, WPARAM, LPARAM, BOOL& handled) -> LRESULT {
    handled = msg == WM_USER || msg == WM_TIMER;
    seen += handled;
    return 0;
  };
  // Both the 10 ms timer and the posted WM_USER are pending when reset destroys the window. During
  // 100 ms of loop, neither may reach the handler.
  SetTimer(hWnd, 1, 10);
  kit::PostMessage(hWnd, WM_USER);
  w.reset();
  EXPECT_FALSE(IsWindow(hWnd));
  RunFor(100, [] { return false; });
  EXPECT_EQ(seen, 0);
}

}  // namespace
