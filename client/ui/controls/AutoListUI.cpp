#include "controls/AutoListUI.h"

#include <cwchar>

void CAutoScrollBarUI::DoEvent(kit::TEventUI& event) { CScrollBarUI::DoEvent(event); }

CAutoListBodyUI::CAutoListBodyUI(CAutoListUI* owner) : CListBodyUI(owner), m_pAutoList(owner) {}
kit::CScrollBarUI* CAutoListBodyUI::CreateVerticalScrollBar() { return new CAutoScrollBarUI(m_pAutoList); }

CAutoListUI::CAutoListUI() : CListUI(new CAutoListBodyUI(this)) {}
void* CAutoListUI::GetInterface(kit::LPCTSTR name) {
  return wcscmp(name, L"AutoList") == 0 ? this : CListUI::GetInterface(name);
}
void CAutoListUI::DoEvent(kit::TEventUI& event) { CListUI::DoEvent(event); }
void CAutoListUI::SendScrollChanged() {}
