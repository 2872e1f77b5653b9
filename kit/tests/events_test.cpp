// Input routing on the headless host: hit testing, enter/leave pairs, capture,
// focus and tab order, and the notifications of buttons, options, sliders,
// edit boxes and lists; what disabled controls do with input; tooltips;
// control timers on the virtual clock.
#include <gtest/gtest.h>

#include "KitTestUtil.h"

using namespace kittest;

namespace {

// A control that writes down the events it gets.
class Probe : public CControlUI {
 public:
  // Logs go into the fixture's events vector, which the window's factory passes in.
  explicit Probe(std::vector<std::string>* log) : m_log(log) {}
  // Makes the probe focusable so focus changes reach it and get logged.
  bool IsFocusable() const override { return true; }
  void DoEvent(TEventUI& event) override {
    // A type's value is its index into this table. Types with an empty entry are still logged, as
    // "name:" with nothing after the colon.
    const char* names[] = {"",      "",      "",          "keydown",  "keyup", "char", "",      "",    "",
                           "move",  "leave", "enter",     "hover",    "down",  "up",   "rdown", "dbl", "menu",
                           "wheel", "",      "killfocus", "setfocus", "",      "",     "timer"};
    if (event.Type >= 0 && event.Type < 25) m_log->push_back(GetName().ToUtf8() + ":" + names[event.Type]);
    // Timer ids are kept apart so tests can check which timer fired.
    if (event.Type == UIEVENT_TIMER) timerIds.push_back(static_cast<UINT>(event.wParam));
  }
  std::vector<UINT> timerIds;

