// The message box, the page and hover tips and the update tip on the headless
// host, with their real layouts (143, 157, 217); each is also rendered to a
// PNG under the test data folder for a look.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "WindowImplBaseExTestUtil.h"
#include "tips/MsgBoxUI.h"
#include "tips/ScrollTipUI.h"
#include "tips/SmalTipWin.h"

using namespace lumora;

using kit::HeadlessHost;
using uitest::LayoutWindow;

namespace {

// Per-suite setup registers the three client layouts and pictures once; per-test setup installs
// the headless host and opens a visible 900x667 owner window that every box and tip in these tests
// is shown over or created for.
class Tips : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // A failed registration aborts the suite setup, and the id that failed is streamed into the
    // message.
    for (int id : {143, 157, 217}) ASSERT_TRUE(uitest::RegisterClientLayout(id)) << id;
    uitest::RegisterClientPictures();  // when the art has been built
  }
  void SetUp() override {
    // The fixture keeps only a pointer to the host that Install returns and never deletes it.
    host = &HeadlessHost::Install();
    owner = std::make_unique<LayoutWindow>(
        uitest::RegisterLayout("<Window size='900,667'><VerticalLayout bkcolor='#FFFFFFFF'/></Window>"),
        WindowTags::kNone, L"LumoraMainUI");
    ASSERT_NE(owner->CreateShown(100, 50), nullptr);
  }
  // A render that fails to save is an EXPECT failure, so the test still goes on to its remaining
  // checks.
  void SaveRender(HWND hWnd, const char* name) {
    EXPECT_TRUE(host->RenderToPng(hWnd, uitest::RenderDir() + "/" + name + ".png"));
  }
  HeadlessHost* host = nullptr;
  std::unique_ptr<LayoutWindow> owner;
};

// A box that does `action` once its modal loop runs and records where its texts went.
class ObservedBox : public CMsgBoxUI {
 public:
  using CMsgBoxUI::CMsgBoxUI;
  // Must be set before ShowModalCentered; it runs inside the box's own modal loop, so it is the
  // only place a test can act on the open box.
  std::function<void(ObservedBox&)> action;
  RECT text{}, link{};
  BYTE alpha = 0;
  void InitWindow() override {
    CMsgBoxUI::InitWindow();
    // The work is posted rather than done inline, so it runs once the modal loop pumps.
    // UpdateLayout is forced first so GetPos returns final rectangles; a missing control leaves
    // its rect all zero, which is what the link rect stays at when there is no link.
    PostTask([this] {
      m_PaintManager.UpdateLayout();
      if (auto* c = FindControl(L"text")) text = c->GetPos();
      if (auto* c = FindControl(L"help")) link = c->GetPos();
      alpha = kit::GetLayeredWindowAlpha(m_hWnd);
      if (action) action(*this);
    });
  }
  kit::CControlUI* Find(const wchar_t* name) { return FindControl(name); }
};

// Close button and Escape end the box with 1; the link and Enter end it with 2. In every case the
// owner must be enabled again once the modal call returns.
TEST_F(Tips, MessageBoxResults) {
  struct Case {
    const char* what;
    std::function<void(HeadlessHost&, ObservedBox&)> act;
    UINT result;
  };
  const Case cases[] = {
      {"close button", [](HeadlessHost& h, ObservedBox& b) { h.ClickControl(b, L"closebtn"); }, 1},
      {"link", [](HeadlessHost& h, ObservedBox& b) { h.ClickControl(b, L"help"); }, 2},
      {"Enter", [](HeadlessHost& h, ObservedBox& b) { h.KeyDown(b, kit::VK_RETURN); }, 2},
      {"Escape", [](HeadlessHost& h, ObservedBox& b) { h.KeyDown(b, kit::VK_ESCAPE); }, 1},
  };
  for (const Case& c : cases) {
    ObservedBox box(L"MSGBOXUI", L"获取分类信息出错啦!", L"点击这里重试再试一下");
    // Capturing c by reference holds because the box and its loop both end within this iteration.
    box.action = [&](ObservedBox& b) { c.act(*host, b); };
    EXPECT_EQ(box.ShowModalCentered(*owner), c.result) << c.what;
    EXPECT_TRUE(kit::IsWindowEnabled(*owner)) << c.what;
  }
}

