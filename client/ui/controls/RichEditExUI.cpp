#include "controls/RichEditExUI.h"

#include <cwchar>

void* CRichEditExUI::GetInterface(kit::LPCTSTR name) {
  return wcscmp(name, L"RichEditEx") == 0 ? this : CRichEditUI::GetInterface(name);
}
void CRichEditExUI::DoEvent(kit::TEventUI& event) { CRichEditUI::DoEvent(event); }
void CRichEditExUI::SetAttribute(kit::LPCTSTR name, kit::LPCTSTR value) { CRichEditUI::SetAttribute(name, value); }
void CRichEditExUI::PaintBorder(kit::HDC hDC) { CRichEditUI::PaintBorder(hDC); }
