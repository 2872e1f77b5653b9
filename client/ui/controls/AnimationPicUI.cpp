#include "controls/AnimationPicUI.h"

#include <cwchar>

void* CAnimationPicUI::GetInterface(kit::LPCTSTR name) {
  return wcscmp(name, L"AnimationPic") == 0 ? this : COptionUI::GetInterface(name);
}

void CAnimationPicUI::StartGrow(const kit::CDuiString& file) {
  m_halfWidth = 0;
  m_halfHeight = 0;
  m_file = file;
}

void CAnimationPicUI::GrowStep() {}
void CAnimationPicUI::ShowStrips(bool) {}

void CAnimationPicUI::DoEvent(kit::TEventUI& event) { COptionUI::DoEvent(event); }
