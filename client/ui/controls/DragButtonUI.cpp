#include "controls/DragButtonUI.h"

#include <cwchar>

void* CDragButtonUI::GetInterface(kit::LPCTSTR name) {
  return wcscmp(name, L"DragButton") == 0 ? this : CButtonUI::GetInterface(name);
}

void CDragButtonUI::DoEvent(kit::TEventUI& event) { CButtonUI::DoEvent(event); }
