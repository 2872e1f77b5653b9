// The desktop pendant and the popup menus on the headless host against the
// reference server: placement, pull, drag, click, display change, the menus.
#include "ClientWindowsTestEnv.h"
#include "core/Companion.h"
#include "windows/MenuUI.h"
#include "windows/PendantUI.h"

using namespace lumora;

namespace uiwin {
namespace {

class PendantTest : public ClientWindowsTest {
 protected:
  PendantTest() : ClientWindowsTest("pendant") {}
  void SetUp() override {
    ClientWindowsTest::SetUp();
    pendant_ = dynamic_cast<CPendantUI*>(WindowImplBaseEx::FindWindowByClass(CPendantUI::kClassName));
    ASSERT_NE(pendant_, nullptr);
    hwnd_ = pendant_->GetHWND();
    PumpFor(400);  // the placement check
  }
  RECT Rect() {
    RECT rc{};
    kit::GetWindowRect(hwnd_, &rc);
    return rc;
  }
  kit::CControlUI* Button() { return pendant_->PaintManager().FindControl(L"setbz"); }
  // Presses at the middle of the pendant, moves the pointer by (dx, dy) in steps, releases.
  void Drag(int dx, int dy) {
    host_->MouseDown(hwnd_, 20, 45);
    const RECT start = Rect();
    for (int step = 1; step <= 5; ++step) {
      // Client coordinates relative to where the window is now, so the screen point moves steadily.
      const RECT now = Rect();
      host_->MouseMove(hwnd_, start.left + 20 + dx * step / 5 - now.left, start.top + 45 + dy * step / 5 - now.top);
    }
    const RECT now = Rect();
    host_->MouseUp(hwnd_, start.left + 20 + dx - now.left, start.top + 45 + dy - now.top);
  }
  HWND MenuWindow() {
    WindowImplBaseEx* menu = WindowImplBaseEx::FindWindowByClass(CMenuUI::kClassName);
    return menu ? menu->GetHWND() : nullptr;
  }
  // Releases the pointer over item `index` of the open menu.
  void ClickMenuItem(int index) {
    HWND menu = MenuWindow();
    ASSERT_NE(menu, nullptr);
    host_->Click(menu, 70, 1 + index * CMenuUI::kItemHeight + CMenuUI::kItemHeight / 2);
    host_->AdvanceClock(20);
  }
  kit::FakeTrayIcon* Tray() { return desktop_->icons.empty() ? nullptr : desktop_->icons.back(); }

