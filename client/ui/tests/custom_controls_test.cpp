// The custom controls on the headless host, driven by control name: growing
// pictures and their hover strips, the paged list and its scroll bar, sliding
// tabs, GIF buttons, the pendant's drag button, menu options and the rest.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "WindowImplBaseExTestUtil.h"
#include "controls/AnimationPicUI.h"
#include "controls/AutoListUI.h"
#include "controls/ButtonExUI.h"
#include "controls/ButtonGifUI.h"
#include "controls/DragButtonUI.h"
#include "controls/HorizontalLayoutExUI.h"
#include "controls/ListExUI.h"
#include "controls/OptionExUI.h"
#include "controls/Progress.h"
#include "controls/RichEditExUI.h"
#include "controls/ScrollBarExUI.h"
#include "controls/SliderExUI.h"
#include "controls/TabLayoutExUI.h"
#include "controls/TextExUI.h"

using namespace lumora;

using kit::HeadlessHost;
using uitest::LayoutWindow;
using uitest::Mid;
using uitest::RegisterLayout;

namespace {

// The three tag sets are combined so that one layout can contain the custom controls of all three
// windows.
constexpr ControlTags kAllTags = WindowTags::kMainWindow | WindowTags::kSettings | WindowTags::kPendant;

class Controls : public ::testing::Test {
 protected:
  // Every test drives input, timers and rendering through the installed headless host.
  void SetUp() override { host = &HeadlessHost::Install(); }
  // A window of all custom tags over the given body (inside <Window>).
  std::unique_ptr<LayoutWindow> Open(const std::string& window, const std::string& body) {
    // The window string is placed inside the opening tag. This lets a caller append child tags:
    // kListWindow ends in '/', and the '>' added here closes its Default element.
    auto w = std::make_unique<LayoutWindow>(RegisterLayout("<Window " + window + ">" + body + "</Window>"), kAllTags);
    EXPECT_NE(w->CreateShown(), nullptr);
    return w;
  }
  void MoveTo(LayoutWindow& w, POINT pt) { host->MouseMove(w, pt.x, pt.y); }
  HeadlessHost* host = nullptr;
};

// ---- AnimationPic, HorizontalLayoutEx, ButtonEx: the picture cell ----

// One grid cell as the page layouts have it: picture, and the hover strip over its bottom.
const char* kCell =
    "<VerticalLayout>"
    "<Container name='cell' height='100' width='200'>"
    "<AnimationPic name='pic' height='100' bkcolor='#FFCCCCCC'/>"
    "<HorizontalLayoutEx name='horizontal' float='true' pos='0,67,200,100' visible='false' bkcolor='#80000000'"
    " inset='20,10,20,10'><ButtonEx name='stored' width='16' flag='false'/><Control/>"
    "<ButtonEx name='setbz' width='15' flag='false'/></HorizontalLayoutEx></Container>"
    "<Button name='below' height='50'/></VerticalLayout>";

// Each tick adds 20 to the half-width. It also adds trunc(20 * h / w) to the half-height, both
// around the centre, and each edge is clamped to the control. For 200 x 100 the first tick gives a
// centre of 100,50 and a rect of 80,40 to 120,60.
TEST_F(Controls, PictureGrowsFromItsCentreTickByTick) {
  struct Case {
    int w, h;
    std::vector<RECT> dests;  // after each tick; the last covers the control
  };
  const Case cases[] = {
      {200, 100, {{80, 40, 120, 60}, {60, 30, 140, 70}, {40, 20, 160, 80}, {20, 10, 180, 90}, {0, 0, 200, 100}}},
      // trunc(20 * 100 / 300) = 6 more half-height per tick: full width after 8 ticks, full height after 9
      {300,
       100,
       {{130, 44, 170, 56},
        {110, 38, 190, 62},
        {90, 32, 210, 68},
        {70, 26, 230, 74},
        {50, 20, 250, 80},
        {30, 14, 270, 86},
        {10, 8, 290, 92},
        {0, 2, 300, 98},
        {0, 0, 300, 100}}},
  };
  for (const Case& c : cases) {
    auto w = Open("size='400,200'", "<VerticalLayout><AnimationPic name='pic' width='" + std::to_string(c.w) +
                                        "' height='" + std::to_string(c.h) + "'/><Control/></VerticalLayout>");
    auto* pic = w->Get<CAnimationPicUI>(L"pic");
    ASSERT_NE(pic, nullptr);
    pic->StartGrow(L"/pictures/a.jpg");
    EXPECT_TRUE(pic->IsGrowing());
    for (size_t tick = 0; tick < c.dests.size(); ++tick) {
      // Exactly one grow period per step, so each listed rect matches one timer tick.
      host->AdvanceClock(CAnimationPicUI::kGrowPeriodMs);
      const RECT& d = c.dests[tick];
      wchar_t want[128];
      swprintf(want, 128, L"file='/pictures/a.jpg' dest='%d,%d,%d,%d'", static_cast<int>(d.left),
               static_cast<int>(d.top), static_cast<int>(d.right), static_cast<int>(d.bottom));
      EXPECT_STREQ(pic->GetForeImage(), want) << c.w << "x" << c.h << " tick " << tick + 1;
      // The hot image follows the fore image, so hovering mid-grow shows the same frame.
      EXPECT_STREQ(pic->GetHotImage(), want);
      // IsGrowing stays true until the tick whose rect covers the whole control.
      EXPECT_EQ(pic->IsGrowing(), tick + 1 < c.dests.size()) << c.w << "x" << c.h << " tick " << tick + 1;
    }
    // The half-width keeps counting past the clamp. For 300 x 100 nine ticks give 180, although
    // the drawn rect stops at 0..300.
    EXPECT_EQ(pic->GetHalfWidth(), static_cast<int>(c.dests.size()) * 20);
    // The timer has stopped: more time changes nothing.
    const std::wstring done = pic->GetForeImage();
    host->AdvanceClock(500);
    EXPECT_EQ(done, pic->GetForeImage());
  }
}

TEST_F(Controls, HoverStripStaysWhileThePointerIsInTheCellAndGoesWhenItLeaves) {
  auto w = Open("size='200,150'", kCell);
  auto* strip = w->Get<CHorizontalLayoutExUI>(L"horizontal");
  RECT pic{}, stored{}, setbz{}, below{};
  ASSERT_TRUE(host->ControlRect(*w, L"pic", &pic));
  ASSERT_TRUE(host->ControlRect(*w, L"below", &below));
  struct Step {
    const char* what;
    POINT to;
    bool visible;
  };
  // The strip is hidden until the pointer enters the picture, so its buttons' rects can only be
  // read after this move.
  MoveTo(*w, POINT{100, 20});
  ASSERT_TRUE(strip->IsVisible()) << "entering the picture shows the strip";
  ASSERT_TRUE(host->ControlRect(*w, L"stored", &stored));
  ASSERT_TRUE(host->ControlRect(*w, L"setbz", &setbz));
  const Step steps[] = {
      {"onto the strip", POINT{100, 80}, true},
      {"onto its favourite button", Mid(stored), true},
      {"back onto the picture", POINT{100, 30}, true},
      {"onto the set button", Mid(setbz), true},
      {"out of the cell from the button", Mid(below), false},
      {"into the picture again", POINT{100, 20}, true},
      {"out of the cell from the picture", Mid(below), false},
      {"into the picture, then the strip", POINT{100, 20}, true},
      {"out of the cell from the strip", Mid(below), false},
  };
  for (const Step& s : steps) {
    // This step needs two moves, so that the strip is entered from the picture and not from
    // outside the cell.
    if (std::string(s.what) == "into the picture, then the strip") {
      MoveTo(*w, s.to);
      MoveTo(*w, POINT{100, 80});
    } else {
      MoveTo(*w, s.to);
    }
    EXPECT_EQ(strip->IsVisible(), s.visible) << s.what;
  }
}

TEST_F(Controls, DisabledPictureShowsNoStrip) {
  auto w = Open("size='200,150'", kCell);
  w->Get<CAnimationPicUI>(L"pic")->SetEnabled(false);
  MoveTo(*w, POINT{100, 20});
  EXPECT_FALSE(w->Get<CHorizontalLayoutExUI>(L"horizontal")->IsVisible());
}

// The flag decides whether leaving a ButtonEx hides the cell's strip and every ButtonEx in it,
// this button included. A plain Button is never touched.
TEST_F(Controls, ButtonExReportsHoverAndWithItsFlagHidesTheCellsStripsAndButtons) {
  for (bool flag : {false, true}) {
    auto w = Open("size='200,150'", std::string("<VerticalLayout><Container name='cell' height='100'>"
                                                "<HorizontalLayoutEx name='horizontal' float='true' pos='0,0,200,40'/>"
                                                "<ButtonEx name='b' float='true' pos='10,50,60,90' flag='") +
                                        (flag ? "true" : "false") +
                                        "'/><ButtonEx name='other' float='true' pos='100,50,150,90'/>"
                                        "<Button name='plain' float='true' pos='160,50,190,90'/></Container>"
                                        "<Control name='outside'/></VerticalLayout>");
    RECT b{}, outside{};
    host->ControlRect(*w, L"b", &b);
    host->ControlRect(*w, L"outside", &outside);
    MoveTo(*w, Mid(b));
    EXPECT_EQ(w->Count("b:mouseenter"), 1);
    MoveTo(*w, Mid(outside));
    EXPECT_EQ(w->Count("b:mouseleave"), 1);
    EXPECT_EQ(w->Get<CHorizontalLayoutExUI>(L"horizontal")->IsVisible(), !flag) << flag;
    EXPECT_EQ(w->Get<CButtonExUI>(L"other")->IsVisible(), !flag) << flag;
    EXPECT_EQ(w->Get<CButtonExUI>(L"b")->IsVisible(), !flag) << flag;
    EXPECT_TRUE(w->Get<kit::CButtonUI>(L"plain")->IsVisible());  // not one of ours
  }
}

// ---- ListEx, ListBodyEx, ScrollBarEx: the paged list ----

// Three pages of 100 below a 50-px strip; the bar is 10 wide at the right.
std::string PagedList(int pages = 3) {
  // Each page is 100 high, the same as the list, so the scroll position divided by 100 is the
  // index of the page shown.
  std::string items;
  for (int i = 0; i < pages; ++i)
    items += "<ListContainerElementEx name='page" + std::to_string(i) + "' height='100'/>";
  return "<VerticalLayout><Control height='50'/><ListEx name='list' height='100' header='hidden' vscrollbar='true'>" +
         items + "</ListEx><Control name='rest'/></VerticalLayout>";
}
// The text deliberately lacks the closing '>' so Open can close the Default tag. The Default gives
// every VScrollBarEx a width of 10 and no arrow buttons.
const char* kListWindow =
    "size='200,200'><Default name='VScrollBarEx' value='width=&quot;10&quot; "
    "showbutton1=&quot;false&quot; showbutton2=&quot;false&quot;'/";

TEST_F(Controls, PagedListMovesByWholePagesOnKeysAndWheel) {
  auto w = Open(kListWindow, PagedList());
  auto* list = w->Get<CListExUI>(L"list");
  ASSERT_NE(list, nullptr);
  w->GetPaintManager().SetFocus(list);
  struct Step {
    const char* what;
    UINT key;   // 0: wheel
    int wheel;  // +120 up, -120 down
    int pos;    // scroll position after
    bool notified;
  };
  // Paging keys and the wheel notify even when already at an end. Other keys, Home among them,
  // move nothing and send no note.
  const Step steps[] = {
      {"Page Down", kit::VK_NEXT, 0, 100, true},
      {"Down", kit::VK_DOWN, 0, 200, true},
      {"Page Down on the last page", kit::VK_NEXT, 0, 200, true},
      {"Up", kit::VK_UP, 0, 100, true},
      {"Page Up", kit::VK_PRIOR, 0, 0, true},
      {"Page Up on the first page", kit::VK_PRIOR, 0, 0, true},
      {"another key is swallowed", 'A', 0, 0, false},
      {"Home is swallowed", kit::VK_HOME, 0, 0, false},
      {"wheel down", 0, -120, 100, true},
      {"wheel down", 0, -120, 200, true},
      {"wheel down at the end", 0, -120, 200, true},
      {"wheel up", 0, 120, 100, true},
  };
  for (const Step& s : steps) {
    // Clears the recorded notes and params so each step is counted alone.
    w->Forget();
    if (s.key) host->KeyDown(*w, s.key);
    else host->Wheel(*w, 100, 100, s.wheel);
    EXPECT_EQ(list->GetScrollPos().cy, s.pos) << s.what;
    EXPECT_EQ(w->Count("list:pagechanged"), s.notified ? 1 : 0) << s.what;
    if (s.notified) {
      EXPECT_TRUE(list->IsUserPaged()) << s.what;
      // The note's WPARAM is the page index, for example position 200 gives page 2.
      EXPECT_EQ(w->params.back().first, static_cast<WPARAM>(s.pos / 100)) << s.what;
    }
    // Every page sits a whole page away from the one shown.
    for (int i = 0; i < 3; ++i)
      EXPECT_EQ(list->GetItemAt(i)->GetPos().top, 50 + (i - s.pos / 100) * 100) << s.what << " page " << i;
  }
}

TEST_F(Controls, PagedListScrollBarReleasePlaces) {
  struct Case {
    const char* what;
    int startPos;
    int releaseY;  // relative to the bar's top; the bar is 100 high, the thumb a third of it
    int pos;
  };
  // The thumb is about 33 px and starts at startPos / 200 of the free track. At 0 it covers
  // roughly 0..33, so 80 lies below it. At 200 it covers roughly 67..100, so 10 lies above it. At
  // 100 it covers roughly 33..67, so 50 lands on it.
  const Case cases[] = {
      {"track below the thumb: page down", 0, 80, 100}, {"track above the thumb: page up", 200, 10, 100},
      {"below the bar: last page", 0, 130, 200},        {"above the bar: first page", 200, -20, 0},
      {"on the thumb: nothing moves", 100, 50, 100},
  };
  for (const Case& c : cases) {
    auto w = Open(kListWindow, PagedList());
    auto* list = w->Get<CListExUI>(L"list");
    list->SetScrollPos(SIZE{0, c.startPos});
    w->Layout();
    auto* bar = dynamic_cast<CScrollBarExUI*>(list->GetVerticalScrollBar());
    ASSERT_NE(bar, nullptr) << c.what;
    const RECT rc = bar->GetPos();
    const int x = (rc.left + rc.right) / 2;
    // Press where the release is when that is on the bar, else on the thumb.
    const int pressY = c.releaseY >= 0 && c.releaseY < 100 ? rc.top + c.releaseY : Mid(bar->GetThumbRect()).y;
    w->Forget();
    host->MouseDown(*w, x, pressY);
    EXPECT_EQ(list->GetScrollPos().cy, c.startPos) << c.what << ": pressing alone moves nothing";
    host->MouseUp(*w, x, rc.top + c.releaseY);
    EXPECT_EQ(list->GetScrollPos().cy, c.pos) << c.what;
    EXPECT_EQ(w->Count("list:pagechanged"), 1) << c.what;
    EXPECT_TRUE(list->IsUserPaged()) << c.what;
    // Releasing ends the track-repeat timer, so no timer stays registered.
    EXPECT_EQ(host->TimerCount(), 0u) << c.what << ": the repeat timer stops";
  }
}

TEST_F(Controls, DraggingTheThumbPagesOnTheRepeatTimer) {
  auto w = Open(kListWindow, PagedList());
  auto* list = w->Get<CListExUI>(L"list");
  auto* bar = dynamic_cast<CScrollBarExUI*>(list->GetVerticalScrollBar());
  const RECT thumb = bar->GetThumbRect();
  // The track is the bar's 100 px height.
  const int track = 100, thumbLength = thumb.bottom - thumb.top;
  const POINT start = Mid(thumb);
  host->MouseDown(*w, start.x, start.y);
  EXPECT_TRUE(bar->IsDragging());
  const int dy = 40;
  host->MouseMove(*w, start.x, start.y + dy);
  EXPECT_EQ(list->GetScrollPos().cy, 0);  // nothing until the timer ticks
  w->Forget();
  host->AdvanceClock(50);
  // The 200 is the scroll range: three pages of 100 minus the one shown. With a thumb of about 33
  // px, 40 * 200 / 67 is about 119, which falls on page 1.
  const int pos = dy * 200 / (track - thumbLength);
  EXPECT_EQ(list->GetScrollPos().cy, pos);
  ASSERT_EQ(w->Count("list:pagechanged"), 1);
  EXPECT_EQ(w->params.back().first, static_cast<WPARAM>(pos / 100));
  EXPECT_FALSE(list->IsUserPaged());                        // dragging is not a settled page yet
  // The scroll position may be between pages, yet the page it falls in is drawn exactly at the
  // list top.
  EXPECT_EQ(list->GetItemAt(pos / 100)->GetPos().top, 50);  // whole pages only
  host->MouseUp(*w, start.x, start.y + dy);
  EXPECT_FALSE(bar->IsDragging());
  // The page counts as chosen by the user only once the thumb is released.
  EXPECT_TRUE(list->IsUserPaged());
}

TEST_F(Controls, PagedListScrollBarReportsHoverWithTheListAsSender) {
  auto w = Open(kListWindow, PagedList());
  auto* list = w->Get<CListExUI>(L"list");
  const RECT bar = list->GetVerticalScrollBar()->GetPos();
  MoveTo(*w, Mid(bar));
  MoveTo(*w, POINT{20, 20});
  // The hover notes carry the list's name, not the scroll bar's.
  EXPECT_EQ(w->Count("list:scrollenter"), 1);
  EXPECT_EQ(w->Count("list:scrollleave"), 1);
}

TEST_F(Controls, PagedListBodyUsesTheVScrollBarExStyle) {
  auto w = Open(kListWindow, PagedList());
  auto* list = w->Get<CListExUI>(L"list");
  auto* bar = list->GetVerticalScrollBar();
  ASSERT_NE(dynamic_cast<CScrollBarExUI*>(bar), nullptr);
  EXPECT_EQ(bar->GetWidth(), 10);
  EXPECT_FALSE(bar->IsShowButton1());
  // The body's list top is the 50 px strip above the list.
  EXPECT_EQ(list->GetBodyEx()->GetListTop(), 50);
}

// ---- AutoList ----

TEST_F(Controls, AutoListReportsScrollingByKeysWheelAndBar) {
  std::string items;
  for (int i = 0; i < 6; ++i) items += "<ListContainerElement height='40'/>";
  // Here the Default styles AutoVScrollBar, giving its bar a width of 8.
  auto w = Open("size='200,100'><Default name='AutoVScrollBar' value='width=&quot;8&quot;'/",
                "<AutoList name='list' header='hidden' vscrollbar='true'>" + items + "</AutoList>");
  auto* list = w->Get<CAutoListUI>(L"list");
  ASSERT_NE(list, nullptr);
  auto* bar = dynamic_cast<CAutoScrollBarUI*>(list->GetVerticalScrollBar());
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->GetWidth(), 8);
  w->GetPaintManager().SetFocus(list);
  struct Step {
    const char* what;
    UINT key;
    int wheel;
    bool reported;
  };
  // Unlike the paged list, Home, End and Enter are reported too. Only a letter key stays silent.
  const Step steps[] = {
      {"Page Down", kit::VK_NEXT, 0, true}, {"End", kit::VK_END, 0, true}, {"Home", kit::VK_HOME, 0, true},
      {"Down", kit::VK_DOWN, 0, true},      {"Up", kit::VK_UP, 0, true},   {"Page Up", kit::VK_PRIOR, 0, true},
      {"Enter", kit::VK_RETURN, 0, true},   {"a letter", 'A', 0, false},   {"wheel down", 0, -120, true},
      {"wheel up", 0, 120, true},
  };
  for (const Step& s : steps) {
    w->Forget();
    if (s.key) host->KeyDown(*w, s.key);
    else host->Wheel(*w, 50, 50, s.wheel);
    EXPECT_EQ(w->Count("list:scrollchanged"), s.reported ? 1 : 0) << s.what;
  }
  // Holding the bar's track reports every repeat tick.
  const RECT rc = bar->GetPos();
  w->Forget();
  // Pressing 2 px above the track bottom holds the track, and the repeat timer reports at least
  // three times in 200 ms.
  host->MouseDown(*w, (rc.left + rc.right) / 2, rc.bottom - 2);
  host->AdvanceClock(200);
  EXPECT_GE(w->Count("list:scrollchanged"), 3);
  host->MouseUp(*w, (rc.left + rc.right) / 2, rc.bottom - 2);
}

