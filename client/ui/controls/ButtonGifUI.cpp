#include "controls/ButtonGifUI.h"

#include <cwchar>

CButtonGifUI::~CButtonGifUI() = default;

void* CButtonGifUI::GetInterface(kit::LPCTSTR name) {
  return wcscmp(name, L"ButtonGif") == 0 ? this : CButtonUI::GetInterface(name);
}

void CButtonGifUI::SetGif(const kit::CDuiString& gif) { m_gif = gif; }
void CButtonGifUI::SetManager(kit::CPaintManagerUI* manager, kit::CControlUI* parent, bool init) {
  CButtonUI::SetManager(manager, parent, init);
}
void CButtonGifUI::SetVisible(bool visible) { CButtonUI::SetVisible(visible); }
void CButtonGifUI::SetInternVisible(bool visible) { CButtonUI::SetInternVisible(visible); }
void CButtonGifUI::DoEvent(kit::TEventUI&) {}
void CButtonGifUI::SetAttribute(kit::LPCTSTR name, kit::LPCTSTR value) {
  if (wcscmp(name, L"gif") == 0) SetGif(value);
  else CButtonUI::SetAttribute(name, value);
}
void CButtonGifUI::PaintStatusImage(kit::HDC hDC) { CButtonUI::PaintStatusImage(hDC); }
void CButtonGifUI::LoadFrames() {}
void CButtonGifUI::StopAnimation() {}
