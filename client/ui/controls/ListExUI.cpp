/*
 * Pages a list whose items each fill one page. The body places items by page index, and the list
 * turns keys and the wheel into whole-page moves and then sends "pagechanged". The body forwards
 * those events to the list, and its vertical bar is a CScrollBarExUI that calls back into the
 * body's paging methods.
 */
#include "controls/ListExUI.h"

#include <algorithm>
#include <cwchar>

#include "controls/ControlUtil.h"
#include "controls/ScrollBarExUI.h"

namespace lumora {

CListBodyExUI::CListBodyExUI(CListExUI* owner) : CListBodyUI(owner), m_pListEx(owner) {}

int CListBodyExUI::PageHeight() const { return m_pListEx ? m_pListEx->GetHeight() : GetHeight(); }

void CListBodyExUI::LayoutPages(int page) {
  // Each item's top is m_listTop + (i - page) * h. With top 105, h 400 and page 2, item 0 sits at
  // -695, item 2 at 105 and item 3 at 505, so only the shown page lies in the area.
  const int h = GetHeight() - m_rcInset.top - m_rcInset.bottom;
  for (int i = 0; i < GetCount(); ++i) {
    kit::CControlUI* item = GetItemAt(i);
    RECT rc = item->GetPos();
    rc.top = m_listTop + (i - page) * h;
    rc.bottom = rc.top + h;
    item->SetPos(rc, false);
  }
  Invalidate();
}

void CListBodyExUI::SetPos(RECT rc, bool bNeedInvalidate) {
  CListBodyUI::SetPos(rc, bNeedInvalidate);
  // The page area starts at our inner top (105 in the main window).
  m_listTop = rc.top + m_rcInset.top;
  const int p = PageHeight();
  // Relayout keeps the page that the scroll position holds now.
  if (p > 0) LayoutPages(GetScrollPos().cy / p);
}

void CListBodyExUI::PrevPage() {
  const int p = PageHeight();
  if (p <= 0) return;
  // With p 400 and position 850, page 2 gives page 1 at position 400; page 0 stays at 0.
  const int page = std::max(0, GetScrollPos().cy / p - 1);
  SetScrollPos(SIZE{0, page * p});
  LayoutPages(page);
}

void CListBodyExUI::NextPage() {
  const int p = PageHeight();
  if (p <= 0) return;
  // With p 400, position 850 and range 1000, the next page start of 1200 is capped to 1000, and
  // pages are laid out for 1000 / 400 = 2.
  const int pos = std::min<int>((GetScrollPos().cy / p + 1) * p, GetScrollRange().cy);
  SetScrollPos(SIZE{0, pos});
  LayoutPages(pos / p);
}

void CListBodyExUI::LastPage() {
  const int p = PageHeight();
  if (p <= 0) return;
  const int range = GetScrollRange().cy;
  SetScrollPos(SIZE{0, range});
  // The range may not be a whole number of pages; the page index is rounded down.
  LayoutPages(range / p);
}

void CListBodyExUI::FirstPage() {
  SetScrollPos(SIZE{0, 0});
  LayoutPages(0);
}

void CListBodyExUI::DoEvent(kit::TEventUI& event) {
  // Keys and the wheel page the list, whether or not the bar shows.
  if (m_pListEx && (event.Type == kit::UIEVENT_KEYDOWN || event.Type == kit::UIEVENT_SCROLLWHEEL)) {
    m_pListEx->DoEvent(event);
    return;
  }
  CListBodyUI::DoEvent(event);
}

kit::CScrollBarUI* CListBodyExUI::CreateVerticalScrollBar() { return new CScrollBarExUI(this); }

// The list is built around an extended body, so GetBodyEx's cast holds for its m_pList.
CListExUI::CListExUI() : CListUI(new CListBodyExUI(this)) {}

void* CListExUI::GetInterface(kit::LPCTSTR name) {
  return wcscmp(name, L"ListEx") == 0 ? this : CListUI::GetInterface(name);
}

int CListExUI::GetCurrentPage() const {
  // Uses the list's height as the page height, the same value the body's PageHeight takes when it
  // has an owner.
  const int p = GetHeight();
  return p > 0 ? GetScrollPos().cy / p : 0;
}

void CListExUI::SendPageChanged(bool userPaged) {
  m_userPaged = userPaged;
  SendControlNotify(this, this, L"pagechanged", static_cast<WPARAM>(GetCurrentPage()), userPaged ? 1 : 0);
}

void CListExUI::DoEvent(kit::TEventUI& event) {
  const bool mouse = event.Type > kit::UIEVENT__MOUSEBEGIN && event.Type < kit::UIEVENT__MOUSEEND;
  // A disabled list drops pointer and key events without passing them on.
  if (!IsEnabled() && (mouse || event.Type == kit::UIEVENT_KEYDOWN)) return;
  if (event.Type == kit::UIEVENT_KEYDOWN) {
    switch (event.chKey) {
      case kit::VK_PRIOR:
      case kit::VK_UP: GetBodyEx()->PrevPage(); break;
      case kit::VK_NEXT:
      case kit::VK_DOWN: GetBodyEx()->NextPage(); break;
      // Such keys also send no "pagechanged".
      default: return;  // every other key is swallowed
    }
    SendPageChanged(true);
    return;
  }
  if (event.Type == kit::UIEVENT_SCROLLWHEEL) {
    // Any wheel code other than SB_LINEUP counts as downward.
    if (LOWORD(event.wParam) == kit::SB_LINEUP) GetBodyEx()->PrevPage();
    else GetBodyEx()->NextPage();
    SendPageChanged(true);
    return;
  }
  CListUI::DoEvent(event);
}

void* CListContainerElementExUI::GetInterface(kit::LPCTSTR name) {
  return wcscmp(name, L"ListContainerElementEx") == 0 ? this : CListContainerElementUI::GetInterface(name);
}

}  // namespace lumora
