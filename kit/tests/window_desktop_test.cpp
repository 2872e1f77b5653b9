// Windows behaving as the desktop expects, on the headless host: caption
// double clicks, size limits, icons, keep-above, display changes, work handed
// to the UI thread from threads without a window, and the final-message hook.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "KitTestUtil.h"
#include "kit/native/WindowRecord.h"

using namespace kittest;

namespace {

// Each test starts from HeadlessHost::Install(); the pointer is kept so that tests can click,
// double click and change the screen through the host.
class WindowDesktop : public ::testing::Test {
 protected:
  void SetUp() override { host = &HeadlessHost::Install(); }
  HeadlessHost* host = nullptr;
};

// A caption strip 30 high over a 200 x 100 window with a button below it.
std::wstring CaptionLayout(const wchar_t* extra = L"") {
  // The caption attribute marks the top 30 pixels as caption, and the 30-high Control fills that
  // strip, so the button 'b' begins at y = 30. The text in extra is spliced into the Window tag
  // before its closing '>', so it must be attribute text.
  return std::wstring(L"<Window size='200,100' caption='0,0,0,30' ") + extra +
         L"><VerticalLayout><Control height='30'/><Button name='b'/></VerticalLayout></Window>";
}

// The double click at (100, 10) lies inside the 30-pixel caption strip and above the button. Only
// the overlapped window without equal size limits is expected to end up maximised, and in no case
// may the button see a click.
TEST_F(WindowDesktop, CaptionDoubleClickMaximisesOnlyWindowsThatMayGrow) {
  struct Case {
    const char* what;
    DWORD style;
    const wchar_t* layoutExtra;
    bool zoomed;
  };
  const Case cases[] = {
      {"popup without a maximise box", WS_POPUP | WS_VISIBLE, L"", false},
      {"overlapped window", WS_OVERLAPPEDWINDOW | WS_VISIBLE, L"", true},
      {"overlapped window of fixed size", WS_OVERLAPPEDWINDOW | WS_VISIBLE, L"mininfo='200,100' maxinfo='200,100'",
       false},
  };
  for (const Case& c : cases) {
    XmlWindow w(CaptionLayout(c.layoutExtra));
    ASSERT_NE(w.Create(nullptr, L"t", c.style, 0, 0, 0, 0, 0), nullptr) << c.what;
    w.PosOf(L"b");  // laid out, as after the first paint
    host->DoubleClick(w, 100, 10);
    EXPECT_EQ(IsZoomed(w), c.zoomed) << c.what;
    EXPECT_FALSE(w.Noted("b:click")) << c.what;
  }
}

// Here y = 60 is below the 30-pixel caption and inside the button, so the double click must reach
// the control as a click and must not maximise the window.
TEST_F(WindowDesktop, DoubleClickBelowTheCaptionStillReachesTheControl) {
  XmlWindow w(CaptionLayout());
  ASSERT_NE(w.Create(nullptr, L"t", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 0, 0, 0), nullptr);
  host->DoubleClick(w, 100, 60);
  EXPECT_FALSE(IsZoomed(w));
  EXPECT_TRUE(w.Noted("b:click"));
}

// Equal mininfo and maxinfo of 200,100 make the first window fixed in size, and the maximise
// request must leave it shown but not zoomed. The layout without limits reports 0 for both, and
// its window does maximise.
TEST_F(WindowDesktop, LayoutSizeLimitsReachTheWindowAndAFixedSizeNeverMaximises) {
  XmlWindow fixed(CaptionLayout(L"mininfo='200,100' maxinfo='200,100'"));
  ASSERT_NE(fixed.CreateAt(), nullptr);
  SIZE mn{}, mx{};
  ASSERT_TRUE(GetWindowSizeLimits(fixed, &mn, &mx));
  EXPECT_EQ(mn.cx, 200);
  EXPECT_EQ(mn.cy, 100);
  EXPECT_EQ(mx.cx, 200);
  EXPECT_EQ(mx.cy, 100);
  kit::ShowWindow(fixed, SW_SHOWMAXIMIZED);
  EXPECT_FALSE(IsZoomed(fixed));
  EXPECT_TRUE(IsWindowVisible(fixed));

  XmlWindow free(CaptionLayout());
  ASSERT_NE(free.CreateAt(), nullptr);
  ASSERT_TRUE(GetWindowSizeLimits(free, &mn, &mx));
  EXPECT_EQ(mn.cx, 0);
  EXPECT_EQ(mx.cx, 0);
  kit::ShowWindow(free, SW_SHOWMAXIMIZED);
  EXPECT_TRUE(IsZoomed(free));
}

// An icon id set before creation must carry over to the new window. A window created with no icon
// reports 0, and an icon set afterwards takes effect at once.
TEST_F(WindowDesktop, IconSetBeforeOrAfterCreationIsTheWindowsIcon) {
  XmlWindow before(CaptionLayout());
  before.SetIcon(107);
  ASSERT_NE(before.CreateAt(), nullptr);
  EXPECT_EQ(GetWindowIcon(before), 107u);
  XmlWindow after(CaptionLayout());
  ASSERT_NE(after.CreateAt(), nullptr);
  EXPECT_EQ(GetWindowIcon(after), 0u);
  after.SetIcon(108);
  EXPECT_EQ(GetWindowIcon(after), 108u);
}

// The steps run in order on one window, so each expected state builds on the one before it.
// SWP_NOZORDER makes step 2 ignore HWND_NOTOPMOST and step 5 ignore HWND_TOPMOST. A null
// insertAfter changes nothing, and only step 4 clears the flag that step 1 set.
TEST_F(WindowDesktop, SetWindowPosTopmostUnlessTheZOrderIsKept) {
  XmlWindow w(CaptionLayout());
  ASSERT_NE(w.CreateAt(), nullptr);
  struct Step {
    HWND insertAfter;
    UINT flags;
    bool topmost;
  };
  const Step steps[] = {
      {HWND_TOPMOST, SWP_NOMOVE | SWP_NOSIZE, true},
      {HWND_NOTOPMOST, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER, true},  // z-order kept
      {nullptr, SWP_NOMOVE | SWP_NOSIZE, true},                        // no change asked
      {HWND_NOTOPMOST, SWP_NOMOVE | SWP_NOSIZE, false},
      {HWND_TOPMOST, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER, false},
  };
  int i = 0;
  for (const Step& s : steps) {
    ASSERT_TRUE(SetWindowPos(w, s.insertAfter, 0, 0, 0, 0, s.flags));
    EXPECT_EQ((GetWindowExStyle(w) & WS_EX_TOPMOST) != 0, s.topmost) << "step " << i++;
  }
}

TEST_F(WindowDesktop, DisplayChangeCarriesTheNewScreenSize) {
  XmlWindow w(CaptionLayout());
  ASSERT_NE(w.CreateAt(), nullptr);
  WPARAM bits = 0;
  LPARAM size = 0;
  int seen = 0;
  // Only WM_DISPLAYCHANGE is marked handled, so every other message keeps its normal handling.
  w.onMessage = [&](UINT msg, WPARAM wParam, LPARAM lParam, BOOL& handled) -> LRESULT {
    handled = msg == WM_DISPLAYCHANGE;
    if (handled) {
      ++seen;
      bits = wParam;
      size = lParam;
    }
    return 0;
  };
  // After the broadcast, wParam must be 32 bits per pixel, with the screen width 1280 in the low
  // word of lParam and the height 720 in the high word. The 690-high work area is not what gets
  // reported.
  host->SetScreen(SIZE{1280, 720}, RECT{0, 0, 1280, 690});
  BroadcastDisplayChange();
  EXPECT_EQ(seen, 1);
  EXPECT_EQ(bits, 32u);
  EXPECT_EQ(LOWORD(size), 1280);
  EXPECT_EQ(HIWORD(size), 720);
}

// The worker blocks in RunOnUiThread while the main thread pumps through RunLoopUntil until the
// worker's returned flag is set. ranOnUi records whether the task ran on the UI thread. result is
// read only after join.
TEST_F(WindowDesktop, RunOnUiThreadRunsTheTaskThereAndWaits) {
  std::atomic<bool> ranOnUi{false};
  std::atomic<bool> returned{false};
  bool result = false;
  std::thread worker([&] {
    result = RunOnUiThread([&] { ranOnUi = IsUiThread(); });
    returned = true;
  });
  RunLoopUntil([&] { return returned.load(); });
  worker.join();
  EXPECT_TRUE(result);
  EXPECT_TRUE(ranOnUi);
  // On the UI thread itself the task runs at once.
  bool now = false;
  // When called on the UI thread, the task runs synchronously without any pumping.
  EXPECT_TRUE(RunOnUiThread([&] { now = true; }));
  EXPECT_TRUE(now);
}

// The main thread sits in join and dispatches nothing, so the 100 timeout must expire and return
// false. The DispatchPosted call that follows shows that the abandoned task was withdrawn, not
// left queued to run late.
TEST_F(WindowDesktop, RunOnUiThreadGivesUpAfterItsTimeAndTheTaskNeverRunsLate) {
  std::atomic<int> runs{0};
  bool result = true;
  std::thread worker([&] { result = RunOnUiThread([&] { ++runs; }, 100); });
  worker.join();  // the UI thread is busy here: nobody dispatches
  EXPECT_FALSE(result);
  DispatchPosted();
  EXPECT_EQ(runs.load(), 0);
}

// PostQuitMessage is queued first, so RunMessageLoop returns 0 before it ever reaches the sender's
// message. The sender must still be released with answer 0, and the handler must never run.
TEST_F(WindowDesktop, CrossThreadRequestsStopWaitingOnceTheLoopHasEnded) {
  XmlWindow w(CaptionLayout());
  ASSERT_NE(w.CreateAt(), nullptr);
  int handled = 0;
  w.onMessage = [&](UINT msg, WPARAM, LPARAM, BOOL& h) -> LRESULT {
    h = msg == WM_USER + 1;
    handled += h;
    return 7;
  };
  // A sender queued behind the quit message: the loop ends before reaching it.
  PostQuitMessage(0);
  std::atomic<bool> queued{false};
  LRESULT answer = -1;
  std::thread sender([&] {
    queued = true;
    answer = kit::SendMessage(w, WM_USER + 1, 0, 0);
  });
  while (!queued) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(RunMessageLoop(), 0);
  sender.join();  // would hang for ever without the way out
  EXPECT_EQ(answer, 0);
  EXPECT_EQ(handled, 0);
  // Later requests do not wait at all.
  const auto start = std::chrono::steady_clock::now();
  bool ran = true;
  LRESULT late = -1;
  bool sent = true;
  // Once the loop has ended, RunOnUiThread and a SendMessageTimeout with timeout -1 must both
  // fail. The 2-second bound shows that neither of them waited.
  std::thread after([&] {
    ran = RunOnUiThread([] {});
    sent = SendMessageTimeout(w, WM_USER + 1, 0, 0, -1, &late);
  });
  after.join();
  EXPECT_FALSE(ran);
  EXPECT_FALSE(sent);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

// The main thread pumps until the sender finishes. The sender must get true along with the
// handler's 42, well inside its 5000 timeout.
TEST_F(WindowDesktop, SendMessageTimeoutAnswersWhenTheUiThreadTakesTheMessage) {
  XmlWindow w(CaptionLayout());
  ASSERT_NE(w.CreateAt(), nullptr);
  w.onMessage = [&](UINT msg, WPARAM, LPARAM, BOOL& h) -> LRESULT {
    h = msg == WM_USER + 2;
    return 42;
  };
  std::atomic<bool> done{false};
  LRESULT answer = 0;
  bool ok = false;
  std::thread sender([&] {
    ok = SendMessageTimeout(w, WM_USER + 2, 0, 0, 5000, &answer);
    done = true;
  });
  RunLoopUntil([&] { return done.load(); });
  sender.join();
  EXPECT_TRUE(ok);
  EXPECT_EQ(answer, 42);
}

// The window is at (50, 40) and 200 x 100, with a 3-pixel shadow. That gives a shadow rect of
// 50-3=47, 40-3=37, 250+3=253 and 140+3=143. After the move to (300, 200) at 220 x 120, the rect
// becomes left 297, right 300+220+3=523 and bottom 200+120+3=323.
TEST_F(WindowDesktop, LayoutShadowIsAFrameAroundTheWindowThatFollowsIt) {
  XmlWindow w(
      L"<Window size='200,100' showshadow='true' shadowsize='3' shadowcolor='#333333'>"
      L"<VerticalLayout bkcolor='#FFFFFFFF'/></Window>");
  ASSERT_NE(w.Create(nullptr, L"t", WS_POPUP, 0, 50, 40, 0, 0), nullptr);
  HWND shadow = w.GetShadowWindow();
  ASSERT_TRUE(IsWindow(shadow));
  EXPECT_EQ(GetWindowOwner(shadow), w.GetHWND());
  EXPECT_TRUE(GetWindowExStyle(shadow) & WS_EX_TRANSPARENT);  // clicks pass through
  EXPECT_FALSE(IsWindowVisible(shadow));                      // not before the window shows
  kit::ShowWindow(w, SW_SHOW);
  ASSERT_TRUE(IsWindowVisible(shadow));
  RECT rc{};
  GetWindowRect(shadow, &rc);
  EXPECT_EQ(rc.left, 47);
  EXPECT_EQ(rc.top, 37);
  EXPECT_EQ(rc.right, 253);
  EXPECT_EQ(rc.bottom, 143);
  // Darker towards the window, nothing over it.
  EXPECT_TRUE(PtInWindowRgn(shadow, POINT{1, 50}));
  EXPECT_FALSE(PtInWindowRgn(shadow, POINT{100, 50}));
  cairo_surface_t* picture = shadow->layeredImage;
  ASSERT_NE(picture, nullptr);
  EXPECT_LT(Pixel(picture, 0, 50) >> 24, Pixel(picture, 2, 50) >> 24);
  EXPECT_GT(Pixel(picture, 2, 50) >> 24, 0u);
  EXPECT_EQ(Pixel(picture, 100, 50), 0u);
  // It follows moves and sizes, hides with the window and goes with it.
  SetWindowPos(w, nullptr, 300, 200, 220, 120, SWP_NOZORDER);
  GetWindowRect(shadow, &rc);
  EXPECT_EQ(rc.left, 297);
  EXPECT_EQ(rc.right, 523);
  EXPECT_EQ(rc.bottom, 323);
  kit::ShowWindow(w, SW_HIDE);
  EXPECT_FALSE(IsWindowVisible(shadow));
  DestroyWindow(w);
  EXPECT_FALSE(IsWindow(shadow));
}

// shadowsize alone, without showshadow='true', creates no shadow window.
TEST_F(WindowDesktop, NoShadowWithoutTheLayoutAskingForOne) {
  XmlWindow w(CaptionLayout(L"shadowsize='3'"));
  ASSERT_NE(w.CreateAt(), nullptr);
  EXPECT_EQ(w.GetShadowWindow(), nullptr);
}

// Records what the final-message hook sees of its record.
class FinalWindow : public XmlWindow {
 public:
  using XmlWindow::XmlWindow;
  std::wstring titleSeen;
  bool stillAWindow = true;
  bool called = false;

 protected:
  // This runs during destroy. IsWindow is already false, yet the record's title must still be
  // readable. The base hook runs only after these reads.
  void OnFinalMessage(HWND hWnd) override {
    called = true;
    stillAWindow = IsWindow(hWnd);
    titleSeen = hWnd ? hWnd->title : L"";  // read from the record: it must still be there
    XmlWindow::OnFinalMessage(hWnd);
  }
};

TEST_F(WindowDesktop, FinalMessageHookGetsALiveRecordThatIsNoLongerAWindow) {
  FinalWindow w(CaptionLayout());
  ASSERT_NE(w.Create(nullptr, L"final title", WS_POPUP, 0, 0, 0, 0, 0), nullptr);
  DestroyWindow(w);
  EXPECT_TRUE(w.called);
  EXPECT_FALSE(w.stillAWindow);
  EXPECT_EQ(w.titleSeen, L"final title");
}

}  // namespace
