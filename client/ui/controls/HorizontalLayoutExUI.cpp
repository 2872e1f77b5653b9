#include "controls/HorizontalLayoutExUI.h"

#include <cwchar>

#include "controls/ControlUtil.h"

void* CHorizontalLayoutExUI::GetInterface(kit::LPCTSTR name) {
  return wcscmp(name, L"HorizontalLayoutEx") == 0 ? this : CHorizontalLayoutUI::GetInterface(name);
}

void CHorizontalLayoutExUI::DoEvent(kit::TEventUI& event) {
  if (event.Type == kit::UIEVENT_MOUSELEAVE) {
    kit::CControlUI* cell = FindCellContainer(this);
    if (!cell || !StrictlyInside(cell->GetPos(), event.ptMouse)) SetVisible(false);
    return;
  }
  CHorizontalLayoutUI::DoEvent(event);
}

kit::CControlUI* FindCellContainer(kit::CControlUI* control) {
  for (kit::CControlUI* p = control ? control->GetParent() : nullptr; p; p = p->GetParent())
    if (wcscmp(p->GetClass(), L"ContainerUI") == 0) return p;
  return nullptr;
}
