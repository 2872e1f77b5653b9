// CWinMsgDispatcher: a (window, message) pair to notify an owner with.
#pragma once
#include "platform/wintypes.h"

namespace orinad {

class CWinMsgDispatcher {
 public:
  CWinMsgDispatcher() = default;
  CWinMsgDispatcher(HWND window, unsigned message) : m_window(window), m_message(message) {}

  void AttachMsgTarget(HWND window, unsigned message) {
    m_window = window;
    m_message = message;
  }
  HWND GetWindow() const { return m_window; }
  unsigned GetMessage() const { return m_message; }

  // Posts the message (any thread); 0 when no window is set or it is gone.
  int PostMsg(WPARAM wParam, LPARAM lParam);
  // Sends it and returns the answer; 1 when no window is set.
  long SendMsg(WPARAM wParam, LPARAM lParam);

 private:
  HWND m_window = nullptr;
  unsigned m_message = 0;
};

}  // namespace orinad
