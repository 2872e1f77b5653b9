/*
 * Shows a small modal tip with a title, a text and an optional button, and returns how it ended as
 * the ShowModal result: kOperated from "BtnOper", kClosed from "BtnClose", or kTimedOut from the
 * auto-close timer. ShowTip creates and places the window only while it is not yet created, then
 * records its position. Each later WM_MOVE is compared with that position, and the first real move
 * kills the timer. The timer does not close the tip itself; it posts WM_TIP_CLOSE, whose handler
 * clears tipOpen_ and closes.
 */
#include "SmalTipWin.h"

#include "WindowMessages.h"

namespace upgrade {

SmalTipWin::SmalTipWin(HWND owner) : IWindow(L"", L"smalTip.xml", L"CSmalTipWinWin"), owner_(owner) {
  BindNotify(L"BtnClose", L"click", [this](kit::TNotifyUI&) {
    tipOpen_ = false;
    Close(kClosed);
  });
  BindNotify(L"BtnOper", L"click", [this](kit::TNotifyUI&) { Close(kOperated); });
}

UINT SmalTipWin::ShowTip(const std::wstring& title, const std::wstring& content, const std::wstring& button,
                         bool atCorner, bool autoClose) {
  title_ = title;
  content_ = content;
  button_ = button;
  if (!IsCreated()) {
    Create(owner_, L"messageBox", kOverlappedStyle, kOverlappedExStyle);
    if (atCorner) {
      PlaceAtWorkAreaCorner(m_hWnd, -1, -1, 0, 0);
    } else {
      CenterWindow();
    }
  }
  RECT rc{};
  kit::GetWindowRect(m_hWnd, &rc);
  placed_ = POINT{rc.left, rc.top};
  if (kit::CControlUI* label = m_PaintManager.FindControl(L"labTitle")) label->SetText(title_.c_str());
  if (kit::CControlUI* label = m_PaintManager.FindControl(L"labContent")) label->SetText(content_.c_str());
  if (kit::CControlUI* oper = m_PaintManager.FindControl(L"BtnOper")) {
    oper->SetText(button_.c_str());
    // An empty button text hides the button, so the tip can then end only through "BtnClose" or
    // the timer.
    oper->SetVisible(!button_.empty());
  }
  if (autoClose) kit::SetTimer(m_hWnd, kAutoCloseTimer, kAutoCloseMs);
  return ShowModal();
}

LRESULT SmalTipWin::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_MOVE: {
      RECT rc{};
      kit::GetWindowRect(m_hWnd, &rc);
      if (rc.left != placed_.x || rc.top != placed_.y) kit::KillTimer(m_hWnd, kAutoCloseTimer);
      break;
    }
    case WM_TIMER:
      if (wParam == kAutoCloseTimer) {
        kit::KillTimer(m_hWnd, kAutoCloseTimer);
        PostMessage(WM_TIP_CLOSE);
        return 0;
      }
      break;
    case WM_TIP_CLOSE:
      tipOpen_ = false;
      Close(kTimedOut);
      return 0;
    default: break;
  }
  return IWindow::HandleMessage(msg, wParam, lParam);
}

}  // namespace upgrade
