/*
 * Draws a frame in "hotbordercolor" while the pointer is over the edit box, tracking enter and
 * leave to know when.
 */
#include "controls/RichEditExUI.h"

#include <cwchar>

#include "kit/core/Attributes.h"
#include "kit/render/RenderEngine.h"

namespace lumora {

void* CRichEditExUI::GetInterface(kit::LPCTSTR name) {
  return wcscmp(name, L"RichEditEx") == 0 ? this : CRichEditUI::GetInterface(name);
}

void CRichEditExUI::DoEvent(kit::TEventUI& event) {
  switch (event.Type) {
    case kit::UIEVENT_MOUSEENTER:
      // The state changes only the frame, so a repaint is requested on each change.
      m_pointerOutside = false;
      Invalidate();
      break;
    case kit::UIEVENT_MOUSELEAVE:
      m_pointerOutside = true;
      Invalidate();
      break;
    default: break;
  }
  CRichEditUI::DoEvent(event);
}

void CRichEditExUI::SetAttribute(kit::LPCTSTR name, kit::LPCTSTR value) {
  if (wcscmp(name, L"hotbordercolor") == 0) m_hotBorderColor = kit::ParseColor(value);
  else CRichEditUI::SetAttribute(name, value);
}

void CRichEditExUI::PaintBorder(kit::HDC hDC) {
  // A colour of 0 or no border size falls back to the base border.
  if (!m_pointerOutside && m_hotBorderColor != 0 && m_nBorderSize > 0) {
    kit::CRenderEngine::DrawRoundRect(hDC, m_rcItem, m_nBorderSize, m_cxyBorderRound.cx, m_cxyBorderRound.cy,
                                      m_hotBorderColor);
    // Returning here keeps the base border from being painted over the hot frame.
    return;
  }
  CRichEditUI::PaintBorder(hDC);
}

}  // namespace lumora
