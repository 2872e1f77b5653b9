/*
 * Turns the button's pointer events into notifications sent from the button itself, passing each
 * event's wParam and lParam, then lets the base button handle every event as well.
 */
#include "controls/DragButtonUI.h"

#include <cwchar>

#include "controls/ControlUtil.h"

namespace lumora {

void* CDragButtonUI::GetInterface(kit::LPCTSTR name) {
  return wcscmp(name, L"DragButton") == 0 ? this : CButtonUI::GetInterface(name);
}

void CDragButtonUI::DoEvent(kit::TEventUI& event) {
  switch (event.Type) {
    case kit::UIEVENT_BUTTONDOWN:
      m_buttonUp = false;
      SendControlNotify(this, this, L"buttondown", event.wParam, event.lParam);
      break;
    case kit::UIEVENT_BUTTONUP:
      m_buttonUp = true;
      SendControlNotify(this, this, L"buttonup", event.wParam, event.lParam);
      break;
    case kit::UIEVENT_MOUSEMOVE:
      // m_buttonUp starts true, so moves are reported only between a press and its release.
      if (!m_buttonUp) SendControlNotify(this, this, L"mousemove", event.wParam, event.lParam);
      break;
    case kit::UIEVENT_CONTEXTMENU: SendControlNotify(this, this, L"contextmenu", event.wParam, event.lParam); break;
    default: break;
  }
  CButtonUI::DoEvent(event);
}

}  // namespace lumora