TEST_F(Tips, EnterGivesTwoEvenInABoxWithoutALink) {
  // An empty link text still leaves Enter mapped to 2, not to the close result.
  ObservedBox box(L"MSGBOXUI", L"搜索关键词不能为空!", L"");
  box.action = [&](ObservedBox& b) { host->KeyDown(b, kit::VK_RETURN); };
  EXPECT_EQ(box.ShowModalCentered(*owner), 2u);
}

TEST_F(Tips, MessageBoxWithACountdownClosesByItselfWithOne) {
  struct Case {
    int countdown;
    DWORD atLeast, below;
  };
  // The countdown is in seconds on the host clock: 3 must close within [3000, 4000) ms and 1
  // within [1000, 2000) ms, each with result 1.
  for (const Case& c : {Case{3, 3000, 4000}, Case{1, 1000, 2000}}) {
    CMsgBoxUI box(L"MSGBOXUI", L"设置壁纸成功", L"");
    box.SetCountdown(c.countdown);
    const DWORD start = host->Now();
    // No action is set, so only the countdown can end this modal call.
    EXPECT_EQ(box.ShowModalCentered(*owner), 1u) << c.countdown;
    EXPECT_GE(host->Now() - start, c.atLeast) << c.countdown;
    EXPECT_LT(host->Now() - start, c.below) << c.countdown;
  }
}

TEST_F(Tips, MessageBoxCentresTextAndLinkBelowTheCaption) {
  struct Case {
    const wchar_t* text;
    const wchar_t* link;
    const char* png;
  };
  const Case cases[] = {
      {L"设置壁纸出错啦!", L"请点击这里再试一次", "msgbox_retry"},
      {L"获取分类信息出错啦!", L"点击这里重试再试一下", "msgbox_class_retry"},
      {L"壁纸下载信息出错啦!您可以重试一下", L"", "msgbox_plain"},
      {L"确定删除我的收藏壁纸?", L"点击确定", "msgbox_confirm"},
  };
  for (const Case& c : cases) {
    ObservedBox box(L"MSGBOXUI", c.text, c.link);
    SIZE t{}, l{};
    box.action = [&](ObservedBox& b) {
      t = static_cast<kit::CLabelUI*>(b.Find(L"text"))->GetTextSize();
      // Without a link, "help" is never dereferenced and l stays zero, so the text alone is
      // centred while the 18 px is still subtracted.
      l = c.link[0] ? static_cast<kit::CLabelUI*>(b.Find(L"help"))->GetTextSize() : SIZE{0, 0};
      SaveRender(b, c.png);
      // Closing from inside the action is what lets ShowModalCentered return after the render is
      // saved.
      b.Close(1);
    };
    box.ShowModalCentered(*owner);
    const std::string what = kit::WideToUtf8(c.text);
    EXPECT_GT(t.cx, 0) << what;
    // Text and link are laid out as one block t.cx+4, a 10 px gap, then l.cx+4, which is 18 px of
    // padding, centred in 450. For t.cx=120 and l.cx=100: x=(450-238)/2=106, text spans 106..230
    // and the link spans 240..344.
    const int x = (450 - t.cx - l.cx - 18) / 2;
    EXPECT_EQ(box.text.left, x) << what;
    EXPECT_EQ(box.text.top, 68) << what;
    EXPECT_EQ(box.text.right, x + t.cx + 4) << what;
    EXPECT_EQ(box.text.bottom, 68 + t.cy) << what;
    EXPECT_EQ(box.link.left, x + t.cx + 14) << what << ": 10 px right of the text";
    EXPECT_EQ(box.link.right, x + t.cx + l.cx + 18) << what;
    // The layered alpha is 200 for every text, with or without a link.
    EXPECT_EQ(box.alpha, 200) << what;
  }
}

TEST_F(Tips, MessageBoxIsTheRegisteredMsgBoxWindowWhileItIsUp) {
  ObservedBox box(L"MSGBOXUI", L"收藏壁纸出错啦!", L"");
  WindowImplBaseEx* found = nullptr;
  box.action = [&](ObservedBox& b) {
    found = WindowImplBaseEx::FindWindowByClass(L"MSGBOXUI");
    b.Close(1);
  };
  box.ShowModalCentered(*owner);
  // The box is findable by its class only while it is up; once the modal call returns, the lookup
  // gives nullptr.
  EXPECT_EQ(found, &box);
  EXPECT_EQ(WindowImplBaseEx::FindWindowByClass(L"MSGBOXUI"), nullptr);
}

