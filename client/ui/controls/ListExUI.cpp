#include "controls/ListExUI.h"

#include <cwchar>

#include "controls/ScrollBarExUI.h"

CListBodyExUI::CListBodyExUI(CListExUI* owner) : CListBodyUI(owner), m_pListEx(owner) {}
void CListBodyExUI::LayoutPages(int) {}
void CListBodyExUI::PrevPage() {}
void CListBodyExUI::NextPage() {}
void CListBodyExUI::LastPage() {}
void CListBodyExUI::FirstPage() {}
int CListBodyExUI::PageHeight() const { return m_pListEx ? m_pListEx->GetHeight() : 0; }
void CListBodyExUI::SetPos(RECT rc, bool bNeedInvalidate) { CListBodyUI::SetPos(rc, bNeedInvalidate); }
kit::CScrollBarUI* CListBodyExUI::CreateVerticalScrollBar() { return new CScrollBarExUI(this); }

CListExUI::CListExUI() : CListUI(new CListBodyExUI(this)) {}
void* CListExUI::GetInterface(kit::LPCTSTR name) {
  return wcscmp(name, L"ListEx") == 0 ? this : CListUI::GetInterface(name);
}
int CListExUI::GetCurrentPage() const { return 0; }
void CListExUI::SendPageChanged(bool userPaged) { m_userPaged = userPaged; }
void CListExUI::DoEvent(kit::TEventUI& event) { CListUI::DoEvent(event); }

void* CListContainerElementExUI::GetInterface(kit::LPCTSTR name) {
  return wcscmp(name, L"ListContainerElementEx") == 0 ? this : CListContainerElementUI::GetInterface(name);
}
