// The client window base on the headless host: the window registry, the
// notification table, the task queue, modal boxes, translucency, self-deletion
// and the control factory.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cwchar>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/ControlFactory.h"
#include "base/WindowImplBaseEx.h"
#include "base/WindowLife.h"
#include "controls/ButtonExUI.h"
#include "kit/host/HeadlessHost.h"

using namespace lumora;

using kit::HeadlessHost;

namespace {

// The resource number under which the test layout is registered and by which TestWindow loads it.
constexpr int kLayout = 9001;
// The window is 300 x 200 with a 30-pixel caption. The button "ok" spans y 30 to 70, and the
// nameless button below it spans y 70 to 110.
const std::string kLayoutXml =
    "<Window size='300,200' caption='0,0,0,30'><VerticalLayout bkcolor='#FFFFFFFF'>"
    "<HorizontalLayout height='30'><Control/><Button name='closebtn' width='30'/></HorizontalLayout>"
    "<Button name='ok' height='40' text='ok'/><Button height='40' text='nameless'/>"
    "<TextEx name='label' height='20'/></VerticalLayout></Window>";

// The static initialiser registers the layout once per process, although SetUp calls this for
// every test.
void RegisterTestLayouts() {
  static bool done = [] {
    kit::RegisterResource(kLayout, L"XML", kLayoutXml.data(), kLayoutXml.size());
    return true;
  }();
  (void)done;
}

// Uses the message-box tags, so the factory makes only TextEx for it; it counts InitWindow calls
// and records timer ids.
class TestWindow : public WindowImplBaseEx {
 public:
  // When `deleted` is given, the destructor sets it, so a test can see when the object is freed.
  explicit TestWindow(const wchar_t* className = L"TestUI", bool* deleted = nullptr)
      : WindowImplBaseEx(kLayout, className), m_deleted(deleted) {
    SetControlTags(WindowTags::kMessageBox);
  }
  ~TestWindow() override {
    if (m_deleted) *m_deleted = true;
  }
  // Position and size are zero, so the 300 x 200 client area comes from the layout, as the first
  // test checks.
  HWND CreateShown() { return Create(nullptr, GetWindowClassName(), WS_POPUP | WS_VISIBLE, 0, 0, 0, 0, 0); }
  void InitWindow() override { ++inits; }
  void OnTimer(kit::UINT_PTR id) override { timers.push_back(id); }
  using WindowImplBaseEx::FindControl;
  using WindowImplBaseEx::SwallowCaptionMaximise;

  int inits = 0;
  std::vector<kit::UINT_PTR> timers;

 private:
  bool* m_deleted;
};

// Each test gets the headless host from Install and the layout registered once.
class WindowBase : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterTestLayouts();
    host = &HeadlessHost::Install();
  }
  HeadlessHost* host = nullptr;
};

TEST_F(WindowBase, LayoutComesFromTheCompiledResourceByNumber) {
  TestWindow w;
  ASSERT_NE(w.CreateShown(), nullptr);
  EXPECT_EQ(w.inits, 1);
  EXPECT_NE(w.FindControl(L"ok"), nullptr);
  RECT rc{};
  kit::GetClientRect(w, &rc);
  EXPECT_EQ(rc.right, 300);
  EXPECT_EQ(rc.bottom, 200);
  EXPECT_STREQ(w.GetWindowClassName(), L"TestUI");
}

TEST_F(WindowBase, NotificationTable) {
  struct Case {
    const char* what;
    const wchar_t* bindControl;
    const wchar_t* bindType;
    const wchar_t* click;  // control clicked (by name); null = the nameless button
    int calls;
  };
  // The last case binds an empty name and clicks the nameless button, which must not match it.
  const Case cases[] = {
      {"bound pair runs its handler", L"ok", L"click", L"ok", 1},
      {"other type on the same control", L"ok", L"selectchanged", L"ok", 0},
      {"other control", L"label", L"click", L"ok", 0},
      {"control without a name", L"", L"click", nullptr, 0},
  };
  for (const Case& c : cases) {
    // A fresh window for each case keeps bindings from leaking into the next case.
    TestWindow w;
    ASSERT_NE(w.CreateShown(), nullptr);
    int calls = 0;
    kit::CDuiString senderName;
    w.BindNotify(c.bindControl, c.bindType, [&](kit::TNotifyUI msg) {
      ++calls;
      senderName = msg.pSender->GetName();
    });
    if (c.click) {
      ASSERT_TRUE(host->ClickControl(w, c.click)) << c.what;
    } else {
      RECT ok{};
      ASSERT_TRUE(host->ControlRect(w, L"ok", &ok));
      // With "ok" ending at y 70, y = 90 lands in the middle of the nameless button and x = 150 at
      // the centre of its width.
      host->Click(w, 150, ok.bottom + 20);  // the nameless button below "ok"
    }
    EXPECT_EQ(calls, c.calls) << c.what;
    if (c.calls) {
      EXPECT_EQ(senderName, kit::CDuiString(c.bindControl)) << c.what;
    }
  }
}

