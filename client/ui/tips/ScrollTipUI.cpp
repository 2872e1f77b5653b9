/*
 * Implements a small tip window that loads its background image into the "container" control, sets
 * its label text and shows itself at a screen point without taking the focus. StartHideCountdown
 * resets the count to ten 200 ms steps and starts the window timer only when none is running.
 * OnTimer counts down and at zero kills the timer and posts kHideMessage. That handler hides the
 * window and clears the running flag, so the next call starts a new timer.
 */
#include "tips/ScrollTipUI.h"

namespace lumora {

CScrollTipUI::CScrollTipUI(int backgroundImage, const kit::CDuiString& className)
    : WindowImplBaseEx(kLayout, className), m_image(backgroundImage) {}

HWND CScrollTipUI::CreateTip(HWND owner) {
  // Hidden at first: the owner places it and shows it without activating it.
  return Create(owner, L"Lumora", WS_OVERLAPPEDWINDOW, WS_EX_STATICEDGE | WS_EX_TOPMOST | WS_EX_TOOLWINDOW, 0, 0, 0, 0);
}

void CScrollTipUI::InitWindow() {
  if (kit::CControlUI* container = FindControl(L"container")) {
    kit::CDuiString image;
    image.Format(L"res='%d' restype='png'", m_image);
    container->SetBkImage(image);
  }
}

void CScrollTipUI::SetTip(const kit::CDuiString& text) {
  if (kit::CControlUI* tip = FindControl(L"tip")) tip->SetText(text);
}

void CScrollTipUI::ShowAt(int x, int y) {
  kit::SetWindowPos(m_hWnd, nullptr, x, y, 0, 0,
                    kit::SWP_SHOWWINDOW | kit::SWP_NOACTIVATE | kit::SWP_NOZORDER | kit::SWP_NOSIZE);
}

void CScrollTipUI::StartHideCountdown() {
  // The reset comes before the running check, so a call during a countdown restarts the full 10 x
  // 200 ms = 2 s.
  m_countdown = kHideSteps;
  if (m_hideRunning || !kit::IsWindow(m_hWnd)) return;
  // A window timer counts down on the UI thread; a refresh only lengthens the display.
  if (!kit::SetTimer(m_hWnd, kHideTimer, kHideStepMs)) return;
  m_hideRunning = true;
}

void CScrollTipUI::OnTimer(kit::UINT_PTR id) {
  if (id != kHideTimer) return;
  if (--m_countdown > 0) return;
  kit::KillTimer(m_hWnd, kHideTimer);
  PostMessage(kHideMessage);
}

LRESULT CScrollTipUI::HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
  if (uMsg == kHideMessage) {
    bHandled = TRUE;
    kit::ShowWindow(m_hWnd, SW_HIDE);
    m_hideRunning = false;
    return 0;
  }
  return WindowImplBaseEx::HandleCustomMessage(uMsg, wParam, lParam, bHandled);
}

}  // namespace lumora
