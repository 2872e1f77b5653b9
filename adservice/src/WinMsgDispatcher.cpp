/*
 * Posts or sends one fixed message to one window. With no window, PostMsg reports 0 and SendMsg
 * returns 1.
 */
#include "adservice/WinMsgDispatcher.h"

#include "kit/native/Window.h"

namespace orinad {

int CWinMsgDispatcher::PostMsg(WPARAM wParam, LPARAM lParam) {
  if (!m_window) return 0;
  return kit::PostMessage(m_window, m_message, wParam, lParam) ? 1 : 0;
}

long CWinMsgDispatcher::SendMsg(WPARAM wParam, LPARAM lParam) {
  if (!m_window) return 1;
  return static_cast<long>(kit::SendMessage(m_window, m_message, wParam, lParam));
}

}  // namespace orinad
