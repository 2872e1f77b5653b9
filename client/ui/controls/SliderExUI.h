// CSliderExUI: a slider that also reports "valuechanging" while its thumb is dragged.
#pragma once
#include "kit/controls/SliderUI.h"

namespace lumora {

class CSliderExUI : public kit::CSliderUI {
 public:
  kit::LPCTSTR GetClass() const override { return L"SliderExUI"; }
  void* GetInterface(kit::LPCTSTR name) override;
  void DoEvent(kit::TEventUI& event) override;
};

}  // namespace lumora