// ---- the page and hover tips ----

TEST_F(Tips, TipShowsItsPictureWhereItsOwnerPutsItWithoutTakingTheFocus) {
  struct Case {
    int image;
    const char* png;
  };
  // Each tip image gets the same placement and size checks; only the page tip is given text.
  for (const Case& c :
       {Case{CScrollTipUI::kPageTipImage, "tip_page"}, Case{CScrollTipUI::kSetWallpaperTipImage, "tip_set"},
        Case{CScrollTipUI::kFavouriteTipImage, "tip_keep"}}) {
    CScrollTipUI tip(c.image);
    ASSERT_NE(tip.CreateTip(*owner), nullptr);
    // CreateTip leaves the window hidden; ShowAt makes it visible with its top-left exactly at the
    // given screen point, at 70x22.
    EXPECT_FALSE(kit::IsWindowVisible(tip)) << "hidden until placed";
    EXPECT_TRUE(kit::GetWindowExStyle(tip) & WS_EX_TOPMOST);
    EXPECT_TRUE(kit::GetWindowExStyle(tip) & WS_EX_TOOLWINDOW);
    if (c.image == CScrollTipUI::kPageTipImage) tip.SetTip(L"2/3");
    tip.ShowAt(900, 300);
    EXPECT_TRUE(kit::IsWindowVisible(tip));
    RECT rc{};
    kit::GetWindowRect(tip, &rc);
    EXPECT_EQ(rc.left, 900);
    EXPECT_EQ(rc.top, 300);
    EXPECT_EQ(rc.right - rc.left, 70);
    EXPECT_EQ(rc.bottom - rc.top, 22);
    SaveRender(tip, c.png);
  }
}

TEST_F(Tips, PageTipHidesTwoSecondsAfterTheLastRefresh) {
  CScrollTipUI tip(CScrollTipUI::kPageTipImage);
  ASSERT_NE(tip.CreateTip(*owner), nullptr);
  tip.ShowAt(900, 300);
  struct Step {
    DWORD advance;
    bool refresh;
    bool visible;
  };
  // Refreshes come at 0, 1000 and 2000 ms. At 3800 the tip is still visible; at 4000, 2000 ms
  // after the last refresh, it is hidden. The last refresh restarts the countdown without showing
  // the tip.
  const Step steps[] = {
      {0, true, true},     {1000, true, true},   // moved again after 1 s
      {1000, true, true},  {1800, false, true},  // 1.8 s after the last move: still there
      {200, false, false},                       // 2 s: gone
      {0, true, false},                          // a refresh alone does not show it again
  };
  int i = 0;
  for (const Step& s : steps) {
    host->AdvanceClock(s.advance);
    if (s.refresh) tip.StartHideCountdown();
    EXPECT_EQ(kit::IsWindowVisible(tip), s.visible) << "step " << i++;
  }
  // The countdown restarted by that last refresh is running even though the tip is hidden.
  EXPECT_TRUE(tip.IsHideCountdownRunning());
  tip.ShowAt(900, 320);  // the owner shows it again for the next move
  host->AdvanceClock(2000);
  EXPECT_FALSE(kit::IsWindowVisible(tip));
  // Hiding after the full 2000 ms also stops the countdown.
  EXPECT_FALSE(tip.IsHideCountdownRunning());
}

TEST_F(Tips, HoverTipCreatedOnTheHeapDeletesItselfWhenClosed) {
  auto* tip = new CScrollTipUI(CScrollTipUI::kFavouriteTipImage);
  // With delete-on-final-message, the test never deletes tip and must not touch it after Close.
  tip->SetDeleteOnFinalMessage(true);
  ASSERT_NE(tip->CreateTip(*owner), nullptr);
  tip->ShowAt(10, 10);
  EXPECT_NE(WindowImplBaseEx::FindWindowByClass(L"ScrollTipUI"), nullptr);
  tip->Close(1);
  host->AdvanceClock(10);  // ASan reports a leak or a double free here if ownership is wrong
  EXPECT_EQ(WindowImplBaseEx::FindWindowByClass(L"ScrollTipUI"), nullptr);
}

// ---- the update tip ----

