// The popup windows on the headless host: where they go, how the page's
// events drive them, what the owner hears and what the user's browser gets.
#include <gtest/gtest.h>

#include <vector>

#include "AdTestUtil.h"
#include "adservice/ADPopupDialog.h"
#include "adservice/WinMsgServer.h"
#include "adservice/WinMsgTarget.h"
#include "kit/host/HeadlessHost.h"

namespace {

using namespace orinad;
using adtest::PumpUntil;

// Records the wParam of each kMsgPopup message it gets and answers it with 1, while every other
// message gets 0. The tests expect 0 once a popup is on the screen and then 1 when it goes, so
// heard reads {0} or {0, 1}.
class Owner : public CWinMsgTarget {
 public:
  int MsgProc(unsigned msg, WPARAM wParam, LPARAM) override {
    if (msg != kMsgPopup) return 0;
    heard.push_back(wParam);
    return 1;
  }
  std::vector<WPARAM> heard;
};

bool SameRect(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Each test gets a 1920x1080 screen whose work area stops at 1040, which leaves 40 px below it. It
// also gets a running message server and a fresh owner window that every popup reports to.
class PopupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host = &kit::HeadlessHost::Install();
    host->SetScreen(SIZE{1920, 1080}, RECT{0, 0, 1920, 1040});
    // The server is started before the owner is made. TearDown undoes the two in reverse order.
    ASSERT_EQ(CWinMsgServer::Initialize(), 1);
    owner = std::make_unique<Owner>();
  }
  void TearDown() override {
    // Any popup a test left open for this owner is closed first, so it cannot reach into the next
    // test. The owner it reported to is freed only after that.
    CADPopupDialog::ClosePopupOf(owner->GetHWND());
    owner.reset();
    CWinMsgServer::Uninitialize();
  }
  // Shows url and lets its page finish loading.
  CADPopupDialog* ShowLoaded(const wchar_t* url) {
    // Returns nullptr when PopupAD refused the address and no popup exists, so callers assert on
    // the result. After FinishLoad the posted messages are dispatched, which is when the popup
    // becomes visible.
    CADPopupDialog::PopupAD(url, owner->GetHWND(), kMsgPopup);
    CADPopupDialog* popup = CADPopupDialog::Current();
    if (!popup) return nullptr;
    View()->FinishLoad();
    kit::DispatchPosted();
    return popup;
  }
  kit::HeadlessWebView* View() { return host->WebViews().empty() ? nullptr : host->WebViews().back(); }

  kit::HeadlessHost* host = nullptr;
  std::unique_ptr<Owner> owner;
};

// Popup of 300x250 at the work area's bottom right, 6 px in from the right edge: 1914 - 300 = 1614
// and 1040 - 250 = 790. The close button is 61x20, right-aligned at 1914 and ending 2 px above the
// popup's top (768..788).
TEST_F(PopupTest, PlacedAtTheBottomRightOfTheWorkAreaAndShownOnceLoaded) {
  CADPopupDialog::PopupAD(L"http://127.0.0.1:8480/ads/1.html", owner->GetHWND(), kMsgPopup);
  CADPopupDialog* popup = CADPopupDialog::Current();
  ASSERT_NE(popup, nullptr) << "skin archive Skin/OrinAD.zip beside the test program?";
  HWND window = popup->GetHWND();
  HWND button = popup->CloseButton()->GetHWND();
  RECT rc{};
  kit::GetWindowRect(window, &rc);
  EXPECT_TRUE(SameRect(rc, RECT{1614, 790, 1914, 1040}))
      << rc.left << "," << rc.top << " " << rc.right << "," << rc.bottom;
  kit::GetWindowRect(button, &rc);
  EXPECT_TRUE(SameRect(rc, RECT{1853, 768, 1914, 788}))
      << rc.left << "," << rc.top << " " << rc.right << "," << rc.bottom;
  const DWORD ex = kit::GetWindowExStyle(window);
  EXPECT_TRUE((ex & WS_EX_TOPMOST) && (ex & WS_EX_TOOLWINDOW)) << std::hex << ex;
  EXPECT_STREQ(popup->GetWindowClassName(), L"OrinADPopupWindowClass");

  // Hidden while loading; the page is outside content.
  EXPECT_FALSE(kit::IsWindowVisible(window));
  EXPECT_FALSE(kit::IsWindowVisible(button));
  ASSERT_NE(View(), nullptr);
  // The page counts as outside content, and its view is flagged untrusted.
  EXPECT_TRUE(View()->Untrusted());
  EXPECT_EQ(View()->navigations.back(), L"http://127.0.0.1:8480/ads/1.html");

  View()->FinishLoad();
  kit::DispatchPosted();
  EXPECT_TRUE(kit::IsWindowVisible(window));
  EXPECT_TRUE(kit::IsWindowVisible(button));
  // Being shown, and not being created, is what the owner hears as 0.
  EXPECT_EQ(owner->heard, std::vector<WPARAM>{0});

  // Another work area (a display change): both windows follow.
  host->SetScreen(SIZE{1280, 1024}, RECT{0, 0, 1280, 984});
  // After the screen change the popup recomputes from the new work area: 1274 - 300 = 974 and 984
  // - 250 = 734, with the button at 1213..1274 and 712..732.
  kit::SendMessage(window, WM_DISPLAYCHANGE);
  kit::GetWindowRect(window, &rc);
  EXPECT_TRUE(SameRect(rc, RECT{974, 734, 1274, 984}));
  kit::GetWindowRect(button, &rc);
  EXPECT_TRUE(SameRect(rc, RECT{1213, 712, 1274, 732}));
}

