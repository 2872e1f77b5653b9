/*
 * Turns a label into a clickable button: mouse and key events set or clear the hot, pushed and
 * captured bits in m_uButtonState, and those bits choose the text colour, the hot background
 * colour and the state picture drawn for the label. A press captures the button. A release inside
 * its rectangle, or Space or Enter, goes through Activate, which sends "click" through the paint
 * manager. The state-picture and colour attributes are handled here; every other attribute goes to
 * the label.
 */
#include "kit/controls/ButtonUI.h"

#include <cwchar>

#include "kit/core/Attributes.h"
#include "kit/controls/PaintManagerUI.h"
#include "kit/render/RenderEngine.h"

namespace kit {

// Button text starts as one line centred both ways; this runs before any layout attribute is
// applied.
CButtonUI::CButtonUI() { m_uTextStyle = DT_SINGLELINE | DT_VCENTER | DT_CENTER; }

void* CButtonUI::GetInterface(LPCTSTR name) {
  return wcscmp(name, L"Button") == 0 ? this : CLabelUI::GetInterface(name);
}

bool CButtonUI::Activate() {
  // The base class decides whether activation is allowed, and false stops the click. Without a
  // paint manager no notification is sent, but true is still returned.
  if (!CControlUI::Activate()) return false;
  if (m_pManager) m_pManager->SendNotify(this, L"click");
  return true;
}

void CButtonUI::SetEnabled(bool enabled) {
  CControlUI::SetEnabled(enabled);
  // Disabling clears every state bit, so a button disabled while hovered or pressed does not come
  // back hot or pushed when it is enabled again.
  if (!enabled) m_uButtonState = 0;
}

void CButtonUI::HandleEvent(TEventUI& event) {
  // Mouse events are the types strictly between the two markers. When the button ignores the
  // mouse, they go to the parent instead.
  const bool mouse = event.Type > UIEVENT__MOUSEBEGIN && event.Type < UIEVENT__MOUSEEND;
  if (!IsMouseEnabled() && mouse) {
    if (m_pParent) m_pParent->DoEvent(event);
    return;
  }
  switch (event.Type) {
    case UIEVENT_KEYDOWN:
      // Space and Enter click at once, with no pushed look; other keys go on to the label.
      if (event.chKey == VK_SPACE || event.chKey == VK_RETURN) {
        Activate();
        return;
      }
      break;
    case UIEVENT_BUTTONDOWN:
    case UIEVENT_DBLCLICK:
      // The event is consumed even when the press is outside the rectangle; only a press inside
      // starts a capture.
      if (PtInRect(m_rcItem, event.ptMouse)) {
        m_uButtonState |= UISTATE_PUSHED | UISTATE_CAPTURED;
        Invalidate();
      }
      return;
    case UIEVENT_MOUSEMOVE:
      // While captured, the pushed look follows the pointer: dragging out clears pushed but keeps
      // captured, and dragging back sets it again. It repaints only when the bits change.
      if (m_uButtonState & UISTATE_CAPTURED) {
        const bool inside = PtInRect(m_rcItem, event.ptMouse);
        const UINT old = m_uButtonState;
        if (inside) m_uButtonState |= UISTATE_PUSHED;
        else m_uButtonState &= ~UISTATE_PUSHED;
        if (old != m_uButtonState) Invalidate();
      }
      return;
    case UIEVENT_BUTTONUP:
      if (m_uButtonState & UISTATE_CAPTURED) {
        // Both bits are cleared before Activate, so a click handler sees the button unpressed. A
        // release outside after a capture just cancels the click.
        m_uButtonState &= ~(UISTATE_PUSHED | UISTATE_CAPTURED);
        Invalidate();
        if (PtInRect(m_rcItem, event.ptMouse)) Activate();
      }
      return;
    case UIEVENT_MOUSEENTER:
      m_uButtonState |= UISTATE_HOT;
      Invalidate();
      return;
    case UIEVENT_MOUSELEAVE:
      m_uButtonState &= ~UISTATE_HOT;
      Invalidate();
      return;
    case UIEVENT_CONTEXTMENU:
      // The menu notification carries the event's wParam and lParam unchanged.
      if (m_bMenuUsed && m_pManager) m_pManager->SendNotify(this, L"menu", event.wParam, event.lParam);
      return;
    default: break;
  }
  CLabelUI::HandleEvent(event);
}

void CButtonUI::SetAttribute(LPCTSTR name, LPCTSTR value) {
  const std::wstring n(name);
  if (n == L"normalimage") SetNormalImage(value);
  else if (n == L"hotimage") SetHotImage(value);
  else if (n == L"pushedimage") SetPushedImage(value);
  else if (n == L"focusedimage") SetFocusedImage(value);
  else if (n == L"disabledimage") SetDisabledImage(value);
  else if (n == L"hotforeimage") m_sHotForeImage = value;
  else if (n == L"pushedforeimage") m_sPushedForeImage = value;
  else if (n == L"hottextcolor") SetHotTextColor(ParseColor(value));
  else if (n == L"pushedtextcolor") SetPushedTextColor(ParseColor(value));
  else if (n == L"focusedtextcolor") m_dwFocusedTextColor = ParseColor(value);
  else if (n == L"hotbkcolor") m_dwHotBkColor = ParseColor(value);
  else CLabelUI::SetAttribute(name, value);
}

DWORD CButtonUI::CurrentTextColor() const {
  // Colour 0 means "not set", so the order is pushed, then hot, then focused. For example, a
  // button that is pushed and hot but has no pushed colour gets its hot colour. A disabled button
  // always uses the label's colour.
  if (IsEnabled()) {
    if ((m_uButtonState & UISTATE_PUSHED) && m_dwPushedTextColor) return m_dwPushedTextColor;
    if ((m_uButtonState & UISTATE_HOT) && m_dwHotTextColor) return m_dwHotTextColor;
    if (IsFocused() && m_dwFocusedTextColor) return m_dwFocusedTextColor;
  }
  return CLabelUI::CurrentTextColor();
}

void CButtonUI::PaintBkColor(HDC hDC) {
  if ((m_uButtonState & UISTATE_HOT) && m_dwHotBkColor) CRenderEngine::DrawColor(hDC, m_rcPaint, m_dwHotBkColor);
  else CLabelUI::PaintBkColor(hDC);
}

void CButtonUI::PaintStatusImage(HDC hDC) {
  // The most specific state that has a picture wins; the normal one is the fallback.
  const CDuiString* image = &m_sNormalImage;
  const CDuiString* fore = &m_sForeImage;
  // For example, a pushed button with only a hot picture draws the hot picture. The fore picture
  // falls back the same way, pushed then hot. Focus changes only the background picture. A
  // disabled button keeps the normal fore picture.
  if (!IsEnabled()) {
    if (!m_sDisabledImage.IsEmpty()) image = &m_sDisabledImage;
  } else if (m_uButtonState & UISTATE_PUSHED) {
    if (!m_sPushedImage.IsEmpty()) image = &m_sPushedImage;
    else if (!m_sHotImage.IsEmpty()) image = &m_sHotImage;
    if (!m_sPushedForeImage.IsEmpty()) fore = &m_sPushedForeImage;
    else if (!m_sHotForeImage.IsEmpty()) fore = &m_sHotForeImage;
  } else if (m_uButtonState & UISTATE_HOT) {
    if (!m_sHotImage.IsEmpty()) image = &m_sHotImage;
    if (!m_sHotForeImage.IsEmpty()) fore = &m_sHotForeImage;
  } else if (IsFocused() && !m_sFocusedImage.IsEmpty()) {
    image = &m_sFocusedImage;
  }
  // The fore picture is drawn over the state picture.
  if (!image->IsEmpty()) DrawImage(hDC, *image);
  if (!fore->IsEmpty()) DrawImage(hDC, *fore);
}

}  // namespace kit
