#include "controls/TabLayoutExUI.h"

#include <cwchar>

void* CTabLayoutExUI::GetInterface(kit::LPCTSTR name) {
  return wcscmp(name, L"TabLayoutExUI") == 0 ? this : CTabLayoutUI::GetInterface(name);
}
bool CTabLayoutExUI::SelectItemAnimated(int index, int, bool) { return SelectItem(index); }
void CTabLayoutExUI::DoEvent(kit::TEventUI& event) { CTabLayoutUI::DoEvent(event); }
void CTabLayoutExUI::SetPos(RECT rc, bool bNeedInvalidate) { CTabLayoutUI::SetPos(rc, bNeedInvalidate); }
void CTabLayoutExUI::SlideStep() {}