TEST_F(WindowBase, BindingThePairAgainReplacesTheHandler) {
  TestWindow w;
  ASSERT_NE(w.CreateShown(), nullptr);
  std::string seen;
  // Only the second handler runs, because one control and type pair holds a single handler.
  w.BindNotify(L"ok", L"click", [&](kit::TNotifyUI) { seen += "first;"; });
  w.BindNotify(L"ok", L"click", [&](kit::TNotifyUI) { seen += "second;"; });
  host->ClickControl(w, L"ok");
  EXPECT_EQ(seen, "second;");
}

TEST_F(WindowBase, UnboundCloseButtonLeavesTheWindowOpenAndABoundOneCloses) {
  TestWindow w;
  ASSERT_NE(w.CreateShown(), nullptr);
  ASSERT_TRUE(host->ClickControl(w, L"closebtn"));
  // Advancing the clock lets any posted close message run before the window is checked.
  host->AdvanceClock(10);
  EXPECT_TRUE(kit::IsWindow(w));
  w.BindNotify(L"closebtn", L"click", [&](kit::TNotifyUI) { w.Close(1); });
  ASSERT_TRUE(host->ClickControl(w, L"closebtn"));
  host->AdvanceClock(10);
  EXPECT_FALSE(kit::IsWindow(w));
}

TEST_F(WindowBase, RegistryFindsTheNewestWindowOfAClassAndForgetsItWhenEitherGoes) {
  EXPECT_EQ(WindowImplBaseEx::FindWindowByClass(L"RegUI"), nullptr);
  // Pass 0 destroys the newer window and pass 1 the older one. Either way the class lookup must
  // become null, not fall back to the other window.
  for (int destroyFirst = 0; destroyFirst < 2; ++destroyFirst) {
    TestWindow older(L"RegUI");
    // An object is registered on construction, before Create makes its native window.
    ASSERT_EQ(WindowImplBaseEx::FindWindowByClass(L"RegUI"), &older);
    TestWindow newer(L"RegUI");
    EXPECT_EQ(WindowImplBaseEx::FindWindowByClass(L"RegUI"), &newer);
    ASSERT_NE(older.CreateShown(), nullptr);
    ASSERT_NE(newer.CreateShown(), nullptr);
    kit::DestroyWindow(destroyFirst ? older.GetHWND() : newer.GetHWND());
    EXPECT_EQ(WindowImplBaseEx::FindWindowByClass(L"RegUI"), nullptr) << destroyFirst;
  }
  // An object going away never leaves a dangling entry.
  { TestWindow never(L"GoneUI"); }
  EXPECT_EQ(WindowImplBaseEx::FindWindowByClass(L"GoneUI"), nullptr);
}

TEST_F(WindowBase, TasksFromThreadsRunOnTheUiThreadInPostingOrderOnePerMessage) {
  TestWindow w;
  ASSERT_NE(w.CreateShown(), nullptr);
  std::vector<std::string> ran;
  std::atomic<bool> offThread{false};
  for (const char* name : {"first", "second"}) {
    // Each worker is joined before the next starts, so "first" is always posted before "second".
    std::thread worker([&, name] {
      EXPECT_TRUE(w.PostTask([&, name] {
        ran.push_back(name);
        // Set if any task runs off the UI thread; EXPECT_FALSE below catches it.
        if (!w.OnUiThread()) offThread = true;
      }));
    });
    worker.join();
  }
  EXPECT_TRUE(ran.empty());  // nothing runs on the posting threads
  // One task message runs one task.
  w.SendMessage(WindowImplBaseEx::kTaskMessage);
  ASSERT_EQ(ran.size(), 1u);
  EXPECT_EQ(ran[0], "first");
  host->AdvanceClock(10);  // the two posted messages: the second task, then nothing left
  ASSERT_EQ(ran.size(), 2u);
  EXPECT_EQ(ran[1], "second");
  EXPECT_FALSE(offThread);
}

