/*
 * Adds hover colours, borders and a menu behaviour to an option according to its "style"
 * attribute. DoEvent keeps m_hoverState for the menu and option styles, and the paint overrides
 * read it; child options only report hover.
 */
#include "controls/OptionExUI.h"

#include <cwchar>

#include "controls/ControlUtil.h"
#include "kit/core/Attributes.h"
#include "kit/native/Window.h"
#include "kit/render/RenderEngine.h"

namespace lumora {

void* COptionExUI::GetInterface(kit::LPCTSTR name) {
  return wcscmp(name, L"OptionEx") == 0 ? this : COptionUI::GetInterface(name);
}

void COptionExUI::DoEvent(kit::TEventUI& event) {
  const bool menuLike = m_style == L"menu" || m_style == L"option";
  const bool child = m_style == L"child";
  switch (event.Type) {
    case kit::UIEVENT_MOUSEENTER:
      if (menuLike) {
        // Hover state is inverted: 0 means hovered, 1 means not.
        m_hoverState = 0;
        Invalidate();
      } else if (child) {
        SendControlNotify(this, this, L"mouseenter");
      }
      break;
    case kit::UIEVENT_MOUSELEAVE:
      if (menuLike) {
        m_hoverState = 1;
        Invalidate();
      } else if (child) {
        SendControlNotify(this, this, L"mouseleave");
      }
      break;
    case kit::UIEVENT_BUTTONUP:
      if (m_style == L"menu" && m_pManager) {
        HWND hWnd = m_pManager->GetPaintWindow();
        POINT cursor{0, 0};
        kit::GetCursorPos(&cursor);
        // The release position comes from the current cursor, turned into window coordinates, not
        // from the event; a release on the item's edge does not fire itemClicked.
        kit::ScreenToClient(hWnd, &cursor);
        if (StrictlyInside(m_rcItem, cursor)) itemClicked();
        // The menu closes on this whether or not the item was hit.
        kit::PostMessage(hWnd, kMenuItemReleased, 0, 0);
      }
      break;
    default: break;
  }
  COptionUI::DoEvent(event);
}

void COptionExUI::SetAttribute(kit::LPCTSTR name, kit::LPCTSTR value) {
  const std::wstring n(name);
  if (n == L"hbkcolor") m_hbkColor = kit::ParseColor(value);
  else if (n == L"cbkcolor") m_cbkColor = kit::ParseColor(value);
  else if (n == L"hotbordercolor") m_hotBorderColor = kit::ParseColor(value);
  else if (n == L"selectedbordercolor") m_selectedBorderColor = kit::ParseColor(value);
  else if (n == L"style") m_style = value;
  else if (n == L"menuicon") SetMenuIcon(value);
  else COptionUI::SetAttribute(name, value);
}

void COptionExUI::PaintStatusImage(kit::HDC hDC) {
  if (m_style == L"menu") {
    // A colour of 0 draws nothing, so no hover fill is painted unless "hbkcolor" is set.
    if (m_hoverState == 0 && m_hbkColor != 0) kit::CRenderEngine::DrawColor(hDC, m_rcItem, m_hbkColor);
    if (!m_menuIcon.IsEmpty()) DrawImage(hDC, m_menuIcon);
  }
  COptionUI::PaintStatusImage(hDC);
}

void COptionExUI::PaintBorder(kit::HDC hDC) {
  if (m_nBorderSize > 0) {
    // Hover counts either from the menu and option styles' state or from the base's hot state.
    const bool hovered = m_hoverState == 0 || (m_uButtonState & kit::UISTATE_HOT);
    if (hovered && m_hotBorderColor != 0)
      kit::CRenderEngine::DrawRoundRect(hDC, m_rcItem, m_nBorderSize, m_cxyBorderRound.cx, m_cxyBorderRound.cy,
                                        m_hotBorderColor);
    // Drawn after the hot frame, so a selected and hovered option shows the selected colour; the
    // base border is painted over both.
    if (IsSelected() && m_selectedBorderColor != 0)
      kit::CRenderEngine::DrawRoundRect(hDC, m_rcItem, m_nBorderSize, m_cxyBorderRound.cx, m_cxyBorderRound.cy,
                                        m_selectedBorderColor);
  }
  COptionUI::PaintBorder(hDC);
}

}  // namespace lumora
