// Layout results for a table of layouts, and layouts that are broken in one way or another.
#include <gtest/gtest.h>

#include "KitTestUtil.h"

using namespace kittest;

namespace {

// One control's expected result: the name it is looked up by, its rectangle in window coordinates,
// and whether it is visible. The rectangle is compared only when visible is true, so hidden
// entries leave it as {}.
struct Expect {
  const wchar_t* name;
  RECT rc;
  bool visible;
};

// One table row. The title is printed with each position failure, xml is the whole window, and the
// expects are checked in order against the window built from it.
struct LayoutCase {
  const char* title;
  const wchar_t* xml;
  std::vector<Expect> expects;
};

// Formats a RECT as "{left,top,right,bottom}", for example {0,50,300,170}. One EXPECT_EQ on the
// strings then compares all four edges and prints every edge when any of them differs.
std::string Str(const RECT& rc) {
  return "{" + std::to_string(rc.left) + "," + std::to_string(rc.top) + "," + std::to_string(rc.right) + "," +
         std::to_string(rc.bottom) + "}";
}

class LayoutTable : public ::testing::TestWithParam<LayoutCase> {
 protected:
  void SetUp() override { HeadlessHost::Install(); }
};

// For each expectation the control must exist, and the ASSERT ends the case at the first missing
// name. Its visibility must then match. Only a visible control has its rectangle compared, because
// a hidden one's position is not part of the expectation.
TEST_P(LayoutTable, PlacesEveryControl) {
  const LayoutCase& c = GetParam();
  XmlWindow window(c.xml);
  ASSERT_NE(window.CreateAt(), nullptr);
  for (const Expect& e : c.expects) {
    CControlUI* control = window.Find(e.name);
    ASSERT_NE(control, nullptr) << WideToUtf8(e.name);
    EXPECT_EQ(control->IsVisible(), e.visible) << WideToUtf8(e.name);
    if (e.visible) {
      EXPECT_EQ(Str(window.PosOf(e.name)), Str(e.rc)) << c.title << " / " << WideToUtf8(e.name);
    }
  }
}

// Worked numbers. First case: 200 - 50 - 30 = 120 px go to b, so b spans 50..170. Second case: the
// inset leaves 10..290 by 5..95, and b gets 280 - 40 - 60 - 2 (c's left padding) - 2*4 (child
// padding) = 170, so 54..224. c starts at 224 + 4 + 2 = 230, with top 5 + 3. Fourth case: each
// stretchy share is 400 / 2 = 200; a is clamped to 100 and b keeps 200, ending at 300. Floats add
// pos to their parent's corner: 10 + 5, 10 + 60.
const LayoutCase kCases[] = {
    {"fixed and stretchy rows",
     L"<Window size='300,200'><VerticalLayout><Control name='a' height='50'/><Control name='b'/>"
     L"<Control name='c' height='30'/></VerticalLayout></Window>",
     {{L"a", {0, 0, 300, 50}, true}, {L"b", {0, 50, 300, 170}, true}, {L"c", {0, 170, 300, 200}, true}}},
    {"inset, child padding and padding across",
     L"<Window size='300,100'><HorizontalLayout inset='10,5,10,5' childpadding='4'>"
     L"<Control name='a' width='40'/><Control name='b'/><Control name='c' width='60' padding='2,3,0,3'/>"
     L"</HorizontalLayout></Window>",
     {{L"a", {10, 5, 50, 95}, true}, {L"b", {54, 5, 224, 95}, true}, {L"c", {230, 8, 290, 92}, true}}},
    {"two stretchy columns share the rest",
     L"<Window size='301,50'><HorizontalLayout><Control name='a'/><Control name='fixed' width='101'/>"
     L"<Control name='b'/></HorizontalLayout></Window>",
     {{L"a", {0, 0, 100, 50}, true}, {L"fixed", {100, 0, 201, 50}, true}, {L"b", {201, 0, 301, 50}, true}}},
    {"min and max clamp a stretchy child",
     L"<Window size='400,50'><HorizontalLayout><Control name='a' maxwidth='100'/><Control name='b' minwidth='10'/>"
     L"</HorizontalLayout></Window>",
     {{L"a", {0, 0, 100, 50}, true}, {L"b", {100, 0, 300, 50}, true}}},
    {"floats by pos relative to their parent",
     L"<Window size='200,200'><VerticalLayout inset='10,10,10,10'><Container name='cell' height='100'>"
     L"<Control name='f' float='true' pos='5,60,105,90'/></Container><Control name='rest'/></VerticalLayout></Window>",
     {{L"cell", {10, 10, 190, 110}, true}, {L"f", {15, 70, 115, 100}, true}, {L"rest", {10, 110, 190, 190}, true}}},
    {"nested tabs show one page each",
     L"<Window size='200,100'><TabLayout name='outer' selectedid='1'><Control name='p0'/>"
     L"<VerticalLayout name='p1' inset='0,20,0,0'><TabLayout name='inner'><Control name='q0'/><Control name='q1'/>"
     L"</TabLayout></VerticalLayout></TabLayout></Window>",
     {{L"p0", {}, false}, {L"p1", {0, 0, 200, 100}, true}, {L"q0", {0, 20, 200, 100}, true}, {L"q1", {}, false}}},
    {"a list taller than its body scrolls",
     L"<Window size='200,100'><List name='list' header='hidden' vscrollbar='true'>"
     L"<ListContainerElement name='i0' height='30'/><ListContainerElement name='i1' height='30'/>"
     L"<ListContainerElement name='i2' height='30'/><ListContainerElement name='i3' height='30'/>"
     L"<ListContainerElement name='i4' height='30'/></List></Window>",
     {{L"i0", {0, 0, 184, 30}, true}, {L"i3", {0, 90, 184, 120}, true}}},
};

// ValuesIn runs PlacesEveryControl once per kCases row. In the tab row, selectedid='1' shows p1
// and hides p0. The inner tab has no selection, so it shows its first page q0, below p1's 20 px
// top inset. In the list row the items are 184 wide, 16 px less than the window, and i3 (90..120)
// runs past the 100 px body.
INSTANTIATE_TEST_SUITE_P(Kit, LayoutTable, ::testing::ValuesIn(kCases));

// The fixture keeps the host returned by Install, so tests can send input such as Wheel through
// it.
class LayoutBehaviour : public ::testing::Test {
 protected:
  void SetUp() override { host = &HeadlessHost::Install(); }
  HeadlessHost* host = nullptr;
};

TEST_F(LayoutBehaviour, ScrollingMovesListItemsAndReportsScroll) {
  XmlWindow window(
      L"<Window size='200,100'><List name='list' header='hidden' vscrollbar='true'>"
      L"<ListContainerElement name='i0' height='30'/><ListContainerElement name='i1' height='30'/>"
      L"<ListContainerElement name='i2' height='30'/><ListContainerElement name='i3' height='30'/>"
      L"<ListContainerElement name='i4' height='30'/></List></Window>");
  ASSERT_NE(window.CreateAt(), nullptr);
  auto* list = window.FindAs<CListUI>(L"list");
  ASSERT_NE(list, nullptr);
  // Only the call matters here; its rectangle is unused before the scroll range is read.
  window.PosOf(L"i0");
  // The range is content minus body: five 30 px items make 150 px in a 100 px body, and 150 - 100
  // = 50.
  EXPECT_EQ(list->GetScrollRange().cy, 50);
  host->Wheel(window, 50, 50, -120);  // wheel down = one line
  EXPECT_EQ(list->GetScrollPos().cy, 30);
  // One wheel step moved the body 30 px, so i0 now sits 30 px above it.
  EXPECT_EQ(window.PosOf(L"i0").top, -30);
  list->PageDown();  // past the end stops at the range
  EXPECT_EQ(list->GetScrollPos().cy, 50);
  // At the end of the range, i4's bottom is 4 * 30 + 30 - 50 = 100, flush with the body's bottom.
  EXPECT_EQ(window.PosOf(L"i4").bottom, 100);
  list->HomeUp();
  EXPECT_EQ(window.PosOf(L"i0").top, 0);
  // Items scrolled out of the body cannot be hit.
  list->SetScrollPos(SIZE{0, 50});
  window.PosOf(L"i0");
  // With the scroll at 50, window y = 5 is content y 55, which lies inside i1 (30..60). i0 (0..30)
  // is above the body and is not returned.
  EXPECT_EQ(window.GetPaintManager().FindControl(POINT{10, 5})->GetName(), L"i1");
  // Wheel, PageDown, HomeUp and SetScrollPos make four moves; the check needs only three notes.
  EXPECT_GE(window.CountNoted(":scroll"), 3);  // the body reports each move
}

// Rows added to a laid-out list, with nothing else changed (a folder scan
// filling the list after it was emptied), are placed at the next layout.
TEST_F(LayoutBehaviour, RowsAddedToAListAfterItsLayoutArePlaced) {
  XmlWindow window(
      L"<Window size='200,100'><VerticalLayout><Control height='20'/><List name='list' header='hidden'>"
      L"<ListContainerElement name='i0' height='30'/></List></VerticalLayout></Window>");
  ASSERT_NE(window.CreateAt(), nullptr);
  auto* list = window.FindAs<CListUI>(L"list");
  ASSERT_NE(list, nullptr);
  // The 20 px control above puts the list, and its first row, at y = 20.
  EXPECT_EQ(window.PosOf(L"i0").top, 20);
  list->RemoveAll();
  // Taken while the list is empty, so the rows below are added after this call; its rectangle is
  // unused.
  window.PosOf(L"list");
  for (const wchar_t* name : {L"a", L"b"}) {
    auto* row = new CListContainerElementUI;
    row->SetName(name);
    row->SetFixedHeight(30);
    list->Add(row);
  }
  // Expected: a at 20..50 across the full 200 px, and b stacked right after it at 50..80.
  const RECT a = window.PosOf(L"a"), b = window.PosOf(L"b");
  EXPECT_EQ(a.top, 20);
  EXPECT_EQ(a.right - a.left, 200);
  EXPECT_EQ(b.top, 50);
  EXPECT_EQ(b.bottom, 80);
}

TEST_F(LayoutBehaviour, HidingAChildGivesItsRoomToTheOthers) {
  XmlWindow window(
      L"<Window size='100,100'><VerticalLayout><Control name='a' height='40'/><Control name='b'/>"
      L"</VerticalLayout></Window>");
  ASSERT_NE(window.CreateAt(), nullptr);
  // b stretches below a's fixed 40 px.
  EXPECT_EQ(window.PosOf(L"b").top, 40);
  window.Find(L"a")->SetVisible(false);
  // Once a is hidden, b starts at the top. PosOf is read straight after SetVisible with no other
  // step.
  EXPECT_EQ(window.PosOf(L"b").top, 0);
}

TEST_F(LayoutBehaviour, WindowTakesTheLayoutSizeAndFonts) {
  XmlWindow window(
      L"<Window size='450,150' caption='0,0,0,38' roundcorner='3,3'>"
      L"<Font id='0' name='微软雅黑' size='20'/><Default name='Button' value='textcolor=\"#FF112233\"'/>"
      L"<VerticalLayout><Button name='b' text='x'/></VerticalLayout></Window>");
  // The width and height checked below come from size='450,150' in the XML.
  HWND hWnd = window.CreateAt(600, 320);
  ASSERT_NE(hWnd, nullptr);
  RECT rc;
  GetWindowRect(hWnd, &rc);
  EXPECT_EQ(rc.right - rc.left, 450);
  EXPECT_EQ(rc.bottom - rc.top, 150);
  // caption='0,0,0,38' gives a caption rectangle whose bottom is 38.
  EXPECT_EQ(window.GetPaintManager().GetCaptionRect().bottom, 38);
  EXPECT_FALSE(GetWindowRgn(hWnd).empty());  // rounded corners become a region
  // The Default entry gives every Button its text colour. b sets none of its own, so it reads
  // 0xFF112233.
  EXPECT_EQ(window.FindAs<CButtonUI>(L"b")->GetTextColor(), 0xFF112233u);
  EXPECT_EQ(window.GetPaintManager().GetFont(0)->iSize, 20);
}

TEST_F(LayoutBehaviour, FontSizesOutOfRangeAreBroughtIntoIt) {
  struct Case {
    const wchar_t* size;
    int expected;
  };
  // Traced: 0 and -5, which are not above zero, give 12; 1000 stays as it is; 155555556 is cut to
  // 1000. 99999999999 does not fit a 32-bit int and still comes out as 1000.
  for (const Case& c :
       {Case{L"0", 12}, Case{L"-5", 12}, Case{L"1000", 1000}, Case{L"155555556", 1000}, Case{L"99999999999", 1000}}) {
    XmlWindow window(std::wstring(L"<Window size='100,50'><Font id='0' size='") + c.size +
                     L"'/><VerticalLayout><Label text='x' font='0'/></VerticalLayout></Window>");
    ASSERT_NE(window.CreateAt(), nullptr);
    // The ASSERT stops the case before GetFont(0)->iSize could be read through a null font.
    ASSERT_NE(window.GetPaintManager().GetFont(0), nullptr);
    EXPECT_EQ(window.GetPaintManager().GetFont(0)->iSize, c.expected) << WideToUtf8(c.size);
  }
}

struct BadCase {
  const char* title;
  const wchar_t* xml;
  // Text that must appear in the log; an empty string skips the log check.
  const char* logged;
  const wchar_t* survivor;  // a control that must still be there (or null)
};

class BadLayouts : public ::testing::TestWithParam<BadCase> {
 protected:
  void SetUp() override { host = &HeadlessHost::Install(); }
  HeadlessHost* host = nullptr;
};

// Every bad layout must still give a window and paint without crashing. It must log the expected
// text when one is given and keep the survivor control when one is named.
TEST_P(BadLayouts, WindowStillBuildsAndTheErrorIsLogged) {
  const BadCase& c = GetParam();
  LogCatcher log;
  XmlWindow window(c.xml);
  HWND hWnd = window.CreateAt(120, 80);
  ASSERT_NE(hWnd, nullptr) << c.title;
  // Render returns a surface that the test owns and must destroy.
  cairo_surface_t* s = host->Render(hWnd);  // paints (pictures load now) without crashing
  ASSERT_NE(s, nullptr);
  cairo_surface_destroy(s);
  // *c.logged is false for "", so the garbage-values case checks only that the window builds and
  // that v survives.
  if (*c.logged) {
    EXPECT_TRUE(log.Contains(c.logged)) << c.title << "\n" << log.All();
  }
  if (c.survivor) {
    EXPECT_NE(window.Find(c.survivor), nullptr) << c.title;
  }
}

// Builds 200 nested empty Containers inside a 50x50 window; the table expects "nesting deeper" in
// the log for it.
std::wstring DeepLayout() {
  std::wstring xml = L"<Window size='50,50'>";
  for (int i = 0; i < 200; ++i) xml += L"<Container>";
  for (int i = 0; i < 200; ++i) xml += L"</Container>";
  return xml + L"</Window>";
}
// kDeep is defined before kBadCases, so it is constructed first and the c_str() pointer stored in
// the table stays valid.
const std::wstring kDeep = DeepLayout();

// In these cases the unknown attribute and the unknown tag are logged, yet b and l still exist. A
// bkimage naming a missing file, or a compiled resource id with nothing registered, logs that
// name, and the layout keeps v.
const BadCase kBadCases[] = {
    {"malformed XML", L"<Window size='100,100'><VerticalLayout><Button name='b'></Window>", "malformed XML", nullptr},
    {"unknown attribute",
     L"<Window><VerticalLayout><Button name='b' sparkle='yes' text='ok'/></VerticalLayout></Window>",
     "unknown attribute 'sparkle'", L"b"},
    {"unknown tag is skipped, siblings stay",
     L"<Window><VerticalLayout><Gizmo name='g'/><Label name='l'/></VerticalLayout></Window>", "unknown control <Gizmo>",
     L"l"},
    {"missing image", L"<Window><VerticalLayout name='v' bkimage='nothere.png'/></Window>", "nothere.png", L"v"},
    {"missing compiled resource", L"<Window><VerticalLayout name='v' bkimage=\"res='9999' restype='png'\"/></Window>",
     "9999", L"v"},
    {"a plain control cannot hold children",
     L"<Window><VerticalLayout><Label name='l'><Button/></Label></VerticalLayout></Window>", "cannot hold", L"l"},
    {"nesting too deep", kDeep.c_str(), "nesting deeper", nullptr},
    {"garbage values",
     L"<Window size='a,b'><VerticalLayout name='v' width='x' bkcolor='#zz' inset=',,,,' padding='1'/></Window>", "",
     L"v"},
};

INSTANTIATE_TEST_SUITE_P(Kit, BadLayouts, ::testing::ValuesIn(kBadCases));

TEST_F(LayoutBehaviour, MissingLayoutGivesAnEmptyWindow) {
  LogCatcher log;
  // With UILIB_RESOURCE the skin file "4242" is looked up as a compiled resource, and nothing is
  // registered under it.
  class ResourceWindow : public WindowImplBase {
    LPCTSTR GetWindowClassName() const override { return L"R"; }
    CDuiString GetSkinFolder() override { return L""; }
    CDuiString GetSkinFile() override { return L"4242"; }
    UILIB_RESOURCETYPE GetResourceType() const override { return UILIB_RESOURCE; }
  } window;
  ASSERT_NE(window.Create(nullptr, L"r", WS_POPUP, 0, 0, 0, 10, 10), nullptr);
  // Even so the paint manager gets a root, so the window comes up empty rather than failing, and
  // the log names 4242.
  EXPECT_NE(window.GetPaintManager().GetRoot(), nullptr);
  EXPECT_TRUE(log.Contains("4242")) << log.All();
}

TEST_F(LayoutBehaviour, CustomControlSeesEveryAttributeFirst) {
  struct Custom : CLabelUI {
    std::vector<std::wstring> seen;
    // Records every attribute name in document order and passes all but flag on to CLabelUI. flag
    // is handled here, and text still reaches the label.
    void SetAttribute(LPCTSTR name, LPCTSTR value) override {
      seen.push_back(name);
      if (wcscmp(name, L"flag") != 0) CLabelUI::SetAttribute(name, value);
    }
  };
  LogCatcher log;
  XmlWindow window(L"<Window><VerticalLayout><ButtonEx name='x' flag='true' text='hi'/></VerticalLayout></Window>");
  Custom* made = nullptr;
  // Returns nullptr for every tag but ButtonEx, so VerticalLayout is built as usual. ButtonEx
  // becomes a Custom, kept in made.
  window.factory = [&](LPCTSTR tag) -> CControlUI* {
    if (wcscmp(tag, L"ButtonEx") != 0) return nullptr;
    made = new Custom;
    return made;
  };
  ASSERT_NE(window.CreateAt(), nullptr);
  // made is only set while CreateAt builds the controls, so this proves the factory was used.
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->seen, (std::vector<std::wstring>{L"name", L"flag", L"text"}));
  EXPECT_EQ(made->GetText(), L"hi");
  // A flag consumed by the custom control is not reported as unknown.
  EXPECT_FALSE(log.Contains("unknown attribute"));
}