 private:
  std::vector<std::string>* m_log;
};

class Events : public ::testing::Test {
 protected:
  void SetUp() override { host = &HeadlessHost::Install(); }
  // The factory turns the tag "Probe" into a logging Probe and declines any other unknown tag.
  // PosOf(L"") is called only to force a layout pass, so control positions exist before the first
  // input.
  XmlWindow& Make(const wchar_t* xml) {
    window = std::make_unique<XmlWindow>(xml);
    window->factory = [this](LPCTSTR tag) -> CControlUI* {
      return wcscmp(tag, L"Probe") == 0 ? new Probe(&events) : nullptr;
    };
    EXPECT_NE(window->CreateAt(), nullptr);
    window->PosOf(L"");
    return *window;
  }
  // Keeps events that start with prefix. If kinds is given, each event must equal prefix+kind
  // exactly, so {"enter"} keeps "a:enter" and nothing longer.
  std::vector<std::string> Only(const std::string& prefix, std::initializer_list<const char*> kinds = {}) const {
    std::vector<std::string> out;
    for (const auto& e : events) {
      if (e.rfind(prefix, 0) != 0) continue;
      bool keep = kinds.size() == 0;
      for (const char* k : kinds) keep = keep || e == prefix + k;
      if (keep) out.push_back(e);
    }
    return out;
  }
  HeadlessHost* host = nullptr;
  std::unique_ptr<XmlWindow> window;
  std::vector<std::string> events;
};

// a covers x 0..99, and b fills the rest, 100..199.
const wchar_t* kTwoProbes =
    L"<Window size='200,100'><HorizontalLayout><Probe name='a' width='100'/><Probe "
    L"name='b'/></HorizontalLayout></Window>";

// The path runs (10,10) into a, (20,10) within a, (150,10) into b, (50,50) back into a, then
// leaves the window. That makes two enter/leave pairs for a, one for b, and three moves over a.
TEST_F(Events, EnterAndLeaveComeInPairsAsThePointerMoves) {
  XmlWindow& w = Make(kTwoProbes);
  host->MouseMove(w, 10, 10);
  host->MouseMove(w, 20, 10);
  host->MouseMove(w, 150, 10);
  host->MouseMove(w, 50, 50);
  host->MouseLeave(w);
  EXPECT_EQ(Only("a:", {"enter", "leave"}), (std::vector<std::string>{"a:enter", "a:leave", "a:enter", "a:leave"}));
  EXPECT_EQ(Only("b:", {"enter", "leave"}), (std::vector<std::string>{"b:enter", "b:leave"}));
  EXPECT_EQ(Only("a:", {"move"}).size(), 3u);
}

// A holds the pointer from the press, so moves over b are logged as a's moves. The expected list
// also shows a move logged before the down.
TEST_F(Events, PressedControlKeepsThePointerUntilRelease) {
  XmlWindow& w = Make(kTwoProbes);
  host->MouseDown(w, 10, 10);
  host->MouseMove(w, 150, 10);  // over b, but a holds the pointer
  host->MouseMove(w, 160, 10);
  host->MouseUp(w, 160, 10);
  EXPECT_EQ(Only("b:"), (std::vector<std::string>{"b:enter"}));  // only after the release
  EXPECT_EQ(Only("a:", {"down", "move", "up", "leave"}),
            (std::vector<std::string>{"a:move", "a:down", "a:move", "a:move", "a:up", "a:leave"}));
}

// top floats over under at 10..50. The hidden float at 60..90 is skipped, so (70,20) falls through
// to under. ghost never takes the pointer.
TEST_F(Events, HitTestingSkipsHiddenAndMouselessControlsAndPrefersFloats) {
  XmlWindow& w = Make(
      L"<Window size='200,100'><Container name='box'><Probe name='under'/><Probe name='ghost' mouse='false'/>"
      L"<Probe name='top' float='true' pos='10,10,50,50'/><Probe name='hidden' float='true' pos='60,10,90,50' "
      L"visible='false'/>"
      L"</Container></Window>");
  CPaintManagerUI& pm = w.GetPaintManager();
  EXPECT_EQ(pm.FindControl(POINT{20, 20})->GetName(), L"top");
  EXPECT_EQ(pm.FindControl(POINT{70, 20})->GetName(), L"under");
  EXPECT_EQ(pm.FindControl(POINT{150, 80})->GetName(), L"under");
  EXPECT_EQ(pm.FindControl(POINT{500, 500}), nullptr);
}

TEST_F(Events, ButtonClicksOnlyWhenReleasedOverIt) {
  XmlWindow& w = Make(
      L"<Window size='200,100'><HorizontalLayout><Button name='btn' width='100'/><Control/>"
      L"</HorizontalLayout></Window>");
  // A press and release over the button counts once. A release outside it and any click while it
  // is disabled add nothing.
  host->Click(w, 50, 50);
  EXPECT_EQ(w.CountNoted("btn:click"), 1);
  host->MouseDown(w, 50, 50);
  host->MouseMove(w, 150, 50);
  host->MouseUp(w, 150, 50);
  EXPECT_EQ(w.CountNoted("btn:click"), 1);
  w.Find(L"btn")->SetEnabled(false);
  host->Click(w, 50, 50);
  EXPECT_EQ(w.CountNoted("btn:click"), 1);
}

// Tab order goes edit, one, then back to edit, and Shift+Tab goes backwards. Each focus change
// notifies.
TEST_F(Events, FocusFollowsClicksAndTabAndNotifies) {
  XmlWindow& w = Make(
      L"<Window size='300,100'><HorizontalLayout><RichEdit name='edit' width='100'/>"
      L"<Button name='one' width='100'/><Button name='two' keyboard='false'/></HorizontalLayout></Window>");
  CPaintManagerUI& pm = w.GetPaintManager();
  host->Click(w, 50, 50);
  EXPECT_EQ(pm.GetFocus()->GetName(), L"edit");
  EXPECT_TRUE(w.Noted("edit:setfocus"));
  host->KeyDown(w, VK_TAB);
  EXPECT_EQ(pm.GetFocus()->GetName(), L"one");
  EXPECT_TRUE(w.Noted("edit:killfocus"));
  host->KeyDown(w, VK_TAB);  // "two" takes no keyboard focus: back to the edit
  EXPECT_EQ(pm.GetFocus()->GetName(), L"edit");
  host->KeyDown(w, VK_TAB, MK_SHIFT);
  EXPECT_EQ(pm.GetFocus()->GetName(), L"one");
  host->KeyDown(w, VK_RETURN);  // Enter on a focused button clicks it
  EXPECT_TRUE(w.Noted("one:click"));
  w.Find(L"one")->SetVisible(false);  // a hidden control loses the focus
  EXPECT_EQ(pm.GetFocus(), nullptr);
}

TEST_F(Events, OptionsInAGroupSelectOneAtATime) {
  XmlWindow& w = Make(
      L"<Window size='300,100'><HorizontalLayout><Option name='o1' group='g' selected='true' width='100'/>"
      L"<Option name='o2' group='g' width='100'/><Option name='solo'/></HorizontalLayout></Window>");
  auto* o1 = w.FindAs<COptionUI>(L"o1");
  auto* o2 = w.FindAs<COptionUI>(L"o2");
  auto* solo = w.FindAs<COptionUI>(L"solo");
  EXPECT_TRUE(o1->IsSelected());
  // Clicking o2 selects it and unselects o1, and both report the change.
  host->Click(w, 150, 50);
  EXPECT_TRUE(o2->IsSelected());
  EXPECT_FALSE(o1->IsSelected());
  EXPECT_TRUE(w.Noted("o2:selectchanged"));
  EXPECT_TRUE(w.Noted("o1:selectchanged"));
  host->Click(w, 150, 50);  // a selected group member stays selected
  EXPECT_TRUE(o2->IsSelected());
  EXPECT_EQ(w.CountNoted("o2:selectchanged"), 1);
  host->Click(w, 250, 50);
  host->Click(w, 250, 50);  // alone it toggles
  EXPECT_FALSE(solo->IsSelected());
  EXPECT_EQ(w.CountNoted("solo:selectchanged"), 2);
}

TEST_F(Events, SliderFollowsThePointerAndReportsWhenItSettles) {
  XmlWindow& w = Make(
      L"<Window size='220,40'><HorizontalLayout><Slider name='slider' min='0' max='9' value='2' "
      L"thumbsize='20,20'/></HorizontalLayout></Window>");
  // The 220 px slider with a 20 px thumb leaves 200 px of travel starting at x=10. 210 sits at the
  // maximum end.
  auto* slider = w.FindAs<CSliderUI>(L"slider");
  host->MouseDown(w, 210, 20);
  EXPECT_TRUE(slider->IsThumbCaptured());
  // Pressing alone does not report a value. valuechanged comes once, on release.
  EXPECT_FALSE(w.Noted("slider:valuechanged"));
  host->MouseMove(w, 10, 20);
  EXPECT_EQ(slider->GetValue(), 0);
  host->MouseUp(w, 110, 20);
  EXPECT_EQ(slider->GetValue(), 5);  // (110-10)/200 of 0..9, rounded
  EXPECT_EQ(w.CountNoted("slider:valuechanged"), 1);
  // The notification's wParam carries the new value.
  EXPECT_EQ(w.params.back().first, 5u);
  // One wheel notch of 120 raises the value by one.
  host->Wheel(w, 110, 20, 120);
  EXPECT_EQ(slider->GetValue(), 6);
  host->MouseDown(w, 215, 20);
  host->MouseUp(w, 500, 20);  // released far outside: clamped
  EXPECT_EQ(slider->GetValue(), 9);
}

TEST_F(Events, EditBoxTakesTextKeysAndEnter) {
  XmlWindow& w =
      Make(L"<Window size='300,40'><HorizontalLayout><RichEdit name='edit' maxchar='8'/></HorizontalLayout></Window>");
  auto* edit = w.FindAs<CRichEditUI>(L"edit");
  // The text goes five characters, then four after Left and Backspace delete the fourth, then
  // three after Home and Delete remove 'a'. Shift+End selects all three, which the typed text
  // replaces.
  host->Click(w, 100, 20);
  host->TypeText(w, L"abc壁纸");
  EXPECT_EQ(edit->GetText(), L"abc壁纸");
  host->KeyDown(w, VK_LEFT);
  host->KeyDown(w, VK_BACK);
  EXPECT_EQ(edit->GetText(), L"abc纸");
  host->KeyDown(w, VK_HOME);
  host->KeyDown(w, VK_DELETE);
  EXPECT_EQ(edit->GetText(), L"bc纸");
  host->KeyDown(w, VK_END, MK_SHIFT);  // select to the end
  host->TypeText(w, L"\nXYZ123456");   // control characters drop; the limit holds
  EXPECT_EQ(edit->GetText(), L"XYZ12345");
  host->KeyDown(w, 'A', MK_CONTROL);
  host->KeyDown(w, 'C', MK_CONTROL);
  EXPECT_EQ(host->GetClipboardText(), L"XYZ12345");
  host->KeyDown(w, VK_RETURN);
  EXPECT_TRUE(w.Noted("edit:return"));
  EXPECT_GE(w.CountNoted("edit:textchanged"), 4);
  RECT caret;
  EXPECT_TRUE(edit->GetCaretRect(caret));
  EXPECT_GT(caret.bottom, caret.top);
}

// a fires every 100 ms, giving 5 fires in 550 ms. b fires every 250 ms, twice by 550, then four
// more at 750, 1000, 1250 and 1500 once a is killed, for 6 in all.
TEST_F(Events, ControlTimersRunByControlAndIdOnTheVirtualClock) {
  XmlWindow& w = Make(kTwoProbes);
  auto* a = static_cast<Probe*>(w.Find(L"a"));
  auto* b = static_cast<Probe*>(w.Find(L"b"));
  CPaintManagerUI& pm = w.GetPaintManager();
  ASSERT_TRUE(pm.SetTimer(a, 7, 100));
  ASSERT_TRUE(pm.SetTimer(b, 7, 250));
  host->AdvanceClock(550);
  EXPECT_EQ(a->timerIds, (std::vector<UINT>{7, 7, 7, 7, 7}));
  EXPECT_EQ(b->timerIds.size(), 2u);
  pm.KillTimer(a, 7);
  host->AdvanceClock(1000);
  EXPECT_EQ(a->timerIds.size(), 5u);
  EXPECT_EQ(b->timerIds.size(), 6u);
  // A control that goes away takes its timers along.
  static_cast<CContainerUI*>(pm.GetRoot())->Remove(b);
  host->AdvanceClock(1000);
  EXPECT_EQ(host->TimerCount(), 0u);
}

// Three 30 px rows with no header put y=75 in the third row, index 2. The select notification
// carries 2 and -1.
TEST_F(Events, ListItemsSelectAndNotify) {
  XmlWindow& w = Make(
      L"<Window size='200,100'><List name='list' header='hidden' itemselectedbkcolor='#FF0000FF'>"
      L"<ListContainerElement height='30'/><ListContainerElement height='30'/>"
      L"<ListContainerElement height='30'/></List></Window>");
  auto* list = w.FindAs<CListUI>(L"list");
  std::vector<std::pair<WPARAM, LPARAM>> selects;
  w.onNotify = [&](TNotifyUI& msg) {
    if (msg.sType == L"itemselect") selects.emplace_back(msg.wParam, msg.lParam);
  };
  host->Click(w, 50, 75);
  EXPECT_EQ(list->GetCurSel(), 2);
  EXPECT_TRUE(w.Noted("list:itemselect"));
  ASSERT_EQ(selects.size(), 1u);
  EXPECT_EQ(selects[0], (std::pair<WPARAM, LPARAM>{2, static_cast<LPARAM>(-1)}));
  list->SetFocus();
  host->KeyDown(w, VK_UP);
  EXPECT_EQ(list->GetCurSel(), 1);
}

// Ten 30 px rows in a 100 px list give a range of 300-100 = 200. Dragging the thumb half its
// travel lands near 100, within 3 for rounding.
TEST_F(Events, DraggingTheThumbScrollsTheListAndTheTrackPages) {
  std::wstring xml = L"<Window size='200,100'><List name='list' header='hidden' vscrollbar='true'>";
  for (int i = 0; i < 10; ++i) xml += L"<ListContainerElement height='30'/>";
  XmlWindow& w = Make((xml + L"</List></Window>").c_str());
  auto* list = w.FindAs<CListUI>(L"list");
  CScrollBarUI* bar = list->GetVerticalScrollBar();
  ASSERT_TRUE(bar && bar->IsVisible());
  EXPECT_EQ(bar->GetScrollRange(), 200);
  const RECT thumb = bar->GetThumbRect();
  const int x = (thumb.left + thumb.right) / 2, y = (thumb.top + thumb.bottom) / 2;
  const int travel = (bar->GetButton2Rect().top - bar->GetButton1Rect().bottom) - (thumb.bottom - thumb.top);
  host->MouseDown(w, x, y);
  host->MouseMove(w, x, y + travel / 2);
  host->MouseUp(w, x, y + travel / 2);
  EXPECT_NEAR(list->GetScrollPos().cy, 100, 3);
  EXPECT_NEAR(bar->GetScrollPos(), list->GetScrollPos().cy, 0);
  const int dragged = list->GetScrollPos().cy;
  const int below = (bar->GetThumbRect().bottom + bar->GetButton2Rect().top) / 2;
  // A page is the list's height of 100, and the result is clamped at the range of 200.
  host->Click(w, x, below);  // the track below the thumb: one page (the list's height) down
  EXPECT_EQ(list->GetScrollPos().cy, std::min(200, dragged + 100));
  host->Click(w, x, bar->GetButton1Rect().top + 2);  // the arrow: one line up
  EXPECT_EQ(list->GetScrollPos().cy, std::min(200, dragged + 100) - bar->GetLineSize());
  // The position is at most one line below the end, so three line steps reach 200 and stop there.
  for (int i = 0; i < 3; ++i) host->Click(w, x, bar->GetButton2Rect().top + 2);
  EXPECT_EQ(list->GetScrollPos().cy, 200);  // never past the end
}

TEST_F(Events, TabLayoutReportsTheNewAndOldPage) {
  XmlWindow& w = Make(
      L"<Window size='100,100'><TabLayout name='tab'><Control name='p0'/><Control name='p1'/></TabLayout></Window>");
  auto* tab = w.FindAs<CTabLayoutUI>(L"tab");
  // The tabselect notification carries the new index 1 and the old index 0. An index past the
  // pages is refused.
  EXPECT_TRUE(tab->SelectItem(1));
  EXPECT_TRUE(w.Noted("tab:tabselect"));
  EXPECT_EQ(w.params.back(), (std::pair<WPARAM, LPARAM>{1, 0}));
  EXPECT_FALSE(tab->SelectItem(5));
  EXPECT_FALSE(w.Find(L"p0")->IsVisible());
}

// The hook claims only Escape. Enter is declined, so it still reaches the focused edit as a
// return.
TEST_F(Events, KeysPassThePreTranslateHookFirst) {
  class EscapeWindow : public XmlWindow {
   public:
    using XmlWindow::XmlWindow;
    int escapes = 0;
    LRESULT ResponseDefaultKeyEvent(WPARAM key) override {
      if (key != VK_ESCAPE) return FALSE;
      ++escapes;
      return TRUE;
    }
  } w(L"<Window size='100,40'><HorizontalLayout><RichEdit name='edit'/></HorizontalLayout></Window>");
  ASSERT_NE(w.CreateAt(), nullptr);
  host->Click(w, 50, 20);
  host->KeyDown(w, VK_ESCAPE);
  host->KeyDown(w, VK_RETURN);
  EXPECT_EQ(w.escapes, 1);
  EXPECT_TRUE(w.Noted("edit:return"));  // Enter was not taken by the hook
}

// The button removes itself from its row in its own click handler. The test expects it gone, and a
// later move over the same spot must still be processed.
TEST_F(Events, ControlRemovedInItsOwnClickIsSafe) {
  XmlWindow& w =
      Make(L"<Window size='100,40'><HorizontalLayout name='row'><Button name='btn'/></HorizontalLayout></Window>");
  w.onNotify = [&](TNotifyUI& msg) {
    if (msg.sType == L"click") static_cast<CContainerUI*>(w.Find(L"row"))->Remove(msg.pSender);
  };
  host->Click(w, 50, 20);
  EXPECT_EQ(w.Find(L"btn"), nullptr);
  host->MouseMove(w, 60, 20);
}

}  // namespace

