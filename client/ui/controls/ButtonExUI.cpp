/*
 * Hover-strip button that notifies on mouse enter and leave. With the flag set, leaving the cell
 * hides the cell's strip controls. Each leave is also forwarded to a HorizontalLayoutEx parent.
 */
#include "controls/ButtonExUI.h"

#include <cwchar>

#include "controls/ControlUtil.h"
#include "controls/HorizontalLayoutExUI.h"
#include "kit/controls/ContainerUI.h"

namespace lumora {

void* CButtonExUI::GetInterface(kit::LPCTSTR name) {
  return wcscmp(name, L"ButtonEx") == 0 ? this : CButtonUI::GetInterface(name);
}

void CButtonExUI::DoEvent(kit::TEventUI& event) {
  if (event.Type == kit::UIEVENT_MOUSEENTER) {
    SendControlNotify(this, this, L"mouseenter");
  } else if (event.Type == kit::UIEVENT_MOUSELEAVE) {
    SendControlNotify(this, this, L"mouseleave");
    // The cell is looked up only when the flag is set.
    kit::CControlUI* cell = m_flag ? FindCellContainer(this) : nullptr;
    // Nothing is hidden while the pointer is still within the cell's rectangle.
    if (cell && !StrictlyInside(cell->GetPos(), event.ptMouse)) {
      auto* container = static_cast<kit::CContainerUI*>(cell->GetInterface(L"Container"));
      for (int i = 0; container && i < container->GetCount(); ++i) {
        kit::CControlUI* child = container->GetItemAt(i);
        // Hides only direct children of these two classes, this button included; other children of
        // the cell stay visible.
        if (wcscmp(child->GetClass(), L"ButtonEx") == 0 || wcscmp(child->GetClass(), L"HorizontalLayoutEx") == 0)
          child->SetVisible(false);
      }
    }
  }
  CButtonUI::DoEvent(event);
  // Leaving the cell through a button of the hover strip: the strip decides.
  if (event.Type == kit::UIEVENT_MOUSELEAVE && m_pParent && wcscmp(m_pParent->GetClass(), L"HorizontalLayoutEx") == 0)
    m_pParent->DoEvent(event);
}

void CButtonExUI::SetAttribute(kit::LPCTSTR name, kit::LPCTSTR value) {
  // Any value other than exactly "true" clears the flag.
  if (wcscmp(name, L"flag") == 0) m_flag = wcscmp(value, L"true") == 0;
  else CButtonUI::SetAttribute(name, value);
}

}  // namespace lumora