// ---- TabLayoutEx ----

TEST_F(Controls, SlidingTabsComeInFromTheSideTheDirectionSays) {
  std::string pages;
  for (int i = 0; i < 6; ++i) pages += "<Control name='p" + std::to_string(i) + "'/>";
  struct Case {
    const char* what;
    int from, to, direction;
    bool keep;
    bool fromRight;
  };
  // The name gives the side the target page must enter from. It starts a full 250 px width off
  // that side.
  const Case cases[] = {
      {"5 to 2, keepDirection false: from the left", 5, 2, 1, false, false},
      {"2 to 4, direction 1: from the right", 2, 4, 1, false, true},
      {"4 to 1, keepDirection true: from the right", 4, 1, 1, true, true},
      {"1 to 3, direction 0: from the left", 1, 3, 0, false, false},
  };
  for (const Case& c : cases) {
    auto w = Open("size='250,100'", "<TabLayoutEx name='tab'>" + pages + "</TabLayoutEx>");
    auto* tab = w->Get<CTabLayoutExUI>(L"tab");
    ASSERT_NE(tab, nullptr);
    tab->SelectItem(c.from, false);
    w->Layout();
    w->Forget();
    // Exactly one tabselect note, with WPARAM the new index and LPARAM the old one.
    ASSERT_TRUE(tab->SelectItemAnimated(c.to, c.direction, c.keep));
    ASSERT_EQ(w->Count("tab:tabselect"), 1) << c.what;
    EXPECT_EQ(w->params.back().first, static_cast<WPARAM>(c.to));
    EXPECT_EQ(w->params.back().second, static_cast<LPARAM>(c.from));
    kit::CControlUI* page = tab->GetItemAt(c.to);
    EXPECT_EQ(page->GetPos().left, c.fromRight ? 250 : -250) << c.what;
    // Only the target page is visible while it slides.
    for (int i = 0; i < 6; ++i) EXPECT_EQ(tab->GetItemAt(i)->IsVisible(), i == c.to) << c.what;
    // Two ms move the page 100 px, from 250 to 150. Ten more ms finish the slide at 0..250.
    host->AdvanceClock(2);
    EXPECT_EQ(page->GetPos().left, c.fromRight ? 150 : -150) << c.what << ": 100 px a tick";
    // A layout pass during the slide must not snap the page into place.
    w->Layout();  // a layout pass meanwhile keeps the slide
    EXPECT_EQ(page->GetPos().left, c.fromRight ? 150 : -150) << c.what;
    host->AdvanceClock(10);
    EXPECT_FALSE(tab->IsSliding()) << c.what;
    EXPECT_EQ(page->GetPos().left, 0) << c.what;
    EXPECT_EQ(page->GetPos().right, 250) << c.what;
  }
}