class ObservedUpdateTip : public SmalTipWin {
 public:
  std::function<void(ObservedUpdateTip&)> action;
  void InitWindow() override {
    SmalTipWin::InitWindow();
    PostTask([this] {
      if (action) action(*this);
    });
  }
  kit::CControlUI* Find(const wchar_t* name) { return FindControl(name); }
};

TEST_F(Tips, UpdateTipAnswers) {
  struct Case {
    const char* button;
    UINT result;
  };
  // BtnClose answers 7 and BtnOper answers 6.
  for (const Case& c : {Case{"BtnClose", 7u}, Case{"BtnOper", 6u}}) {
    ObservedUpdateTip tip;
    RECT rc{};
    std::wstring content, button, title;
    tip.action = [&](ObservedUpdateTip& t) {
      kit::GetWindowRect(t, &rc);
      content = t.Find(L"labContent")->GetText().str();
      button = t.Find(L"BtnOper")->GetText().str();
      title = t.Find(L"labTitle")->GetText().str();
      SaveRender(t, "update_tip");
      host->ClickControl(t, kit::Utf8ToWide(c.button).c_str());
    };
    EXPECT_EQ(tip.ShowUpdateTip(), c.result) << c.button;
    const RECT work = kit::GetWorkArea();
    // The tip sits in the work area's bottom-right corner, one pixel in from its right and bottom
    // edges.
    EXPECT_EQ(rc.right, work.right - 1) << c.button;
    EXPECT_EQ(rc.bottom, work.bottom - 1) << c.button;
    EXPECT_EQ(rc.right - rc.left, 260);
    EXPECT_EQ(rc.bottom - rc.top, 76);
    EXPECT_EQ(content, L"检测到新版本");
    EXPECT_EQ(button, L"立即升级");
    EXPECT_EQ(title, L"Lumora提示您");
  }
}

// A copy the package manager owns: the tip points there and offers no upgrade.
TEST_F(Tips, UpdateTipOfAPackageManagedCopy) {
  ObservedUpdateTip tip;
  std::wstring content;
  // Starts true so the EXPECT_FALSE fails if the action never ran.
  bool upgradeShown = true;
  tip.action = [&](ObservedUpdateTip& t) {
    content = t.Find(L"labContent")->GetText().str();
    upgradeShown = t.Find(L"BtnOper")->IsVisible();
    SaveRender(t, "update_tip_packaged");
    host->ClickControl(t, L"BtnClose");
  };
  // Passing true gives the packaged text and hides BtnOper, so closing, with 7, is the only
  // answer.
  EXPECT_EQ(tip.ShowUpdateTip(true), 7u);
  EXPECT_EQ(content, L"新版本请用软件包管理器升级");
  EXPECT_FALSE(upgradeShown);
}

TEST_F(Tips, UpdateTipAskedFromTheUpdateCheckThreadRunsOnTheUiThread) {
  std::atomic<bool> done{false};
  UINT answer = 0;
  std::thread check([&] {
    // Called from a worker thread, it blocks until the tip on the UI thread is answered.
    answer = SmalTipWin::AskToUpgrade();
    done = true;
  });
  // The tip runs its own loop on the UI thread: the user's click comes as a
  // task of the main window once the tip is up.
  bool clicked = false;
  // Reposts itself on the owner until the tip exists and is visible, then clicks close once.
  std::function<void()> clickWhenUp = [&] {
    auto* tip = WindowImplBaseEx::FindWindowByClass(L"SmalTipWin");
    if (tip && kit::IsWindowVisible(*tip)) clicked = host->ClickControl(*tip, L"BtnClose");
    else owner->PostTask(clickWhenUp);
  };
  owner->PostTask(clickWhenUp);
  // The main thread pumps until the worker's call returns; the click tasks and the tip only run
  // while this loop runs.
  kit::RunLoopUntil([&] { return done.load(); });
  // Joining before reading answer orders the plain write on the worker before the check.
  check.join();
  EXPECT_TRUE(clicked);
  EXPECT_EQ(answer, 7u);
}

TEST_F(Tips, UpdateTipIsNoUpgradeOnceTheUiThreadHasStopped) {
  // Quits and drains the UI loop first, so AskToUpgrade finds no running UI thread and answers 7
  // with no tip.
  kit::PostQuitMessage(0);
  kit::RunMessageLoop();
  UINT answer = 0;
  std::thread check([&] { answer = SmalTipWin::AskToUpgrade(); });
  check.join();
  EXPECT_EQ(answer, 7u);
}

}  // namespace