// The 40 px button, the 40 px label and the 300 px filler are taller than the 100 px window, so
// the box can scroll.
TEST_F(Events, ADisabledControlIgnoresPointerAndKeysWhileALabelStillPassesTheWheelOn) {
  XmlWindow& w = Make(
      L"<Window size='200,100'><VerticalLayout name='box' vscrollbar='true'>"
      L"<Button name='btn' height='40' enabled='false'/>"
      L"<Label name='lbl' height='40' enabled='false'/><Control height='300'/>"
      L"</VerticalLayout></Window>");
  auto* box = w.FindAs<CContainerUI>(L"box");
  host->Click(w, 50, 20);
  host->KeyDown(w, VK_RETURN);
  host->Wheel(w, 50, 20, -120);  // over the disabled button: nothing moves
  EXPECT_FALSE(w.Noted("btn:click"));
  EXPECT_EQ(box->GetScrollPos().cy, 0);
  host->Wheel(w, 50, 60, -120);  // over the disabled label: its container scrolls
  const int scrolled = box->GetScrollPos().cy;
  EXPECT_GT(scrolled, 0);
  // A disabled scroll bar hands clicks to its container, which does not scroll by them.
  CScrollBarUI* bar = box->GetVerticalScrollBar();
  ASSERT_TRUE(bar && bar->IsVisible());
  bar->SetEnabled(false);
  const RECT down = bar->GetButton2Rect();
  host->Click(w, (down.left + down.right) / 2, (down.top + down.bottom) / 2);
  EXPECT_EQ(box->GetScrollPos().cy, scrolled);
  bar->SetEnabled(true);
  host->Click(w, (down.left + down.right) / 2, (down.top + down.bottom) / 2);
  EXPECT_GT(box->GetScrollPos().cy, scrolled);
}