TEST_F(Controls, SlidingTabsRefuseAnIndexBeyondTheCountAndKeepTheCurrentOne) {
  auto w = Open("size='250,100'", "<TabLayoutEx name='tab'><Control/><Control/></TabLayoutEx>");
  auto* tab = w->Get<CTabLayoutExUI>(L"tab");
  tab->SelectItem(1, false);
  w->Forget();
  // Both -1 and an index equal to the count are refused.
  EXPECT_FALSE(tab->SelectItemAnimated(2));
  EXPECT_FALSE(tab->SelectItemAnimated(-1));
  // Choosing the current index returns true but starts no slide and sends no note.
  EXPECT_TRUE(tab->SelectItemAnimated(1));
  EXPECT_FALSE(tab->IsSliding());
  EXPECT_EQ(w->Count("tab:tabselect"), 0);
  EXPECT_EQ(tab->GetCurSel(), 1);
}

// ---- ButtonGif ----

// Two frames of 1 x 1 (red, then blue), 100 ms each.
std::string TwoFrameGif() {
  const unsigned char bytes[] = {'G', 'I',  'F',  '8',  '9',  'a',  1,    0,    1,    0,    0x80, 0,   0,   0xFF, 0,
                                 0,   0,    0,    0xFF, 0x21, 0xFF, 0x0B, 'N',  'E',  'T',  'S',  'C', 'A', 'P',  'E',
                                 '2', '.',  '0',  3,    1,    0,    0,    0,    0x21, 0xF9, 4,    0,   10,  0,    0,
                                 0,   0x2C, 0,    0,    0,    0,    1,    0,    1,    0,    0,    2,   2,   0x44, 0x01,
                                 0,   0x21, 0xF9, 4,    0,    10,   0,    0,    0,    0x2C, 0,    0,   0,   0,    1,
                                 0,   1,    0,    0,    2,    2,    0x4C, 0x01, 0,    0x3B};
  // The array is returned as a binary string whose length comes from sizeof, so the zero bytes are
  // kept.
  return std::string(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

TEST_F(Controls, GifValueIsAResourceNumberOrAFileName) {
  static const std::string gif = TwoFrameGif();
  // The same data is registered under a number and under a name, covering both forms the gif
  // attribute accepts.
  kit::RegisterResource(9204, L"GIF", gif.data(), gif.size());
  kit::RegisterResource(L"busy.gif", L"GIF", gif.data(), gif.size());
  struct Case {
    const char* value;
    int frames;
  };
  const Case cases[] = {
      {"9204", 2},      // resource 9204 of type "GIF"
      {"busy.gif", 2},  // a file name, found through the window's resources
      {"9999", 0},      // no such resource: the button paints as a button
      {"missing.gif", 0},
  };
  for (const Case& c : cases) {
    auto w = Open("size='100,100'", std::string("<ButtonGif name='gif' gif='") + c.value + "'/>");
    auto* button = w->Get<CButtonGifUI>(L"gif");
    ASSERT_NE(button, nullptr);
    // An unknown number or name leaves the button with no frames.
    EXPECT_EQ(button->GetFrameCount(), c.frames) << c.value;
  }
}

TEST_F(Controls, GifAdvancesAFramePerDelayAndStopsWhenHidden) {
  static const std::string gif = TwoFrameGif();
  kit::RegisterResource(9204, L"GIF", gif.data(), gif.size());
  auto w = Open("size='100,100'", "<VerticalLayout><ButtonGif name='gif' gif='9204'/></VerticalLayout>");
  auto* button = w->Get<CButtonGifUI>(L"gif");
  // Frames are checked after a render, so each check follows a paint.
  auto paint = [&] { cairo_surface_destroy(host->Render(*w)); };
  paint();
  EXPECT_EQ(button->GetCurrentFrame(), 0);
  EXPECT_EQ(host->TimerCount(), 1u);  // the frame timer, at the frame's 100 ms
  // Nothing changes before the first 100 ms are up. At exactly 100 ms frame 1 shows, and 100 ms
  // later the count wraps to frame 0.
  host->AdvanceClock(99);
  paint();
  EXPECT_EQ(button->GetCurrentFrame(), 0);
  host->AdvanceClock(1);
  paint();
  EXPECT_EQ(button->GetCurrentFrame(), 1);
  host->AdvanceClock(100);
  paint();
  EXPECT_EQ(button->GetCurrentFrame(), 0);  // round again
  // The picture takes no clicks.
  w->Forget();
  host->ClickControl(*w, L"gif");
  EXPECT_EQ(w->Count("gif:click"), 0);
  // Hiding the button removes its frame timer.
  button->SetVisible(false);
  EXPECT_EQ(host->TimerCount(), 0u);
  button->SetVisible(true);
  // A new value replaces the frames. An unknown number leaves none.
  button->SetGif(L"9999");  // a new value drops the old frames
  EXPECT_EQ(button->GetFrameCount(), 0);
}

// ---- DragButton ----

TEST_F(Controls, DragButtonReportsThePointerWhilePressed) {
  auto w = Open("size='40,90'", "<DragButton name='setbz'/>");
  auto* button = w->Get<CDragButtonUI>(L"setbz");
  ASSERT_NE(button, nullptr);
  struct Step {
    const char* what;
    int action;  // 0 move, 1 down, 2 up, 3 right click
    int y;
    std::vector<std::string> notes;
    bool up;
  };
  // Moves report only while the button is pressed. A release over it sends buttonup and then
  // click, and a right click sends a context-menu note.
  const Step steps[] = {
      {"move without a press", 0, 10, {}, true},
      {"press", 1, 10, {"setbz:buttondown"}, false},
      {"drag", 0, 40, {"setbz:mousemove"}, false},
      {"drag further", 0, 60, {"setbz:mousemove"}, false},
      {"release over the button", 2, 60, {"setbz:buttonup", "setbz:click"}, true},
      {"move after release", 0, 20, {}, true},
      {"right click", 3, 20, {"setbz:contextmenu"}, true},
  };
  for (const Step& s : steps) {
    w->Forget();
    switch (s.action) {
      case 0: host->MouseMove(*w, 20, s.y); break;
      case 1: host->MouseDown(*w, 20, s.y); break;
      case 2: host->MouseUp(*w, 20, s.y); break;
      default: host->RightClick(*w, 20, s.y); break;
    }
    std::vector<std::string> pointer;  // focus changes are the kit's own notes
    for (const auto& n : w->notes)
      if (n.find("focus") == std::string::npos) pointer.push_back(n);
    EXPECT_EQ(pointer, s.notes) << s.what;
    // IsButtonUp is false from the press until the release.
    EXPECT_EQ(button->IsButtonUp(), s.up) << s.what;
  }
}

// ---- SliderEx ----

TEST_F(Controls, SliderReportsValuesWhileTheThumbIsDragged) {
  // The slider runs from 0 to 9 with a 10 x 20 thumb.
  auto w = Open("size='200,40'",
                "<VerticalLayout><SliderEx name='slider' height='20' min='0' max='9' value='0' thumbsize='10,20'/>"
                "</VerticalLayout>");
  auto* slider = w->Get<CSliderExUI>(L"slider");
  ASSERT_NE(slider, nullptr);
  EXPECT_STREQ(slider->GetClass(), L"SliderExUI");
  host->MouseMove(*w, 100, 10);
  // A move without a held thumb reports nothing.
  EXPECT_EQ(w->Count("slider:valuechanging"), 0);  // no thumb held
  const POINT thumb = Mid(slider->GetThumbRect());
  host->MouseDown(*w, thumb.x, thumb.y);
  host->MouseMove(*w, thumb.x + 60, thumb.y);
  host->MouseMove(*w, thumb.x + 120, thumb.y);
  // Each move while the thumb is held reports one value change.
  EXPECT_EQ(w->Count("slider:valuechanging"), 2);
  host->MouseUp(*w, thumb.x + 120, thumb.y);
  EXPECT_GT(slider->GetValue(), 0);
}

// ---- OptionEx ----

TEST_F(Controls, MenuItemFiresOnlyWhenReleasedInsideButTheMenuHearsEveryRelease) {
  struct Case {
    const char* what;
    POINT release;
    int fired;
  };
  // The press is always at 70,15 inside the item. Only a release strictly inside fires, and x = 0
  // on the edge counts as outside.
  const Case cases[] = {
      {"released inside", POINT{70, 15}, 1},
      {"released outside", POINT{70, 80}, 0},
      {"released on the edge", POINT{0, 15}, 0},
  };
  for (const Case& c : cases) {
    auto w = Open("size='142,100'",
                  "<VerticalLayout><OptionEx name='item' height='30' style='menu' hbkcolor='#FF3399FF'/>"
                  "<Control/></VerticalLayout>");
    auto* item = w->Get<COptionExUI>(L"item");
    int fired = 0;
    item->itemClicked.connect([&] { ++fired; });
    host->MouseDown(*w, 70, 15);
    host->MouseUp(*w, c.release.x, c.release.y);
    // The clicked signal is counted only after the clock has moved on 1 ms.
    host->AdvanceClock(1);
    EXPECT_EQ(fired, c.fired) << c.what;
    // Whatever the release point, the window gets one kMenuItemReleased message.
    EXPECT_EQ(w->messages[COptionExUI::kMenuItemReleased], 1) << c.what;
  }
}

TEST_F(Controls, OptionStylesTrackHoverTheirOwnWay) {
  struct Case {
    const char* style;
    int hoverInside;
    std::vector<std::string> notes;
  };
  // Inside the option, hover state is 0 for the menu and option styles and 1 otherwise. Outside it
  // is 1 for every style. Only the child style reports mouse enter and leave.
  const Case cases[] = {
      {"menu", 0, {}},
      {"option", 0, {}},
      {"child", 1, {"o:mouseenter", "o:mouseleave"}},
      {"", 1, {}},
  };
  for (const Case& c : cases) {
    auto w = Open("size='100,100'", std::string("<VerticalLayout><OptionEx name='o' height='50' style='") + c.style +
                                        "'/><Control/></VerticalLayout>");
    auto* o = w->Get<COptionExUI>(L"o");
    host->MouseMove(*w, 50, 20);
    EXPECT_EQ(o->GetHoverState(), c.hoverInside) << c.style;
    host->MouseMove(*w, 50, 80);
    EXPECT_EQ(o->GetHoverState(), 1) << c.style;
    std::vector<std::string> hover;
    for (const auto& n : w->notes)
      if (n.find("mouse") != std::string::npos) hover.push_back(n);
    EXPECT_EQ(hover, c.notes) << c.style;
  }
}

TEST_F(Controls, OptionBordersShowHoverAndSelection) {
  auto w = Open("size='100,100'",
                "<VerticalLayout bkcolor='#FFFFFFFF'><OptionEx name='o' height='50' style='option' bordersize='3'"
                " hotbordercolor='#ff278cce' selectedbordercolor='#ff278cde' group='small'/><Control/>"
                "</VerticalLayout>");
  auto* o = w->Get<COptionExUI>(L"o");
  // Pixel 1,1 lies inside the 3 px border.
  auto borderPixel = [&] { return uitest::PixelAt(*host, *w, 1, 1); };
  EXPECT_EQ(borderPixel(), 0xFFFFFFFFu);
  host->MouseMove(*w, 50, 20);
  EXPECT_EQ(borderPixel(), 0xFF278CCEu);
  // The pointer leaves first, so the selected colour is seen without the hot one.
  host->MouseMove(*w, 50, 80);
  o->Selected(true);
  EXPECT_EQ(borderPixel(), 0xFF278CDEu);
}

// ---- RichEditEx ----

TEST_F(Controls, SearchBoxReportsFocusAndFramesItselfUnderThePointer) {
  auto w = Open("size='200,100'",
                "<VerticalLayout bkcolor='#FFFFFFFF'><RichEditEx name='edit' height='30' bordersize='1'"
                " bordercolor='#FFCCCCCC' hotbordercolor='#FF1F8FD8'/><Button name='other'/></VerticalLayout>");
  auto* edit = w->Get<CRichEditExUI>(L"edit");
  ASSERT_NE(edit, nullptr);
  auto topLeft = [&] { return uitest::PixelAt(*host, *w, 0, 0); };
  // The pixel at 0,0 is the 1 px border, which takes the hot colour while the box has focus.
  EXPECT_EQ(topLeft(), 0xFFCCCCCCu);
  host->ClickControl(*w, L"edit");
  EXPECT_EQ(w->Count("edit:setfocus"), 1);
  EXPECT_FALSE(edit->IsPointerOutside());
  EXPECT_EQ(topLeft(), 0xFF1F8FD8u);
  host->ClickControl(*w, L"other");
  EXPECT_EQ(w->Count("edit:killfocus"), 1);
  // Losing focus marks the pointer as outside and restores the normal border colour.
  EXPECT_TRUE(edit->IsPointerOutside());
  EXPECT_EQ(topLeft(), 0xFFCCCCCCu);
}

// ---- identities ----

TEST_F(Controls, ClassNamesAndInterfaces) {
  // A control's class name may be its base's, for example AnimationPic reports OptionUI. The
  // scroll bars are checked only against the base interface.
  struct Case {
    kit::CControlUI* control;
    const wchar_t* className;
    const wchar_t* ownInterface;
    const wchar_t* baseInterface;
  };
  // These owners are declared before the table, so they outlive the scroll bars built from them
  // inside the loop.
  CListExUI listEx;
  CAutoListUI autoList;
  const Case cases[] = {
      {new CAnimationPicUI, L"OptionUI", L"AnimationPic", L"Option"},
      {new CButtonExUI, L"ButtonEx", L"ButtonEx", L"Button"},
      {new CButtonGifUI, L"ButtonGifUI", L"ButtonGif", L"Button"},
      {new CDragButtonUI, L"DragButtonUI", L"DragButton", L"Button"},
      {new CHorizontalLayoutExUI, L"HorizontalLayoutEx", L"HorizontalLayoutEx", L"HorizontalLayout"},
      {new CListExUI, L"ListUI", L"ListEx", L"List"},
      {new CListContainerElementExUI, L"ListContainerElementUI", L"ListContainerElementEx", L"ListContainerElement"},
      {new CAutoListUI, L"ListUI", L"AutoList", L"List"},
      {new CSliderExUI, L"SliderExUI", L"SliderExUI", L"Slider"},
      {new COptionExUI, L"OptionExUI", L"OptionEx", L"Option"},
      {new CTabLayoutExUI, L"TabLayoutUI", L"TabLayoutExUI", L"TabLayout"},
      {new CTextExUI, L"TextExUI", L"TextEx", L"Text"},
      {new CRichEditExUI, L"RichEditExUI", L"RichEditEx", L"RichEdit"},
      {new CScrollBarExUI(listEx.GetBodyEx()), L"ScrollBarUI", nullptr, L"ScrollBar"},
      {new CAutoScrollBarUI(&autoList), L"ScrollBarUI", nullptr, L"ScrollBar"},
  };
  for (const Case& c : cases) {
    // Each control is deleted at the end of its iteration.
    std::unique_ptr<kit::CControlUI> owned(c.control);
    const std::string what = kit::WideToUtf8(c.className);
    EXPECT_STREQ(c.control->GetClass(), c.className) << what;
    if (c.ownInterface) {
      EXPECT_EQ(c.control->GetInterface(c.ownInterface), c.control) << what;
      // Whole names only.
      EXPECT_EQ(c.control->GetInterface((std::wstring(c.ownInterface) + L"x").c_str()), nullptr) << what;
    }
    EXPECT_NE(c.control->GetInterface(c.baseInterface), nullptr) << what;
  }
}

TEST_F(Controls, ProgressIsAFloatingBarWithTheLoadingPicture) {
  CProgress progress;
  EXPECT_EQ(progress.GetBkColor(), 0x99515151u);
  EXPECT_TRUE(progress.IsHorizontal());
  EXPECT_TRUE(progress.IsFloat());
  EXPECT_STREQ(progress.GetForeImage(), L"res='216' restype='png'");
}

// ---- a gallery for the eye ----

// The custom controls in the states a person meets them, with the client's
// pictures when the art has been built; written to client_ui/controls_gallery.png.
TEST_F(Controls, GalleryRendersEveryControlInItsTypicalState) {
  // Loads the client's pictures, so the res numbers in the layout find their images when the art
  // has been built.
  uitest::RegisterClientPictures();
  const std::string cell =
      "<Container height='125' width='211'>"
      "<AnimationPic name='pic' bkimage=\"res='133' restype='png'\"/>"
      "<HorizontalLayoutEx name='horizontal' float='true' pos='0,92,211,125' bkimage=\"res='153' restype='png'\""
      " inset='20,10,20,10'>"
      "<ButtonEx name='stored' width='16' normalimage=\"res='152' restype='png' source='0,0,16,13'\"/><Control/>"
      "<ButtonEx name='setbz' width='15' normalimage=\"res='151' restype='png' source='0,0,15,13'\"/>"
      "</HorizontalLayoutEx></Container>";
  auto w = Open(
      "size='700,420'><Font id='0' name='微软雅黑' size='12' default='true'/"
      "><Default name='VScrollBarEx' value='width=&quot;10&quot; showbutton1=&quot;false&quot; "
      "showbutton2=&quot;false&quot; thumbnormalimage=&quot;res=&apos;155&apos; restype=&apos;png&apos;&quot; "
      "bknormalimage=&quot;res=&apos;154&apos; restype=&apos;png&apos;&quot;'/",
      "<VerticalLayout bkcolor='#FFF4F6F8' inset='10,10,10,10' childpadding='10'>"
      "<HorizontalLayout height='125' childpadding='10'>" +
          cell +
          "<ListEx name='list' width='220' header='hidden' vscrollbar='true' bkcolor='#FFFFFFFF'>"
          "<ListContainerElementEx height='125'><TextEx text='第一页' align='center'/></ListContainerElementEx>"
          "<ListContainerElementEx height='125'><TextEx text='第二页' align='center'/></ListContainerElementEx>"
          "<ListContainerElementEx height='125'><TextEx text='第三页' align='center'/></ListContainerElementEx>"
          "</ListEx>"
          "<TabLayoutEx name='tab' width='200' bkcolor='#FF2B313A'>"
          "<Control bkcolor='#FF1F8FD8'/><Control bkcolor='#FFDCB117'/></TabLayoutEx>"
          "</HorizontalLayout>"
          "<HorizontalLayout height='60' childpadding='10'>"
          "<ButtonGif name='gif' width='60' gif='204'/>"
          "<DragButton name='drag' width='40' normalimage=\"res='173' restype='png'\"/>"
          "<OptionEx name='menu' width='140' style='menu' hbkcolor='#FFE6F6FE' text='设置壁纸' textpadding='30,0,0,0'"
          " menuicon=\"res='208' restype='png' source='0,0,24,24' dest='5,18,29,42'\"/>"
          "<OptionEx name='thumb' width='80' style='option' bordersize='3' hotbordercolor='#ff278cce'"
          " selectedbordercolor='#ff278cde' bkcolor='#FF9AA5B1'/>"
          "<SliderEx name='slider' width='150' height='14' padding='0,23,0,0' min='0' max='9' value='4'"
          " bkimage=\"res='198' restype='png'\" thumbimage=\"res='199' restype='png'\" thumbsize='14,14'/>"
          "</HorizontalLayout>"
          "<HorizontalLayout height='30' childpadding='10'>"
          "<RichEditEx name='edit' width='200' bordersize='1' bordercolor='#FFCCCCCC' hotbordercolor='#FF1F8FD8'"
          " bkcolor='#FFFFFFFF' textcolor='#FF333333' textpadding='6,0,6,0'/>"
          "<TextEx name='text' width='300' text='设置壁纸出错啦!' textcolor='#FF333333'/></HorizontalLayout>"
          "<AutoList name='auto' height='100' header='hidden' vscrollbar='true' bkcolor='#FFFFFFFF'>"
          "<ListContainerElement height='40'><Label text='  基本设置'/></ListContainerElement>"
          "<ListContainerElement height='40'><Label text='  自动换壁纸'/></ListContainerElement>"
          "<ListContainerElement height='40'><Label text='  版本信息'/></ListContainerElement></AutoList>"
          "<Container name='progressholder' height='10'/>"
          "</VerticalLayout>");
  // States: a grown picture, page 2 of the list, a tab mid-slide, hovered and selected options.
  auto* pic = w->Get<CAnimationPicUI>(L"pic");
  // Three grow periods leave the empty picture part-way grown.
  pic->StartGrow(L"");
  host->AdvanceClock(CAnimationPicUI::kGrowPeriodMs * 3);
  w->Get<CListExUI>(L"list")->GetBodyEx()->NextPage();
  // The tab is first placed on page 0 and laid out, so the slide to page 1 has a start position.
  // The 2 ms tick leaves it mid-slide.
  w->Get<CTabLayoutExUI>(L"tab")->SelectItem(0, false);
  w->Layout();
  w->Get<CTabLayoutExUI>(L"tab")->SelectItemAnimated(1);
  host->AdvanceClock(2);
  w->Get<COptionExUI>(L"thumb")->Selected(true);
  w->Get<CRichEditExUI>(L"edit")->SetText(L"风景");  // once the box has its width
  auto* progress = new CProgress;
  // The progress bar is floating, so it needs an explicit pos inside its holder.
  progress->SetAttribute(L"pos", L"0,0,400,10");
  progress->SetValue(60);
  static_cast<kit::CContainerUI*>(w->Get<kit::CControlUI>(L"progressholder"))->Add(progress);
  RECT menu{}, edit{};
  host->ControlRect(*w, L"menu", &menu);
  host->ControlRect(*w, L"edit", &edit);
  host->MouseMove(*w, Mid(menu).x, Mid(menu).y);
  // A menu-style option reports hover state 0 while the pointer is on it, as in the style table
  // above.
  EXPECT_EQ(w->Get<COptionExUI>(L"menu")->GetHoverState(), 0);
  const std::string png = uitest::RenderDir() + "/controls_gallery.png";
  ASSERT_TRUE(host->RenderToPng(*w, png));
  // The hovered menu item is filled with its hover colour.
  EXPECT_EQ(uitest::PixelAt(*host, *w, menu.right - 3, menu.top + 3), 0xFFE6F6FEu);
}

}  // namespace
