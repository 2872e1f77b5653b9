/*
 * Implements a modal update prompt. ShowUpdateTip fills the title, content and button texts,
 * creates the window on first use, puts it in the work area's bottom-right corner and runs it
 * modally. The close button gives kClosed and the operate button gives kUpgrade. When the package
 * is managed the button is hidden and the result is kClosed. AskToUpgrade shows a fresh tip
 * through RunOnUiThread and returns kClosed when it did not run.
 */
#include "tips/SmalTipWin.h"

#include "platform/debug.h"
#include "platform/encoding.h"
#include "platform/i18n.h"

namespace lumora {

SmalTipWin::SmalTipWin(const kit::CDuiString& className) : WindowImplBaseEx(kLayout, className) {}

void SmalTipWin::InitWindow() {
  BindNotify(L"BtnClose", L"click", [this](kit::TNotifyUI) { Close(kClosed); });
  BindNotify(L"BtnOper", L"click", [this](kit::TNotifyUI) { Close(kUpgrade); });
}

UINT SmalTipWin::ShowUpdateTip(bool packageManaged) {
  m_title = _(L"Lumora提示您");
  m_content = packageManaged ? _(L"新版本请用软件包管理器升级") : _(L"检测到新版本");
  m_button = packageManaged ? L"" : _(L"立即升级");
  platform::DebugOutput("Lumora:update tip: " + platform::WideToUtf8(m_content.GetData()));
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
    button->SetVisible(!packageManaged);
  }
  const UINT answer = ShowModal();
  // A managed package gives kClosed whatever closed the box.
  return packageManaged ? kClosed : answer;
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