TEST_F(LayoutBehaviour, BuilderReusesALoadedLayoutForPages) {
  CPaintManagerUI pm;
  CDialogBuilder builder;
  CControlUI* first = builder.Create(L"<Container height='531'><Label name='pic'/></Container>", nullptr, nullptr, &pm);
  ASSERT_NE(first, nullptr);
  // Called without XML, Create builds a second, separate tree from the layout the first call
  // loaded, so second also has height 531.
  CControlUI* second = builder.Create(nullptr, &pm);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(first, second);
  EXPECT_EQ(second->GetFixedHeight(), 531);
  // A name inside a page is found within that page only.
  EXPECT_NE(pm.FindSubControlByName(second, L"pic"), pm.FindSubControlByName(first, L"pic"));
  // The test deletes both trees itself.
  delete first;
  delete second;
}

TEST_F(LayoutBehaviour, TextsAndTipsPassThroughTheProgramsTranslator) {
  // Installs the translator for its own lifetime and clears it in the destructor. The plain window
  // built after the inner block therefore sees untranslated text.
  struct Installed {
    explicit Installed(TextTranslator t) { SetLayoutTranslator(t); }
    ~Installed() { SetLayoutTranslator(nullptr); }
  };
  const wchar_t* xml =
      L"<Window><VerticalLayout><Button name='设置' text='设置' tooltip='关闭'/><Label name='l' text='设置'/>"
      L"<Label name='empty' text=''/></VerticalLayout></Window>";
  {
    // Wraps each text in brackets, so a translated string is easy to tell from the source one.
    Installed translator([](const std::wstring& text) { return L"[" + text + L"]"; });
    XmlWindow window(xml);
    ASSERT_NE(window.CreateAt(), nullptr);
    CControlUI* button = window.GetPaintManager().FindControl(L"设置");  // names are never translated
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->GetText(), L"[设置]");
    EXPECT_EQ(button->GetToolTip(), L"[关闭]");
    EXPECT_EQ(window.GetPaintManager().FindControl(L"l")->GetText(), L"[设置]");
    // If the empty text had gone through the translator it would read "[]".
    EXPECT_EQ(window.GetPaintManager().FindControl(L"empty")->GetText(), L"");  // nothing to translate
  }
  XmlWindow plain(xml);
  ASSERT_NE(plain.CreateAt(), nullptr);
  // Built after Installed is gone, so the text stays as written.
  EXPECT_EQ(plain.GetPaintManager().FindControl(L"l")->GetText(), L"设置");
}

}  // namespace
