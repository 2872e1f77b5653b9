#include "controls/ButtonExUI.h"

#include <cwchar>

void* CButtonExUI::GetInterface(kit::LPCTSTR name) {
  return wcscmp(name, L"ButtonEx") == 0 ? this : CButtonUI::GetInterface(name);
}

void CButtonExUI::DoEvent(kit::TEventUI& event) { CButtonUI::DoEvent(event); }

void CButtonExUI::SetAttribute(kit::LPCTSTR name, kit::LPCTSTR value) {
  if (wcscmp(name, L"flag") == 0) m_flag = wcscmp(value, L"true") == 0;
  else CButtonUI::SetAttribute(name, value);
}
