#include "controls/ScrollBarExUI.h"

#include "controls/ListExUI.h"

void CScrollBarExUI::DoEvent(kit::TEventUI& event) { CScrollBarUI::DoEvent(event); }
void CScrollBarExUI::SendPageChanged(bool) {}
kit::CControlUI* CScrollBarExUI::ListControl() const { return m_body ? m_body->GetListEx() : nullptr; }
