#include "controls/SliderExUI.h"

#include <cwchar>

void* CSliderExUI::GetInterface(kit::LPCTSTR name) {
  return wcscmp(name, L"SliderExUI") == 0 ? this : CSliderUI::GetInterface(name);
}
void CSliderExUI::DoEvent(kit::TEventUI& event) { CSliderUI::DoEvent(event); }
