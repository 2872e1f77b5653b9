#include "controls/OptionExUI.h"

#include <cwchar>

void* COptionExUI::GetInterface(kit::LPCTSTR name) {
  return wcscmp(name, L"OptionEx") == 0 ? this : COptionUI::GetInterface(name);
}
void COptionExUI::DoEvent(kit::TEventUI& event) { COptionUI::DoEvent(event); }
void COptionExUI::SetAttribute(kit::LPCTSTR name, kit::LPCTSTR value) { COptionUI::SetAttribute(name, value); }
void COptionExUI::PaintStatusImage(kit::HDC hDC) { COptionUI::PaintStatusImage(hDC); }
void COptionExUI::PaintBorder(kit::HDC hDC) { COptionUI::PaintBorder(hDC); }
