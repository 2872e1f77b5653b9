// CHorizontalLayoutExUI: the hover strip over a picture cell. It hides itself
// when the pointer leaves the cell's container.
#pragma once
#include "kit/controls/Layouts.h"

namespace lumora {

class CHorizontalLayoutExUI : public kit::CHorizontalLayoutUI {
 public:
  kit::LPCTSTR GetClass() const override { return L"HorizontalLayoutEx"; }
  void* GetInterface(kit::LPCTSTR name) override;
  void DoEvent(kit::TEventUI& event) override;
  // Plain spacers in the strip take no pointer: over them the pointer is on the strip.
  bool Add(kit::CControlUI* control) override;
  bool AddAt(kit::CControlUI* control, int index) override;
};

// The nearest parent whose class name is "ContainerUI" (the picture cell), or null.
kit::CControlUI* FindCellContainer(kit::CControlUI* control);

}  // namespace lumora