// Hovering sets the host's tooltip, and a control without a tooltip clears it.
TEST_F(Events, TheHoveredControlsTooltipGoesToTheHost) {
  XmlWindow& w = Make(
      L"<Window size='200,100'><HorizontalLayout>"
      L"<Button name='save' width='100' tooltip='Save the picture'/><Label name='plain'/>"
      L"</HorizontalLayout></Window>");
  host->MouseMove(w, 50, 50);
  EXPECT_EQ(host->ToolTip(w), L"Save the picture");
  host->MouseMove(w, 150, 50);
  EXPECT_EQ(host->ToolTip(w), L"");
  // A press puts it away (a menu the press opens is not covered), also while
  // the pointer moves on over the same control; the next hover brings it back.
  for (bool right : {false, true}) {
    host->MouseMove(w, 50, 50);
    EXPECT_EQ(host->ToolTip(w), L"Save the picture");
    // The right press is sent as a raw message, while the left press uses the host's click.
    if (right) SendMessage(w, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(50, 50));
    else host->Click(w, 50, 50);
    EXPECT_EQ(host->ToolTip(w), L"") << right;
    host->MouseMove(w, 60, 50);
    EXPECT_EQ(host->ToolTip(w), L"") << right;
    host->MouseMove(w, 150, 50);
  }
}
