#include "tips/SmalTipWin.h"

namespace lumora {

SmalTipWin::SmalTipWin(const kit::CDuiString& className) : WindowImplBaseEx(kLayout, className) {}

void SmalTipWin::InitWindow() {
  BindNotify(L"BtnClose", L"click", [this](kit::TNotifyUI) { Close(kClosed); });
  BindNotify(L"BtnOper", L"click", [this](kit::TNotifyUI) { Close(kUpgrade); });
}

UINT SmalTipWin::ShowUpdateTip() {
  m_title = L"Lumora提示您";
  m_content = L"检测到新版本";
  m_button = L"立即升级";
  if (!kit::IsWindow(m_hWnd)) {
    // A topmost tool window of its own (no taskbar entry), placed before it shows.
    if (!Create(nullptr, m_title.GetData(), WS_POPUP | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_CAPTION | WS_SYSMENU,
                WS_EX_TOOLWINDOW | WS_EX_TOPMOST | 0x1 /* modal frame */, kit::CW_USEDEFAULT, kit::CW_USEDEFAULT,
                kit::CW_USEDEFAULT, kit::CW_USEDEFAULT))
      return kClosed;
    RECT rc{};
    kit::GetWindowRect(m_hWnd, &rc);
    const RECT work = kit::GetWorkArea();
    // The bottom-right corner one pixel inside the work area's.
    kit::SetWindowPos(m_hWnd, nullptr, work.right - 1 - (rc.right - rc.left), work.bottom - 1 - (rc.bottom - rc.top), 0,
                      0, kit::SWP_NOREDRAW | kit::SWP_NOZORDER | kit::SWP_NOSIZE);
  }
  if (kit::CControlUI* title = FindControl(L"labTitle")) title->SetText(m_title);
  if (kit::CControlUI* content = FindControl(L"labContent")) content->SetText(m_content);
  if (kit::CControlUI* button = FindControl(L"BtnOper")) {
    button->SetText(m_button);
    button->SetVisible(true);
  }
  return ShowModal();
}

UINT SmalTipWin::AskToUpgrade() {
  UINT result = kClosed;
  const bool ran = kit::RunOnUiThread([&result] {
    SmalTipWin tip;
    result = tip.ShowUpdateTip();
  });
  return ran ? result : kClosed;
}

}  // namespace lumora
