/*
 * Hides the strip once the pointer leaves it and is not inside its picture cell. Bare spacers are
 * made to ignore the pointer as they are added, so moving over them does not count as leaving the
 * strip.
 */
#include "controls/HorizontalLayoutExUI.h"

#include <cwchar>

#include "controls/ControlUtil.h"

namespace lumora {

void* CHorizontalLayoutExUI::GetInterface(kit::LPCTSTR name) {
  return wcscmp(name, L"HorizontalLayoutEx") == 0 ? this : CHorizontalLayoutUI::GetInterface(name);
}

void CHorizontalLayoutExUI::DoEvent(kit::TEventUI& event) {
  if (event.Type == kit::UIEVENT_MOUSELEAVE) {
    kit::CControlUI* cell = FindCellContainer(this);
    // A pointer on the cell's edge counts as outside, and with no cell found every leave hides the
    // strip; the base layout never sees this event.
    if (!cell || !StrictlyInside(cell->GetPos(), event.ptMouse)) SetVisible(false);
    return;
  }
  CHorizontalLayoutUI::DoEvent(event);
}

namespace {
void QuietSpacer(kit::CControlUI* control) {
  // Only the exact class "ControlUI" matches; derived controls keep their pointer handling.
  if (control && wcscmp(control->GetClass(), L"ControlUI") == 0) control->SetMouseEnabled(false);
}
}  // namespace

bool CHorizontalLayoutExUI::Add(kit::CControlUI* control) {
  QuietSpacer(control);
  return CHorizontalLayoutUI::Add(control);
}

bool CHorizontalLayoutExUI::AddAt(kit::CControlUI* control, int index) {
  QuietSpacer(control);
  return CHorizontalLayoutUI::AddAt(control, index);
}

kit::CControlUI* FindCellContainer(kit::CControlUI* control) {
  // The walk starts at the parent, so the control itself never matches.
  for (kit::CControlUI* p = control ? control->GetParent() : nullptr; p; p = p->GetParent())
    if (wcscmp(p->GetClass(), L"ContainerUI") == 0) return p;
  return nullptr;
}

}  // namespace lumora
