// The small windows on the headless host, driven by control name, and the
// message box's shadow.
#include <gtest/gtest.h>

#include <cairo.h>

#include "CheckUpgradeWin.h"
#include "ConfirmWin.h"
#include "MsgBox.h"
#include "ShadowUI.h"
#include "SmalTipWin.h"
#include "WindowMessages.h"
#include "window_test_util.h"

namespace upgrade {
namespace {

using upgradetest::ControlText;
using upgradetest::Later;

// Fixture that installs the headless host before each test; host_ supplies virtual time, screen
// size and control clicks.
class Windows : public ::testing::Test {
 protected:
  void SetUp() override { host_ = &kit::HeadlessHost::Install(); }
  kit::HeadlessHost* host_ = nullptr;
};

TEST_F(Windows, ConfirmationButtons) {
  struct Case {
    const wchar_t* button;
    UINT result;
  } cases[] = {{L"BtnClose", ConfirmWin::kContinue},
               {L"BtnContinue", ConfirmWin::kContinue},
               {L"BtnCancel", ConfirmWin::kGiveUp}};
  // Each case builds a fresh dialog and timer window. The click fires at virtual 10 ms inside
  // ShowConfirm's modal run, which then returns that button's result. The close button counts as
  // continue, not give up.
  for (const Case& c : cases) {
    ConfirmWin confirm(nullptr);
    Later later;
    later.At(10, [&] { EXPECT_TRUE(host_->ClickControl(confirm.GetHWND(), c.button)); });
    EXPECT_EQ(confirm.ShowConfirm(), c.result);
    EXPECT_FALSE(confirm.IsCreated());  // closing destroys the window; the object stays for the next show
  }
}

TEST_F(Windows, MessageBoxShowsTitleAndTextAndCastsAShadow) {
  MsgBox box;
  Later later;
  // The checks run at 10 ms while ShowMessage is modal, because the window and its shadow exist
  // only during that run.
  later.At(10, [&] {
    HWND hWnd = box.GetHWND();
    EXPECT_EQ(ControlText(hWnd, L"labTitle"), L"初始化失败");
    EXPECT_EQ(ControlText(hWnd, L"labContent"), L"读取配置文件失败");
    EXPECT_EQ(kit::GetWindowStyle(hWnd), MsgBox::kStyle);
    ASSERT_NE(box.Shadow().ShadowWindow(), nullptr);
    EXPECT_EQ(CShadowUI::ForWindow(hWnd), &box.Shadow());
    EXPECT_EQ(box.Shadow().Status(), 7u);  // enabled, shown, parent shown
    RECT shadow{}, parent{};
    kit::GetWindowRect(box.Shadow().ShadowWindow(), &shadow);
    kit::GetWindowRect(hWnd, &parent);
    // Expected geometry: the shadow starts 8 px left of the box and is 16 px wider, which is 8 px
    // on each side. For example, a 300 px wide box gives a 316 px wide shadow.
    EXPECT_EQ(shadow.left, parent.left - 8);
    EXPECT_EQ(shadow.right - shadow.left, parent.right - parent.left + 16);
    EXPECT_TRUE(host_->ClickControl(hWnd, L"BtnOK"));
  });
  EXPECT_EQ(box.ShowMessage(L"初始化失败", L"读取配置文件失败", 0), IDOK);
  EXPECT_EQ(box.Shadow().ShadowWindow(), nullptr);  // gone with its window
  // A second show on the same object works after the first one destroyed its window, and BtnClose
  // also returns IDOK.
  later.At(10, [&] { EXPECT_TRUE(host_->ClickControl(box.GetHWND(), L"BtnClose")); });
  EXPECT_EQ(box.ShowMessage(L"t", L"c", 0), IDOK);
}

TEST_F(Windows, TipClosesItselfAfterFiveSecondsUnlessMoved) {
  SmalTipWin tip(nullptr);
  EXPECT_TRUE(tip.IsTipOpen());
  // start is taken once and reused for the second tip, so the 20000 check below measures from
  // before the first tip.
  const DWORD start = host_->Now();
  // No timer actions are queued here, so the modal run ends only on the tip's own auto-close, and
  // virtual time must advance at least kAutoCloseMs.
  EXPECT_EQ(tip.ShowTip(L"", L"点击图标可查看更新进度", L"", true, true), SmalTipWin::kTimedOut);
  EXPECT_GE(host_->Now() - start, SmalTipWin::kAutoCloseMs);
  EXPECT_FALSE(tip.IsTipOpen());

  // Moved by the user: it stays until closed.
  SmalTipWin moved(nullptr);
  Later later;
  // Moving the window at 100 ms cancels the auto-close. Only the click at 20000 ms, well past
  // kAutoCloseMs, ends the run, and it reports kClosed.
  later.At(100,
           [&] { kit::SetWindowPos(moved.GetHWND(), nullptr, 50, 60, 0, 0, kit::SWP_NOSIZE | kit::SWP_NOZORDER); });
  later.At(20000, [&] { EXPECT_TRUE(host_->ClickControl(moved.GetHWND(), L"BtnClose")); });
  EXPECT_EQ(moved.ShowTip(L"t", L"c", L"", true, true), SmalTipWin::kClosed);
  EXPECT_GE(host_->Now() - start, 20000u);
  EXPECT_FALSE(moved.IsTipOpen());
}

TEST_F(Windows, TipButtonAndCornerPlacement) {
  // The work area is 40 px shorter than the screen, so the expected bottom edge is 1040 - 1 rather
  // than 1080 - 1.
  host_->SetScreen(SIZE{1920, 1080}, RECT{0, 0, 1920, 1040});
  SmalTipWin tip(nullptr);
  Later later;
  later.At(10, [&] {
    HWND hWnd = tip.GetHWND();
    RECT rc{};
    kit::GetWindowRect(hWnd, &rc);
    EXPECT_EQ(rc.right, 1920 - 1);  // client width + 1 from the right edge
    EXPECT_EQ(rc.bottom, 1040 - 1);
    EXPECT_EQ(ControlText(hWnd, L"labContent"), L"内容");
    EXPECT_EQ(ControlText(hWnd, L"BtnOper"), L"查看");
    EXPECT_TRUE(host_->ClickControl(hWnd, L"BtnOper"));
  });
  EXPECT_EQ(tip.ShowTip(L"标题", L"内容", L"查看", true, false), SmalTipWin::kOperated);
  EXPECT_TRUE(tip.IsTipOpen());  // the button leaves the flag set

  // Empty button text leaves no BtnOper, so the click fails. The posted WM_TIP_CLOSE ends this
  // run, which reports kTimedOut and clears the open flag.
  later.At(10, [&] {
    EXPECT_FALSE(host_->ClickControl(tip.GetHWND(), L"BtnOper"));  // no text: no button
    kit::PostMessage(tip.GetHWND(), WM_TIP_CLOSE);
  });
  EXPECT_EQ(tip.ShowTip(L"", L"c", L"", false, false), SmalTipWin::kTimedOut);
  EXPECT_FALSE(tip.IsTipOpen());
}

// Pages change through posted messages, which take effect only once DispatchPosted runs them.
TEST_F(Windows, CheckWindowPagesAndButtons) {
  CheckUpgradeWin check;
  int closed = 0, updated = 0;
  check.onClose = [&] { ++closed; };
  check.onUpdate = [&] { ++updated; };
  check.ShowPage(CheckUpgradeWin::kChecking, false);
  HWND hWnd = check.GetHWND();
  ASSERT_TRUE(kit::IsWindowVisible(hWnd));
  // PostTextMessage carries the string with the message; after dispatch it appears in infoLab on
  // the failed page.
  EXPECT_TRUE(check.PostTextMessage(WM_CHECK_FAILED, L"已经是最新的版本，无需更新"));
  kit::DispatchPosted();
  EXPECT_EQ(check.CurrentPage(), CheckUpgradeWin::kFailed);
  EXPECT_EQ(ControlText(hWnd, L"infoLab"), L"已经是最新的版本，无需更新");
  // On success, wParam names the page to show.
  kit::PostMessage(hWnd, WM_CHECK_SUCCEEDED, CheckUpgradeWin::kAvailable, 0);
  kit::DispatchPosted();
  EXPECT_EQ(check.CurrentPage(), CheckUpgradeWin::kAvailable);
  // BtnUpdate calls onUpdate and also hides the window; ShowPage brings it back for the
  // close-button check.
  EXPECT_TRUE(host_->ClickControl(hWnd, L"BtnUpdate"));
  EXPECT_EQ(updated, 1);
  EXPECT_FALSE(kit::IsWindowVisible(hWnd));
  check.ShowPage(CheckUpgradeWin::kFailed, false);
  EXPECT_TRUE(host_->ClickControl(hWnd, L"BtnClose"));
  EXPECT_EQ(closed, 1);
  // A double click on the frame does not maximise it.
  kit::SendMessage(hWnd, kit::WM_NCLBUTTONDBLCLK, 2, 0);
  EXPECT_FALSE(kit::IsZoomed(hWnd));
}

// Out-of-range setters return false and keep the earlier value. Size stays 8 after the rejected 21
// and -21, and Sharpness keeps its default of 5.
TEST(Shadow, SettersRefuseValuesOutOfRange) {
  CShadowUI shadow;
  EXPECT_TRUE(shadow.SetSize(8));
  EXPECT_FALSE(shadow.SetSize(21));
  EXPECT_FALSE(shadow.SetSize(-21));
  EXPECT_EQ(shadow.Size(), 8);
  EXPECT_TRUE(shadow.SetDarkness(255));
  EXPECT_FALSE(shadow.SetDarkness(256));
  EXPECT_EQ(shadow.Darkness(), 255u);
  EXPECT_FALSE(shadow.SetSharpness(21));
  EXPECT_EQ(shadow.Sharpness(), 5u);
  EXPECT_FALSE(shadow.SetOffset(0, 21));
  EXPECT_FALSE(shadow.SetImage(L""));
  EXPECT_FALSE(shadow.SetImageCorners(-1, 0, 0, 0));
  CShadowUI copy;
  // CopySettingsTo carries the accepted size and darkness over to another shadow.
  shadow.CopySettingsTo(&copy);
  EXPECT_EQ(copy.Size(), 8);
  EXPECT_EQ(copy.Darkness(), 255u);
}

// Reads one 32-bit ARGB pixel: row y starts at y*stride bytes and each column is 4 bytes. Alpha is
// the top byte, hence the >> 24 below.
std::uint32_t Pixel(cairo_surface_t* s, int x, int y) {
  return *reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s) +
                                           x * 4);
}