TEST_F(WindowBase, TaskPostedAfterTheWindowIsGoneIsDropped) {
  TestWindow w;
  ASSERT_NE(w.CreateShown(), nullptr);
  int runs = 0;
  ASSERT_TRUE(w.PostTask([&] { ++runs; }));  // queued, then the window goes
  kit::DestroyWindow(w);
  // Posting from another thread after DestroyWindow returns false, and the task already queued
  // never runs.
  std::thread late([&] { EXPECT_FALSE(w.PostTask([&] { ++runs; })); });
  late.join();
  host->AdvanceClock(10);
  EXPECT_EQ(runs, 0);
}

TEST_F(WindowBase, WindowLifePostsFromWorkersUntilItEnds) {
  TestWindow w;
  ASSERT_NE(w.CreateShown(), nullptr);
  int runs = 0;
  auto life = std::make_unique<WindowLife>(&w);
  // The poster is a copy that outlives the WindowLife object; after reset its Post must run
  // nothing.
  const WindowLife::Poster poster = life->GetPoster();
  std::thread worker([&] { poster.Post([&] { ++runs; }); });
  worker.join();
  EXPECT_EQ(runs, 0);  // nothing runs on the posting thread
  host->AdvanceClock(10);
  EXPECT_EQ(runs, 1);
  // The window object is going: a slot still holding the poster posts nothing.
  life.reset();
  std::thread late([&] { poster.Post([&] { ++runs; }); });
  late.join();
  host->AdvanceClock(10);
  EXPECT_EQ(runs, 1);
}

TEST_F(WindowBase, TimersReachOnTimerAndThenTheKit) {
  TestWindow w;
  ASSERT_NE(w.CreateShown(), nullptr);
  // A 1000 ms timer over 3000 ms fires three times, each time with id 1666.
  kit::SetTimer(w, 1666, 1000);
  host->AdvanceClock(3000);
  EXPECT_EQ(w.timers, (std::vector<kit::UINT_PTR>{1666, 1666, 1666}));
}

TEST_F(WindowBase, ShowModalCenteredCentresAndReturnsTheCloseValue) {
  TestWindow owner(L"OwnerUI");
  ASSERT_NE(owner.Create(nullptr, L"owner", WS_POPUP | WS_VISIBLE, 0, 100, 100, 0, 0), nullptr);
  // The owner is at (100, 100) with a 900 x 667 client area, and the box keeps the layout's 300 x
  // 200.
  owner.ResizeClient(900, 667);
  TestWindow box(L"MSGBOXUI");
  RECT placed{};
  box.BindNotify(L"ok", L"click", [&](kit::TNotifyUI) {
    kit::GetWindowRect(box, &placed);
    box.Close(2);
  });
  // The box runs its own loop: the click comes from a task that loop runs.
  owner.PostTask([&] { host->ClickControl(box, L"ok"); });
  EXPECT_EQ(box.ShowModalCentered(owner), 2u);
  EXPECT_EQ(placed.right - placed.left, 300);  // the layout's size, not 600 x 320
  // Left = 100 + 600 / 2 = 400, and top = 100 + 467 / 2 = 333 with integer division.
  EXPECT_EQ(placed.left, 100 + (900 - 300) / 2);
  EXPECT_EQ(placed.top, 100 + (667 - 200) / 2);
}

TEST_F(WindowBase, SetAlphaMakesTheWindowLayered) {
  TestWindow w;
  // Without a native window there is nothing to make layered, so the call reports false.
  EXPECT_FALSE(w.SetAlpha(200));  // no window yet
  ASSERT_NE(w.CreateShown(), nullptr);
  EXPECT_TRUE(w.SetAlpha(200));
  EXPECT_TRUE(kit::GetWindowExStyle(w) & WS_EX_LAYERED);
  EXPECT_EQ(kit::GetLayeredWindowAlpha(w), 200);
}

TEST_F(WindowBase, DeleteOnFinalMessageFreesTheObjectWithItsWindow) {
  bool deleted = false;
  auto* popup = new TestWindow(L"PopupUI", &deleted);
  popup->SetDeleteOnFinalMessage(true);
  ASSERT_NE(popup->CreateShown(), nullptr);
  popup->Close(1);
  // Closing a window created with the flag frees the object once the final message runs, and it
  // also leaves the registry.
  host->AdvanceClock(10);
  EXPECT_TRUE(deleted);
  EXPECT_EQ(WindowImplBaseEx::FindWindowByClass(L"PopupUI"), nullptr);
  bool kept = false;
  TestWindow stays(L"StaysUI", &kept);
  ASSERT_NE(stays.CreateShown(), nullptr);
  // Without the flag, closing leaves the object alive, so `kept` stays false.
  stays.Close(1);
  host->AdvanceClock(10);
  EXPECT_FALSE(kept);
}

