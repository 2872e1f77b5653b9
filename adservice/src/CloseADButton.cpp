#include "adservice/CloseADButton.h"

namespace orinad {

CCloseADButton::CCloseADButton(HWND popup, UINT message) : m_dispatcher(popup, message) {
  Create(nullptr, L"", WS_POPUP, WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_STATICEDGE, 0, 0, 61, 20);
}

LRESULT CCloseADButton::OnClose(UINT, WPARAM, LPARAM, BOOL& bHandled) {
  m_dispatcher.PostMsg(0, 0);  // the popup closes itself on this
  bHandled = FALSE;            // and this window goes the usual way
  return 0;
}

}  // namespace orinad
