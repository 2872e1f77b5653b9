/*
 * Makes a kit list report "scrollchanged" for each move. The body passes keys and the wheel up to
 * the list, which scrolls through CListUI and then reports. The body's vertical bar is a
 * CAutoScrollBarUI, which reports on each repeat-timer tick.
 */
#include "controls/AutoListUI.h"

#include <cwchar>

#include "controls/ControlUtil.h"

namespace lumora {

void CAutoScrollBarUI::DoEvent(kit::TEventUI& event) {
  // Reports only while a list is attached.
  if (event.Type == kit::UIEVENT_TIMER && event.wParam == kRepeatTimer && m_list) m_list->SendScrollChanged();
  CScrollBarUI::DoEvent(event);
}

CAutoListBodyUI::CAutoListBodyUI(CAutoListUI* owner) : CListBodyUI(owner), m_pAutoList(owner) {}

kit::CScrollBarUI* CAutoListBodyUI::CreateVerticalScrollBar() { return new CAutoScrollBarUI(m_pAutoList); }

void CAutoListBodyUI::DoEvent(kit::TEventUI& event) {
  // Keys and the wheel are the list's, which scrolls this body and reports it.
  if (m_pAutoList && (event.Type == kit::UIEVENT_KEYDOWN || event.Type == kit::UIEVENT_SCROLLWHEEL)) {
    m_pAutoList->DoEvent(event);
    return;
  }
  CListBodyUI::DoEvent(event);
}

// The body receives this before the list is fully built; it only stores the pointer.
CAutoListUI::CAutoListUI() : CListUI(new CAutoListBodyUI(this)) {}

void* CAutoListUI::GetInterface(kit::LPCTSTR name) {
  return wcscmp(name, L"AutoList") == 0 ? this : CListUI::GetInterface(name);
}

void CAutoListUI::SendScrollChanged() { SendControlNotify(this, this, L"scrollchanged"); }

void CAutoListUI::DoEvent(kit::TEventUI& event) {
  // The base class runs first, so the report follows the scroll.
  CListUI::DoEvent(event);
  bool report = event.Type == kit::UIEVENT_SCROLLWHEEL;
  if (event.Type == kit::UIEVENT_KEYDOWN) {
    switch (event.chKey) {
      case kit::VK_RETURN:
      case kit::VK_PRIOR:
      case kit::VK_NEXT:
      case kit::VK_END:
      case kit::VK_HOME:
      case kit::VK_UP:
      // Only these navigation keys report; other keys pass without a notification.
      case kit::VK_DOWN: report = true; break;
      default: break;
    }
  }
  if (report) SendScrollChanged();
}

}  // namespace lumora