  CPendantUI* pendant_ = nullptr;
  HWND hwnd_ = nullptr;
};

TEST_F(PendantTest, HangsTwentyPixelsAboveTheTopNearTheRightEdgeAndTakesNoFocus) {
  const RECT rc = Rect();
  EXPECT_EQ(rc.left, 1920 - 200);
  EXPECT_EQ(rc.top, -20);
  EXPECT_EQ(rc.right - rc.left, 40);
  EXPECT_EQ(rc.bottom - rc.top, 90);
  EXPECT_TRUE(kit::IsWindowVisible(hwnd_));
  const DWORD ex = kit::GetWindowExStyle(hwnd_);
  EXPECT_TRUE(ex & WS_EX_NOACTIVATE);
  EXPECT_TRUE(ex & WS_EX_TOOLWINDOW);
  EXPECT_TRUE(ex & WS_EX_LAYERED);
  // The placement check finds it where it was put and keeps the range.
  PumpFor(400);
  EXPECT_EQ(pendant_->HangingTop(), -20);
  EXPECT_EQ(Rect().top, -20);
  // Escape does not close it.
  host_->KeyDown(hwnd_, kit::VK_ESCAPE);
  EXPECT_TRUE(kit::IsWindow(hwnd_));
  ASSERT_TRUE(host_->RenderToPng(hwnd_, Shot("pendant")));
}

TEST_F(PendantTest, PullsAndDragsAreClampedAndOnlyAFullPullChanges) {
  struct Case {
    const char* what;
    int dx, dy;
    int left, top;  // where it rests after the release (before any animation)
    int changes;
  } cases[] = {
      {"10 px pull", 0, 10, 1720, -10, 0},
      {"25 px pull", 0, 25, 1720, 0, 1},
      {"past the right edge", 400, 0, 1920 - 40, -20, 0},
      {"past the left edge", -3000, 0, 0, -20, 0},
      {"up beyond the top", 0, -50, 1720, -20, 0},
  };
  for (const Case& c : cases) {
    kit::SetWindowPos(hwnd_, nullptr, 1720, -20, 0, 0, kit::SWP_NOSIZE | kit::SWP_NOZORDER);
    const int before = lumora::g_quickChangeCount;
    Drag(c.dx, c.dy);
    const RECT rc = Rect();
    EXPECT_EQ(rc.left, c.left) << c.what;
    EXPECT_EQ(rc.top, c.top) << c.what;
    EXPECT_EQ(lumora::g_quickChangeCount - before, c.changes) << c.what;
    PumpFor(400);  // a full pull rises back
    if (c.changes) EXPECT_EQ(Rect().top, -20) << c.what;
    EXPECT_TRUE(Button()->IsEnabled()) << c.what;
  }
}

TEST_F(PendantTest, AClickDropsAndRisesAndNoSecondClickGetsInMeanwhile) {
  const int before = lumora::g_quickChangeCount;
  const int picture = CPendantUI::PictureCounter();
  ASSERT_TRUE(host_->ClickControl(hwnd_, L"setbz"));
  EXPECT_EQ(lumora::g_quickChangeCount - before, 1);
  EXPECT_FALSE(Button()->IsEnabled());
  EXPECT_EQ(CPendantUI::PictureCounter(), picture + 1);
  EXPECT_EQ(std::wstring(static_cast<kit::CButtonUI*>(Button())->GetNormalImage()), CPendantUI::PictureImage(picture));
  // Two ticks into the drop: clicks go nowhere.
  host_->AdvanceClock(100);
  EXPECT_EQ(Rect().top, -10);
  host_->Click(hwnd_, 20, 45);
  EXPECT_EQ(lumora::g_quickChangeCount - before, 1);
  // Down to 0, then back up to -20, and the button comes back.
  int lowest = Rect().top;
  for (int i = 0; i < 30; ++i) {
    host_->AdvanceClock(50);
    lowest = std::max<int>(lowest, Rect().top);
  }
  EXPECT_EQ(lowest, 0);
  EXPECT_EQ(Rect().top, -20);
  EXPECT_TRUE(Button()->IsEnabled());
  ASSERT_TRUE(host_->ClickControl(hwnd_, L"setbz"));
  EXPECT_EQ(lumora::g_quickChangeCount - before, 2);
}

TEST_F(PendantTest, ANarrowerScreenMovesItBackWithAMargin) {
  struct Case {
    int width;
    int left;
  } cases[] = {{1920, 1720}, {1740, 1640}, {1700, 1600}};
  for (const Case& c : cases) {
    kit::SetWindowPos(hwnd_, nullptr, 1720, -20, 0, 0, kit::SWP_NOSIZE | kit::SWP_NOZORDER);
    host_->SetScreen(SIZE{c.width, 1080}, RECT{0, 0, c.width, 1040});
    kit::SendMessage(hwnd_, WM_DISPLAYCHANGE, 32, static_cast<LPARAM>((1080 << 16) | c.width));
    EXPECT_EQ(Rect().left, c.left) << c.width;
    EXPECT_EQ(Rect().top, -20) << c.width;
  }
  host_->SetScreen(SIZE{1920, 1080}, RECT{0, 0, 1920, 1040});
}

TEST_F(PendantTest, SlidesOntoTheSecondMonitorAndIsKeptWithinIt) {
  // A 1280x1024 monitor right of the primary one.
  host_->SetOtherWorkAreas({RECT{1920, 0, 3200, 1024}});
  struct Case {
    const char* what;
    int from, dx;
    int left;
  } cases[] = {
      {"onto the second monitor", 1720, 400, 2120},
      {"past its right edge", 2120, 3000, 3200 - 40},
      {"back onto the primary one", 2120, -1000, 1120},
      {"past the primary's left edge", 1120, -3000, 0},
  };
  for (const Case& c : cases) {
    kit::SetWindowPos(hwnd_, nullptr, c.from, -20, 0, 0, kit::SWP_NOSIZE | kit::SWP_NOZORDER);
    Drag(c.dx, 0);
    EXPECT_EQ(Rect().left, c.left) << c.what;
    EXPECT_EQ(Rect().top, -20) << c.what;
  }
  // The second monitor's resolution falls: the pendant stays on it, inside.
  kit::SetWindowPos(hwnd_, nullptr, 3100, -20, 0, 0, kit::SWP_NOSIZE | kit::SWP_NOZORDER);
  host_->SetOtherWorkAreas({RECT{1920, 0, 2944, 768}});
  kit::SendMessage(hwnd_, WM_DISPLAYCHANGE, 32, static_cast<LPARAM>((1080 << 16) | 1920));
  EXPECT_EQ(Rect().left, 2944 - 40 - CPendantUI::kDisplayMargin);
  host_->SetOtherWorkAreas({});
}

TEST(MenuPlacement, OpensUpAndLeftNearTheBottomRightCorner) {
  const SIZE screen{1920, 1080}, menu{142, 182};
  struct Case {
    POINT pointer, at;
  } cases[] = {
      {{100, 100}, {100, 100}},         {{1900, 100}, {1900 - 142, 100}},
      {{100, 1000}, {100, 1000 - 182}}, {{1900, 1070}, {1900 - 142, 1070 - 182}},
      {{1778, 898}, {1778, 898}},  // exactly fits
  };
  for (const Case& c : cases) {
    POINT at = CMenuUI::PlaceAt(c.pointer, menu, screen);
    EXPECT_EQ(at.x, c.at.x) << c.pointer.x << "," << c.pointer.y;
    EXPECT_EQ(at.y, c.at.y) << c.pointer.x << "," << c.pointer.y;
  }
}

TEST_F(PendantTest, PendantMenuOpensAtThePointerAndItsItemsRunAfterItCloses) {
  // The pointer near the bottom-right corner of the screen.
  RECT mainRect{};
  kit::GetWindowRect(main_->GetHWND(), &mainRect);
  host_->MouseMove(main_->GetHWND(), 1900 - mainRect.left, 1070 - mainRect.top);
  pendant_->OpenMenu();
  HWND menu = MenuWindow();
  ASSERT_NE(menu, nullptr);
  RECT rc{};
  kit::GetWindowRect(menu, &rc);
  const int height = 6 * CMenuUI::kItemHeight + 2;
  EXPECT_EQ(rc.right - rc.left, 142);
  EXPECT_EQ(rc.bottom - rc.top, height);
  EXPECT_EQ(rc.left, 1900 - 142);
  EXPECT_EQ(rc.top, 1070 - height);
  ASSERT_TRUE(host_->RenderToPng(menu, Shot("pendant-menu")));

  // "隐藏桌面悬窗": the pendant goes, the icon comes with its balloon.
  ClickMenuItem(1);
  PumpFor(100);
  EXPECT_EQ(MenuWindow(), nullptr);
  EXPECT_FALSE(kit::IsWindowVisible(hwnd_));
  ASSERT_NE(Tray(), nullptr);
  EXPECT_TRUE(Tray()->visible);
  EXPECT_EQ(Tray()->tooltip, L"Lumora");
  ASSERT_FALSE(Tray()->balloons.empty());
  EXPECT_EQ(Tray()->balloons.back(), L"Lumora提示您\n我显示到这里来啦");
  // A desktop that shows the icon's menu itself (an AppIndicator) gets the same entries.
  std::vector<std::wstring> entries;
  for (const kit::TrayMenuItem& item : Tray()->menu) entries.push_back(item.text);
  EXPECT_EQ(entries, (std::vector<std::wstring>{L"显示主界面", L"显示桌面悬窗", L"切换壁纸", L"进入官网", L"软件更新",
                                                L"退出"}));

  // The tray menu's "显示桌面悬窗" brings it back and drops the icon.
  ASSERT_TRUE(GetMainWindowHooks().showTrayMenu(*main_, POINT{1800, 1000}));
  ClickMenuItem(1);
  PumpFor(100);
  EXPECT_TRUE(kit::IsWindowVisible(hwnd_));
  EXPECT_FALSE(main_->HasTrayIcon());

  // "切换壁纸" counts a change; "进入官网" opens the site.
  const int before = lumora::g_quickChangeCount;
  pendant_->OpenMenu();
  ClickMenuItem(2);
  PumpFor(50);
  EXPECT_EQ(lumora::g_quickChangeCount - before, 1);
  pendant_->OpenMenu();
  ClickMenuItem(3);
  PumpFor(50);
  ASSERT_EQ(opened_.size(), 1u);
  EXPECT_EQ(opened_[0].rfind(L"http", 0), 0u);
}

TEST_F(PendantTest, MenuClosesOnEscapeAndWhenItLosesTheFocusWithoutRunningAnything) {
  const int before = lumora::g_quickChangeCount;
  pendant_->OpenMenu();
  ASSERT_NE(MenuWindow(), nullptr);
  host_->KeyDown(MenuWindow(), kit::VK_ESCAPE);
  PumpFor(60);
  EXPECT_EQ(MenuWindow(), nullptr);
  pendant_->OpenMenu();
  ASSERT_NE(MenuWindow(), nullptr);
  kit::SendMessage(MenuWindow(), WM_KILLFOCUS, 0, 0);
  PumpFor(60);
  EXPECT_EQ(MenuWindow(), nullptr);
  EXPECT_EQ(lumora::g_quickChangeCount, before);
  EXPECT_TRUE(kit::IsWindowVisible(hwnd_));
}

}  // namespace
}  // namespace uiwin
