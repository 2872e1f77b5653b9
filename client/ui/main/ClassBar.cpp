/*
 * Drives the category bar above the wallpaper grid. The class list arrives through an HTTP signal,
 * the poster moves it onto the window's side, and it is stored and held in m_pendingClasses until
 * a timer calls Build. Build adds one option and one tab page of grid lists per class, plus the
 * colour option and its lists, and then requests the first class's first page. Clicking an option
 * selects its class, and hovering opens a CChildUI popup whose choice returns through
 * SelectSubClass. Both paths write the grid's shared GridSelection before sliding to the matching
 * list.
 */
#include "main/ClassBar.h"

#include <cwchar>

#include "controls/ListExUI.h"
#include "controls/TabLayoutExUI.h"
#include "core/CoreModule.h"
#include "core/DataModule.h"
#include "core/HttpModule.h"
#include "main/ChildUI.h"
#include "main/MainGrid.h"
#include "main/MainUI.h"
#include "platform/debug.h"
#include "platform/encoding.h"
#include "platform/i18n.h"

namespace lumora {

using kit::CControlUI;

namespace {

CCoreModule* Core() { return CCoreModule::Instance().get(); }

// The colours as the catalogue server knows them (the search word it is sent), never translated.
const wchar_t* const kColourNames[CChildUI::kColourCount] = {L"红色", L"橘色", L"黄色", L"绿色", L"蓝色",
                                                             L"紫色", L"粉色", L"棕色", L"黑色", L"白色"};
constexpr int kFirstColourId = CChildUI::kFirstColourId;
// This evaluates to -12, because the ten colour list ids run downward from -3.
constexpr int kLastColourId = kFirstColourId - CChildUI::kColourCount + 1;

// -3 .. -12 -> "红色" .. "白色"
std::wstring ColourName(int id) {
  // Ids run downward, so -3 gives index 0 and -12 gives index 9. Any id outside that range yields
  // an empty name.
  int index = kFirstColourId - id;
  return index >= 0 && index < CChildUI::kColourCount ? kColourNames[index] : std::wstring();
}

// The popups hang from the option's bottom edge, 2 px over it: the colour
// swatches 200 px wide with their pointer 180 px in, ending 50 px right of
// the option's left; the sub-classes 38 px left of the option's middle (their
// pointer, 40 px in, just right of it).
constexpr int kPopupOverlap = 2;
constexpr int kColourPopupWidth = 200;
constexpr int kColourPopupPointer = 180;
// This value is subtracted from the option's left edge. The popup therefore starts 150 px left of
// the option, and its tip, 180 px in, falls 30 px right of the option's left edge.
constexpr int kColourPopupLeft = 150;
constexpr int kSubClassPointerInset = 38;

constexpr const wchar_t* kOptionLook =
    L"group=\"bizhi\" font=\"0\" height=\"35\" textcolor=\"#ffababab\" hottextcolor=\"#ff0097e2\" "
    L"selectedtextcolor=\"#ff0097e2\" selectedimage=\"res='190' restype='png'\" style=\"child\" name=\"class\"";
constexpr const wchar_t* kListLook =
    L"name=\"bzlist\" header=\"hidden\" itemhotbkcolor=\"#ffffffff\" itemselectedbkcolor=\"#ffffffff\" "
    L"vscrollbar=\"true\"";

}  // namespace

CClassBar::CClassBar(CMainUI& window, CMainGrid& grid, WindowLife::Poster poster) : m_window(window), m_grid(grid) {
  CCoreModule* core = Core();
  if (!core) return;
  m_connections.emplace_back(
      core->GetHttp()->ConnectClassList([this, poster = std::move(poster)](std::vector<lumora_class_struct>* classes) {
        // The signal hands over a raw pointer. Wrapping it in a shared_ptr lets the copyable
        // posted task carry it, and its contents are then moved into a new vector whose ownership
        // OnClassList takes.
        std::shared_ptr<std::vector<lumora_class_struct>> owned(classes);
        poster.Post([this, owned]() mutable { OnClassList(new std::vector<lumora_class_struct>(std::move(*owned))); });
      }));
}

CClassBar::~CClassBar() = default;

void CClassBar::Bind() {
  m_bar = dynamic_cast<kit::CContainerUI*>(m_window.FindControl(L"class"));
  m_window.BindNotify(L"class", L"click",
                      [this](kit::TNotifyUI msg) { SelectClass(CMainUI::IdOf(msg.pSender->GetUserData())); });
  m_window.BindNotify(L"class", L"mouseenter", [this](kit::TNotifyUI msg) { OpenPopup(msg.pSender); });
}

void CClassBar::OnClassList(std::vector<lumora_class_struct>* classes) {
  // This replaces any list still waiting. While the window is hidden no timer is set, and the list
  // just waits, as HasPendingList reports.
  m_pendingClasses.reset(classes);
  if (Core()) Core()->GetData()->StoreClasses(*classes);
  if (kit::IsWindowVisible(m_window.m_hWnd)) kit::SetTimer(m_window.m_hWnd, CMainUI::kTimerClassBar, kBuildDelayMs);
}

void CClassBar::Build() {
  if (!m_pendingClasses) return;
  // The list is taken out first, so a repeated timer tick finds nothing pending and returns at
  // once.
  std::unique_ptr<std::vector<lumora_class_struct>> classes = std::move(m_pendingClasses);
  auto* tab = m_window.FindControlAs<CTabLayoutExUI>(L"tab");
  if (!tab || !m_bar) return;
  // A rebuild drops every option, page and grid list, so m_options and the grid's map then hold
  // only the new controls.
  if (m_built) {  // a second list replaces the first
    m_bar->RemoveAll();
    tab->RemoveAll();
    m_grid.ClearLists();
    m_options.clear();
  }
  m_built = true;
  for (const lumora_class_struct& c : *classes) {
    AddOption(c.id, c.name);
    std::vector<int> ids{c.id};
    for (const lumora_subclass_struct& s : c.children) ids.push_back(s.id);
    // The page's inner tab holds the class's own list at index 0, followed by one list per
    // sub-class in order. GetCount, read before AddPage adds the page, is that page's outer index.
    AddPage(ids, tab->GetCount(), L"8,0,0,0");
  }
  AddOption(kColourClassId, _(L"主题色系"));
  std::vector<int> colourIds;
  // This runs from -2 down to -12: eleven lists in all, with the colour class's own list at inner
  // index 0 and the ten colours after it.
  for (int id = kColourClassId; id >= kLastColourId; --id) colourIds.push_back(id);
  AddPage(colourIds, tab->GetCount(), L"0,0,0,0");
  tab->SelectItem(0);
  m_bar->NeedUpdate();
  kit::InvalidateRect(m_window.m_hWnd, nullptr);
  // With an empty list only the colour option exists, and nothing is selected or requested.
  if (classes->empty()) return;
  if (auto* first = dynamic_cast<kit::COptionUI*>(m_options[classes->front().id])) first->Selected(true, false);
  GridSelection& selection = m_grid.Selection();
  selection.classId = classes->front().id;
  // -1 means no sub-class, so the grid files the incoming pages under the class id.
  selection.subClassId = -1;
  selection.start = 0;
  selection.filterWord.clear();
  if (Core()) Core()->GetHttp()->RequestWallpapers(selection.classId, L"", kReqGridPage, -1, 0, CMainGrid::kPageSize);
}

CControlUI* CClassBar::AddOption(int id, const std::wstring& text) {
  CControlUI* option = CreateClientControl(L"OptionEx", kTagOptionEx);
  // The control is deleted when there is no bar, so it never exists unattached.
  if (!m_bar || !option) {
    delete option;
    return nullptr;
  }
  SIZE size = kit::CRenderEngine::GetTextSize(&m_window.m_PaintManager, text.c_str(), 0, kit::DT_SINGLELINE);
  option->ApplyAttributeList(kOptionLook);
  option->SetText(text.c_str());
  // The option is fixed to its text's measured width, so each option is exactly as wide as its
  // label.
  option->SetFixedWidth(size.cx);
  option->SetUserData(std::to_wstring(id).c_str());
  m_bar->Add(option);
  m_bar->Add(new CControlUI());  // spreads the options evenly
  // Keyed by class id, this lets Build, SelectSubClass and the popups find the option to mark as
  // selected.
  m_options[id] = option;
  return option;
}

ClassPages* CClassBar::AddPage(const std::vector<int>& listIds, int outerIndex, const wchar_t* inset) {
  auto* tab = m_window.FindControlAs<CTabLayoutExUI>(L"tab");
  auto* page = new kit::CVerticalLayoutUI();
  auto* inner = static_cast<CTabLayoutExUI*>(CreateClientControl(L"TabLayoutEx", kTagTabLayoutEx));
  page->Add(inner);
  tab->Add(page);
  ClassPages* last = nullptr;
  int innerIndex = 0;
  for (int id : listIds) {
    auto* holder = new kit::CVerticalLayoutUI();
    auto* list = static_cast<CListExUI*>(CreateClientControl(L"ListEx", kTagListEx));
    inner->Add(holder);
    holder->Add(list);
    list->ApplyAttributeList(kListLook);
    list->SetAttribute(L"inset", inset);
    list->SetUserData(std::to_wstring(id).c_str());
    // AddList resets any existing entry for this id, so each new list starts with no total and no
    // pages.
    ClassPages& entry = m_grid.AddList(id);
    entry.outerTab = tab;
    entry.outerIndex = outerIndex;
    entry.innerTab = inner;
    entry.innerIndex = innerIndex++;
    entry.list = list;
    // The return value is the last list added, or null when listIds is empty.
    last = &entry;
  }
  // Each page opens on its class's own list, at inner index 0.
  inner->SelectItem(0);
  return last;
}

void CClassBar::SelectClass(int id) {
  GridSelection& selection = m_grid.Selection();
  int listId = id;
  // The colour option opens directly on the first colour, list -3, and filters by that colour's
  // name.
  if (id == kColourClassId) {
    selection.classId = kColourClassId;
    selection.subClassId = kFirstColourId;
    selection.filterWord = ColourName(kFirstColourId);
    listId = kFirstColourId;
  } else {
    // Picking a whole class forgets every chosen sub-class, so later popups show none as selected.
    m_selectedSubClasses.clear();
    selection.classId = id;
    selection.subClassId = -1;
    selection.filterWord.clear();
  }
  ClassPages* found = m_grid.FindPages(listId);
  if (!found) return;
  ClassPages& pages = *found;
  selection.start = 0;
  m_grid.SlideTo(pages);
  // A list without a total has never received a page, so its first page is requested. Otherwise
  // the page at the list's current position is laid out again.
  if (pages.total < 1) m_grid.RequestFirstPage();
  else CMainGrid::ShowCurrentPage(pages);
}

void CClassBar::SelectSubClass(int id, bool deferred) {
  if (deferred) {
    // The call runs again later with deferred false, outside the popup's click handler.
    m_window.PostTask([this, id] { SelectSubClass(id, false); });
    return;
  }
  GridSelection& selection = m_grid.Selection();
  ClassPages* pages = m_grid.FindPages(id);
  // Ids below -1 are colours, whose lists belong to the colour class.
  if (id < -1) {
    selection.classId = kColourClassId;
    selection.subClassId = id;
    selection.filterWord = ColourName(id);
    // "doSXBZ" in this debug text is an older name of this function; the text
    // stays as it is for those who read it.
    platform::DebugOutputF("Lumora:CMainUI::doSXBZ:classId=%d,chilid=%d,color=%s\n", selection.classId, id,
                           platform::WideToUtf8(selection.filterWord).c_str());
    // This marks the colour option as the bar's current option.
    if (auto* option = dynamic_cast<kit::COptionUI*>(m_options[kColourClassId])) option->Selected(true, false);
    selection.start = 0;
    if (!pages) return;
    m_grid.SlideTo(*pages);
    if (pages->total < 1) m_grid.RequestFirstPage();
    return;
  }
  if (!pages || !Core()) return;
  m_grid.SlideTo(*pages);
  // The stored sub-class record supplies its parent class and the name that is sent as the search
  // word.
  lumora_subclass_struct sub = Core()->GetData()->GetSubClass(id);
  selection.classId = sub.parentId;
  selection.subClassId = id;
  selection.start = 0;
  selection.filterWord = sub.name;
  // Only this sub-class is kept as chosen for its parent, so reopening that parent's popup shows
  // just this one as selected.
  m_selectedSubClasses[sub.parentId] = {id};
  if (auto* option = dynamic_cast<kit::COptionUI*>(m_options[sub.parentId])) option->Selected(true, false);
  // A list that has pages is laid out again. An empty one is requested only when the sub-class has
  // a name.
  if (pages->total > 0) CMainGrid::ShowCurrentPage(*pages);
  else if (!sub.name.empty()) m_grid.RequestFirstPage();
}

void CClassBar::OpenPopup(CControlUI* option) {
  if (!option) return;
  const int id = CMainUI::IdOf(option->GetUserData());
  RECT rc = option->GetPos();
  POINT topLeft{rc.left, rc.top};
  // The option's client position is turned into screen coordinates, because Show places the popup
  // on the screen.
  kit::ClientToScreen(m_window.m_hWnd, &topLeft);
  const int width = rc.right - rc.left, height = rc.bottom - rc.top;
  auto* popup = new CChildUI();
  if (id == kColourClassId) {
    popup->AddColourRows();
    popup->Show(m_window.m_hWnd, topLeft.x - kColourPopupLeft, topLeft.y + height - kPopupOverlap, kColourPopupWidth,
                kColourPopupPointer);
    return;
  }
  std::vector<lumora_subclass_struct> subs =
      Core() ? Core()->GetData()->GetSubClasses(id) : std::vector<lumora_subclass_struct>();
  // A class without sub-classes gets no popup. The popup's window was never created, so the object
  // is deleted here.
  if (subs.empty()) {
    delete popup;
    return;
  }
  // operator[] inserts an empty set for a class that was never chosen.
  const std::set<int>& selected = m_selectedSubClasses[id];
  popup->AddSubClassRows(subs, selected);
  popup->Show(m_window.m_hWnd, topLeft.x + width / 2 - kSubClassPointerInset, topLeft.y + height - kPopupOverlap,
              CChildUI::kDefaultWidth, CChildUI::kDefaultPointer);
}

}  // namespace lumora
