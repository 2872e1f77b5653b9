/*
 * Pages a CListBodyExUI from its vertical bar. A press starts kRepeatTimer, and while the thumb is
 * dragged each tick applies the pending offset and relays the pages. A release stops the timer and
 * pages by where it fell, and every move reports "pagechanged" through the owning list.
 */
#include "controls/ScrollBarExUI.h"

#include <algorithm>

#include "controls/ControlUtil.h"
#include "controls/ListExUI.h"

namespace lumora {

kit::CControlUI* CScrollBarExUI::ListControl() const { return m_body ? m_body->GetListEx() : nullptr; }

void CScrollBarExUI::SendPageChanged(bool userPaged) {
  if (CListExUI* list = m_body ? m_body->GetListEx() : nullptr) list->SendPageChanged(userPaged);
}

void CScrollBarExUI::DoEvent(kit::TEventUI& event) {
  switch (event.Type) {
    case kit::UIEVENT_MOUSEENTER:
      // Enter and leave are reported with the list as the sender, not the bar.
      SendControlNotify(this, ListControl(), L"scrollenter");
      break;  // then the bar's own hover
    case kit::UIEVENT_MOUSELEAVE: SendControlNotify(this, ListControl(), L"scrollleave"); break;
    case kit::UIEVENT_BUTTONDOWN:
    case kit::UIEVENT_DBLCLICK:
      if (!IsEnabled()) break;
      m_repeat = 0;
      m_pendingOffset = 0;
      // The timer runs for any press, not just a thumb drag, and is killed only on button up.
      if (m_pManager) m_pManager->SetTimer(this, kRepeatTimer, 50);
      m_pressed = PartAt(event.ptMouse);
      m_dragging = m_pressed == kThumb;
      if (m_dragging) {
        m_dragStart = event.ptMouse;
        m_dragStartPos = m_nScrollPos;
      }
      Invalidate();
      return;
    case kit::UIEVENT_MOUSEMOVE:
      if (m_dragging) {
        const int track = m_rcButton2.top - m_rcButton1.bottom;
        const int thumb = m_rcThumb.bottom - m_rcThumb.top;
        if (track - thumb != 0)
          m_pendingOffset =
              static_cast<int>(static_cast<long long>(event.ptMouse.y - m_dragStart.y) * m_nRange / (track - thumb));
      } else {
        const Part hot = PartAt(event.ptMouse);
        if (hot != m_hot) {
          m_hot = hot;
          Invalidate();
        }
      }
      return;
    case kit::UIEVENT_TIMER:
      if (event.wParam != kRepeatTimer) return;
      ++m_repeat;
      if (m_dragging && m_body) {
        // The position moves only on timer ticks and is clamped to 0..m_nRange.
        const int pos = std::clamp(m_dragStartPos + m_pendingOffset, 0, m_nRange);
        m_body->SetScrollPos(SIZE{0, pos});
        const int p = m_body->PageHeight();
        if (p > 0) m_body->LayoutPages(pos / p);
        // userPaged is false for a drag and true for a release.
        SendPageChanged(false);
      }
      return;
    case kit::UIEVENT_BUTTONUP: {
      if (m_pManager) m_pManager->KillTimer(this, kRepeatTimer);
      m_dragging = false;
      m_pressed = kNone;
      Invalidate();
      if (!m_body) return;
      const POINT pt = event.ptMouse;
      const Part under = PartAt(pt);
      // Releases below or above the bar jump to the last or first page, checked before the parts
      // under the pointer.
      if (pt.y >= m_rcItem.bottom) {
        m_body->LastPage();
      } else if (pt.y < m_rcItem.top) {
        m_body->FirstPage();
      } else if (under == kButton1) {
        m_body->LineUp();
      } else if (under == kButton2) {
        m_body->LineDown();
      } else if (under == kTrackBefore) {
        m_body->PageUp();
      } else if (under == kTrackAfter) {
        m_body->PageDown();
      }
      // On the thumb, or beside the bar: nothing moves.
      SendPageChanged(true);
      return;
    }
    default: break;
  }
  CScrollBarUI::DoEvent(event);
}

}  // namespace lumora