TEST(Shadow, PictureAroundTheWindowShape) {
  CShadowUI shadow;
  shadow.SetSize(8);
  shadow.SetDarkness(150);
  const int w = 100, h = 60;
  // Without a window region there is no shadow.
  cairo_surface_t* none = shadow.BuildShadow(w, h, {});
  EXPECT_EQ(cairo_image_surface_get_width(none), w + 16);
  for (int y = 0; y < h + 16; y += 7)
    for (int x = 0; x < w + 16; x += 7) EXPECT_EQ(Pixel(none, x, y), 0u);
  cairo_surface_destroy(none);

  // The region is a rectangle matching the window. Inside it, offset by the 8 px margin, the
  // surface stays clear. Darkness 150 appears as alpha next to the edge and fades outwards.
  const std::vector<POINT> rect = {{0, 0}, {w, 0}, {w, h}, {0, h}};
  cairo_surface_t* s = shadow.BuildShadow(w, h, rect);
  EXPECT_EQ(Pixel(s, 8 + 50, 8 + 30), 0u);                // under the window: clear
  EXPECT_EQ(Pixel(s, 8 + 50, 6) >> 24, 150u);             // just above the top edge: full darkness
  const std::uint32_t outer = Pixel(s, 8 + 50, 0) >> 24;  // the outer rim fades
  EXPECT_GT(outer, 0u);
  EXPECT_LT(outer, 150u);
  EXPECT_LT(Pixel(s, 0, 0) >> 24, outer);  // the corner fades further
  cairo_surface_destroy(s);
}

}  // namespace
}  // namespace upgrade
