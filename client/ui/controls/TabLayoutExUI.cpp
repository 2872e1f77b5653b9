/*
 * Slides the newly selected page into the tab layout. SelectItemAnimated places it one width to
 * the side and starts kSlideTimer, each tick moves it kSlideStep toward the inner rect, and SetPos
 * keeps it there during layout passes until it arrives.
 */
#include "controls/TabLayoutExUI.h"

#include <cwchar>

#include "controls/ControlUtil.h"

namespace lumora {

void* CTabLayoutExUI::GetInterface(kit::LPCTSTR name) {
  return wcscmp(name, L"TabLayoutExUI") == 0 ? this : CTabLayoutUI::GetInterface(name);
}

bool CTabLayoutExUI::SelectItemAnimated(int index, int direction, bool keepDirection) {
  if (index < 0 || index >= GetCount()) return false;
  if (index == m_iCurSel) return true;
  // Going back to a lower index always slides from the left unless the caller keeps the direction.
  if (index < m_iCurSel && !keepDirection) direction = 0;
  m_direction = direction;
  const int old = m_iCurSel;
  m_iCurSel = index;
  for (int i = 0; i < GetCount(); ++i) GetItemAt(i)->SetVisible(i == index);
  const RECT target = GetInnerRect();
  const int width = target.right - target.left;
  const int shift = direction == 1 ? width : -width;
  // With an inner width of 800, direction 1 starts the page at left + 800; any other value starts
  // it at left - 800.
  m_moving = RECT{target.left + shift, target.top, target.right + shift, target.bottom};
  m_sliding = true;
  GetItemAt(index)->SetPos(m_moving, false);
  Invalidate();
  if (m_pManager) {
    m_pManager->SetTimer(this, kSlideTimer, 2);
    // The notification carries the new index and the previous one.
    m_pManager->SendNotify(this, L"tabselect", static_cast<WPARAM>(index), static_cast<LPARAM>(old));
  }
  return true;
}

void CTabLayoutExUI::SlideStep() {
  kit::CControlUI* page = GetItemAt(m_iCurSel);
  const RECT target = GetInnerRect();
  const int step = m_direction == 1 ? -kSlideStep : kSlideStep;
  m_moving.left += step;
  m_moving.right += step;
  // From left + 800 at 100 px a tick, the page arrives on the eighth tick and snaps exactly to the
  // inner rect; with no page the slide ends at once.
  const bool arrived = m_direction == 1 ? m_moving.left <= target.left : m_moving.left >= target.left;
  if (arrived || !page) {
    m_moving = target;
    m_sliding = false;
    if (m_pManager) m_pManager->KillTimer(this, kSlideTimer);
  }
  if (page) page->SetPos(m_moving, false);
  Invalidate();
}

void CTabLayoutExUI::DoEvent(kit::TEventUI& event) {
  if (event.Type == kit::UIEVENT_TIMER && event.wParam == kSlideTimer) {
    SlideStep();
    return;
  }
  CTabLayoutUI::DoEvent(event);
}

void CTabLayoutExUI::SetPos(RECT rc, bool bNeedInvalidate) {
  CTabLayoutUI::SetPos(rc, bNeedInvalidate);
  // A layout pass during the slide keeps the page where the slide has it.
  if (m_sliding) {
    if (kit::CControlUI* page = GetItemAt(m_iCurSel)) page->SetPos(m_moving, false);
  }
}

}  // namespace lumora