// A second PopupAD while one is open navigates the same popup, window and single web view to the
// new address instead of making another.
TEST_F(PopupTest, ASecondPopupReusesTheWindow) {
  CADPopupDialog* first = ShowLoaded(L"http://127.0.0.1:8480/ads/1.html");
  ASSERT_NE(first, nullptr);
  HWND window = first->GetHWND();
  CADPopupDialog::PopupAD(L"http://127.0.0.1:8480/ads/2.html", owner->GetHWND(), kMsgPopup);
  EXPECT_EQ(CADPopupDialog::Current(), first);
  EXPECT_EQ(first->GetHWND(), window);
  ASSERT_EQ(host->WebViews().size(), 1u);
  EXPECT_EQ(View()->navigations.back(), L"http://127.0.0.1:8480/ads/2.html");
}

TEST_F(PopupTest, TheCloseButtonClosesThePopupAndTheOwnerHearsIt) {
  CADPopupDialog* popup = ShowLoaded(L"http://127.0.0.1:8480/ads/1.html");
  ASSERT_NE(popup, nullptr);
  HWND window = popup->GetHWND(), button = popup->CloseButton()->GetHWND();
  ASSERT_TRUE(host->ClickControl(button, L"closebtn"));
  // The wait's result is not checked; the expectations below report a window that stayed.
  PumpUntil([&] { return !kit::IsWindow(window); }, 2000);
  EXPECT_FALSE(kit::IsWindow(window));
  EXPECT_FALSE(kit::IsWindow(button));
  EXPECT_EQ(CADPopupDialog::Current(), nullptr);
  EXPECT_EQ(owner->heard, (std::vector<WPARAM>{0, 1}));
}

TEST_F(PopupTest, AFollowedLinkOpensTheBrowserAndClosesThePopup) {
  adtest::StandInBrowser browser;
  CADPopupDialog* popup = ShowLoaded(L"http://127.0.0.1:8480/ads/1.html");
  ASSERT_NE(popup, nullptr);
  HWND window = popup->GetHWND();

  // Addresses that are not http or https never leave the popup.
  for (const wchar_t* bad : {L"javascript:alert(1)", L"file:///etc/passwd", L"http://127.0.0.1/a b"})
    EXPECT_TRUE(View()->RequestNewWindow(bad)) << "the page's own window is cancelled";
  kit::DispatchPosted();
  EXPECT_TRUE(kit::IsWindowVisible(window));

  EXPECT_TRUE(View()->RequestNewWindow(L"http://127.0.0.1:8480/landing?id=7&x=1"));
  PumpUntil([&] { return !kit::IsWindow(window); }, 2000);
  EXPECT_FALSE(kit::IsWindow(window));
  EXPECT_EQ(CADPopupDialog::Current(), nullptr);
  EXPECT_EQ(owner->heard, (std::vector<WPARAM>{0, 1}));
  ASSERT_TRUE(browser.WaitFor("http://127.0.0.1:8480/landing?id=7&x=1"));
  EXPECT_EQ(browser.Opened(), "http://127.0.0.1:8480/landing?id=7&x=1\n");
}

// A popup whose page fails before it was ever shown is destroyed after dispatch, and the owner
// hears nothing, not even 0.
TEST_F(PopupTest, APageThatFailsIsRemovedWithoutAWord) {
  CADPopupDialog::PopupAD(L"http://127.0.0.1:8480/ads/404.html", owner->GetHWND(), kMsgPopup);
  CADPopupDialog* popup = CADPopupDialog::Current();
  ASSERT_NE(popup, nullptr);
  HWND window = popup->GetHWND();
  View()->FailLoad(404);
  kit::DispatchPosted();
  EXPECT_FALSE(kit::IsWindow(window));
  EXPECT_EQ(CADPopupDialog::Current(), nullptr);
  EXPECT_TRUE(owner->heard.empty());
}

// Here the popup was already shown (owner heard 0), so a failed next page must end with 1 as well.
TEST_F(PopupTest, AVisiblePopupWhoseNextPageFailsClosesAndSaysSo) {
  CADPopupDialog* popup = ShowLoaded(L"http://127.0.0.1:8480/ads/1.html");
  ASSERT_NE(popup, nullptr);
  HWND window = popup->GetHWND();
  CADPopupDialog::PopupAD(L"http://127.0.0.1:8480/ads/404.html", owner->GetHWND(), kMsgPopup);
  View()->FailLoad(404);
  PumpUntil([&] { return !kit::IsWindow(window); }, 2000);
  EXPECT_FALSE(kit::IsWindow(window));
  EXPECT_EQ(owner->heard, (std::vector<WPARAM>{0, 1})) << "the owner must not wait for a close forever";
}

// Empty, about: and non-web schemes, and a null pointer, leave no popup at all.
TEST_F(PopupTest, OnlyWebAddressesArePoppedUp) {
  for (const wchar_t* bad : {L"file:///etc/passwd", L"javascript:alert(1)", L"", L"about:blank"}) {
    CADPopupDialog::PopupAD(bad, owner->GetHWND(), kMsgPopup);
    EXPECT_EQ(CADPopupDialog::Current(), nullptr) << bad;
  }
  CADPopupDialog::PopupAD(nullptr, owner->GetHWND(), kMsgPopup);
  EXPECT_EQ(CADPopupDialog::Current(), nullptr);
}

}  // namespace
