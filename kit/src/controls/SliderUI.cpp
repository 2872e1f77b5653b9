/*
 * Turns the progress control into a slider: GetThumbRect maps the value to a thumb rectangle, and
 * ValueAt maps a pointer position back to a value. Both work over the travel that is left once the
 * thumb size is subtracted. Dragging updates the value silently, while release, wheel and arrow
 * keys send valuechanged. PaintStatusImage draws the thumb over the progress bar.
 */
#include "kit/controls/SliderUI.h"

#include <algorithm>
#include <cwchar>

#include "kit/core/Attributes.h"
#include "kit/controls/PaintManagerUI.h"
#include "kit/render/RenderEngine.h"

namespace kit {

CSliderUI::CSliderUI() { m_uTextStyle = DT_SINGLELINE | DT_CENTER; }

void* CSliderUI::GetInterface(LPCTSTR name) {
  return wcscmp(name, L"Slider") == 0 ? this : CProgressUI::GetInterface(name);
}

// The thumb's offset is the value's share of the range times the travel. For example, width 200,
// thumb 20, range 0..100 and value 50 give travel 180 and left = m_rcItem.left + 90. span is at
// least 1, so an empty range cannot divide by zero.
RECT CSliderUI::GetThumbRect() const {
  const int span = std::max(1, m_nMax - m_nMin);
  const double share = static_cast<double>(m_nValue - m_nMin) / span;
  if (m_bHorizontal) {
    const int travel = GetWidth() - m_szThumb.cx;
    const int left = m_rcItem.left + static_cast<int>(travel * share);
    const int top = (m_rcItem.top + m_rcItem.bottom - m_szThumb.cy) / 2;
    return RECT{left, top, left + m_szThumb.cx, top + m_szThumb.cy};
  }
  // Vertically the minimum sits at the bottom, so the offset is measured upward from
  // m_rcItem.bottom.
  const int travel = GetHeight() - m_szThumb.cy;
  const int top = m_rcItem.bottom - m_szThumb.cy - static_cast<int>(travel * share);
  const int left = (m_rcItem.left + m_rcItem.right - m_szThumb.cx) / 2;
  return RECT{left, top, left + m_szThumb.cx, top + m_szThumb.cy};
}

int CSliderUI::ValueAt(POINT pt) const {
  const int travel = m_bHorizontal ? GetWidth() - m_szThumb.cx : GetHeight() - m_szThumb.cy;
  if (travel <= 0) return m_nMin;
  // The offset is measured to the thumb's centre, so a click puts the centre under the pointer.
  // With left 0, width 200, thumb 20 and range 0..100, x = 100 gives offset 90, share 0.5 and
  // value 50.
  const int offset =
      m_bHorizontal ? pt.x - m_rcItem.left - m_szThumb.cx / 2 : m_rcItem.bottom - pt.y - m_szThumb.cy / 2;
  // Round to the nearest step of the range.
  const double share = std::clamp(static_cast<double>(offset) / travel, 0.0, 1.0);
  return m_nMin + static_cast<int>(share * (m_nMax - m_nMin) + 0.5);
}

// Notifies only when asked to and when attached to a manager, with the new value in WPARAM and the
// previous one in LPARAM.
void CSliderUI::ChangeValue(int value, bool notify) {
  const int old = m_nValue;
  SetValue(value);
  if (notify && m_pManager)
    m_pManager->SendNotify(this, L"valuechanged", static_cast<WPARAM>(m_nValue), static_cast<LPARAM>(old));
}

void CSliderUI::HandleEvent(TEventUI& event) {
  switch (event.Type) {
    case UIEVENT_BUTTONDOWN:
    case UIEVENT_DBLCLICK:
      // Pressing captures the pointer and moves the value silently; the notification waits for the
      // release.
      m_uButtonState |= UISTATE_CAPTURED | UISTATE_PUSHED;
      SetValue(ValueAt(event.ptMouse));
      return;
    case UIEVENT_MOUSEMOVE:
      if (m_uButtonState & UISTATE_CAPTURED) {
        const int old = m_nValue;
        SetValue(ValueAt(event.ptMouse));
        if (m_bSendMove && old != m_nValue && m_pManager)
          m_pManager->SendNotify(this, L"movevaluechanged", static_cast<WPARAM>(m_nValue), static_cast<LPARAM>(old));
      } else {
        // Without capture only hover is tracked: UISTATE_HOT flips, and the control repaints, only
        // when the pointer crosses the thumb's edge.
        const bool hot = PtInRect(GetThumbRect(), event.ptMouse);
        if (hot != ((m_uButtonState & UISTATE_HOT) != 0)) {
          m_uButtonState ^= UISTATE_HOT;
          Invalidate();
        }
      }
      return;
    case UIEVENT_BUTTONUP:
      if (m_uButtonState & UISTATE_CAPTURED) {
        m_uButtonState &= ~(UISTATE_CAPTURED | UISTATE_PUSHED);
        // LPARAM here is the value just before the release, which after a drag is the last dragged
        // value rather than the value at the press.
        ChangeValue(ValueAt(event.ptMouse), true);
      }
      return;
    case UIEVENT_SCROLLWHEEL:
      // SB_LINEUP raises the value by one step; any other wheel code lowers it.
      ChangeValue(m_nValue + (LOWORD(event.wParam) == SB_LINEUP ? m_nStep : -m_nStep), true);
      return;
    case UIEVENT_KEYDOWN:
      if (event.chKey == VK_LEFT || event.chKey == VK_DOWN) {
        ChangeValue(m_nValue - m_nStep, true);
        return;
      }
      if (event.chKey == VK_RIGHT || event.chKey == VK_UP) {
        ChangeValue(m_nValue + m_nStep, true);
        return;
      }
      break;
    case UIEVENT_MOUSELEAVE:
      m_uButtonState &= ~UISTATE_HOT;
      Invalidate();
      return;
    case UIEVENT_MOUSEENTER: return;
    default: break;
  }
  CProgressUI::HandleEvent(event);
}

void CSliderUI::SetAttribute(LPCTSTR name, LPCTSTR value) {
  const std::wstring n(name);
  if (n == L"step") SetChangeStep(ParseInt(value, 1));
  else if (n == L"thumbsize") SetThumbSize(ParseSize(value));
  else if (n == L"thumbimage") m_sThumbImage = value;
  else if (n == L"thumbhotimage") m_sThumbHotImage = value;
  else if (n == L"thumbpushedimage") m_sThumbPushedImage = value;
  else if (n == L"sendmove") m_bSendMove = ParseBool(value);
  else CProgressUI::SetAttribute(name, value);
}

void CSliderUI::PaintStatusImage(HDC hDC) {
  CProgressUI::PaintStatusImage(hDC);
  const RECT thumb = GetThumbRect();
  const CDuiString* image = &m_sThumbImage;
  // Captured beats hot. A state without its own image falls back to the normal thumb image, and
  // with no image at all the thumb is a filled rectangle.
  if ((m_uButtonState & UISTATE_CAPTURED) && !m_sThumbPushedImage.IsEmpty()) image = &m_sThumbPushedImage;
  else if ((m_uButtonState & UISTATE_HOT) && !m_sThumbHotImage.IsEmpty()) image = &m_sThumbHotImage;
  if (image->IsEmpty()) {
    CRenderEngine::DrawColor(hDC, thumb, 0xFF808080);
    return;
  }
  CDuiString dest;
  // dest is relative to the control's top-left corner, so a thumb at m_rcItem.left + 90 gets a
  // left edge of 90.
  dest.Format(L"dest='%d,%d,%d,%d'", thumb.left - m_rcItem.left, thumb.top - m_rcItem.top, thumb.right - m_rcItem.left,
              thumb.bottom - m_rcItem.top);
  DrawImage(hDC, *image, dest);
}

}  // namespace kit