TEST_F(WindowBase, CaptionMaximiseIsSwallowedWhenTheWindowAsks) {
  // Without swallowing the window zooms; with swallowing the same message leaves it unzoomed.
  for (bool swallow : {false, true}) {
    TestWindow w;
    w.SwallowCaptionMaximise(swallow);
    ASSERT_NE(w.Create(nullptr, L"t", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 0, 0, 0), nullptr);
    w.SendMessage(WM_SYSCOMMAND, kit::SC_MAXIMIZE_BY_CAPTION, 0);
    EXPECT_EQ(kit::IsZoomed(w), !swallow) << swallow;
  }
}

TEST_F(WindowBase, FactoryAnswersOnlyTheTagsOfTheAskingWindow) {
  struct Case {
    const char* window;
    ControlTags tags;
    std::vector<const wchar_t*> made;
  };
  const std::vector<const wchar_t*> all = {L"TextEx",
                                           L"ListEx",
                                           L"TabLayoutEx",
                                           L"AnimationPic",
                                           L"ListContainerElementEx",
                                           L"HorizontalLayoutEx",
                                           L"ButtonEx",
                                           L"RichEditEx",
                                           L"ButtonGif",
                                           L"SliderEx",
                                           L"OptionEx",
                                           L"AutoList",
                                           L"DragButton"};
  const Case cases[] = {
      {"main window",
       WindowTags::kMainWindow,
       {L"TextEx", L"ListEx", L"TabLayoutEx", L"AnimationPic", L"ListContainerElementEx", L"HorizontalLayoutEx",
        L"ButtonEx", L"RichEditEx", L"ButtonGif", L"SliderEx"}},
      {"settings", WindowTags::kSettings, {L"OptionEx", L"AutoList", L"RichEditEx", L"TextEx", L"ButtonGif"}},
      {"preview", WindowTags::kPreview, {L"TabLayoutEx", L"AnimationPic", L"OptionEx"}},
      {"clear prompt", WindowTags::kClearPrompt, {L"ButtonGif"}},
      {"pendant", WindowTags::kPendant, {L"DragButton"}},
      {"message box", WindowTags::kMessageBox, {L"TextEx"}},
      {"tips and menus", WindowTags::kNone, {}},
  };
  // Every factory tag is tried under every window's tags; a control must come back exactly when
  // the tag is listed for that window.
  for (const Case& c : cases) {
    for (const wchar_t* tag : all) {
      const bool wanted = std::find_if(c.made.begin(), c.made.end(),
                                       [tag](const wchar_t* m) { return wcscmp(m, tag) == 0; }) != c.made.end();
      std::unique_ptr<kit::CControlUI> control(CreateClientControl(tag, c.tags));
      EXPECT_EQ(control != nullptr, wanted) << c.window << " " << kit::WideToUtf8(tag);
    }
  }
  // Exact comparison only, and kit tags are not ours.
  for (const wchar_t* other : {L"textex", L"TextEx ", L"Button", L"", L"Text"})
    EXPECT_EQ(CreateClientControl(other, WindowTags::kMainWindow), nullptr) << kit::WideToUtf8(other);
  // A null tag gives null rather than a control.
  EXPECT_EQ(CreateClientControl(nullptr, WindowTags::kMainWindow), nullptr);
}

TEST_F(WindowBase, FactoryButtonExStartsWithItsFlagAndTheLayoutMayClearIt) {
  std::unique_ptr<kit::CControlUI> made(CreateClientControl(L"ButtonEx", WindowTags::kMainWindow));
  auto* button = dynamic_cast<CButtonExUI*>(made.get());
  ASSERT_NE(button, nullptr);
  // The factory makes ButtonEx with its flag set.
  EXPECT_TRUE(button->GetFlag());
  struct Case {
    const wchar_t* value;
    bool flag;
  };
  for (const Case& c : {Case{L"false", false}, Case{L"true", true}, Case{L"TRUE", false}, Case{L"1", false}}) {
    // The flag is reset to true before each case, so a false result shows that the attribute
    // cleared it; only the exact "true" keeps it.
    button->SetFlag(true);
    button->SetAttribute(L"flag", c.value);
    EXPECT_EQ(button->GetFlag(), c.flag) << kit::WideToUtf8(c.value);
  }
}

}  // namespace
