#include "controls/SliderExUI.h"

#include <cwchar>

#include "controls/ControlUtil.h"

namespace lumora {

void* CSliderExUI::GetInterface(kit::LPCTSTR name) {
  return wcscmp(name, L"SliderExUI") == 0 ? this : CSliderUI::GetInterface(name);
}

void CSliderExUI::DoEvent(kit::TEventUI& event) {
  CSliderUI::DoEvent(event);
  if (event.Type == kit::UIEVENT_MOUSEMOVE && IsThumbCaptured()) SendControlNotify(this, this, L"valuechanging");
}

}  // namespace lumora
