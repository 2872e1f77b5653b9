// The hidden window of a CWinMsgTarget: a message-only kit window whose
// messages go through the server's window procedure.
#pragma once
#include "adservice/WinMsgServer.h"
#include "kit/native/Window.h"
#include "kit/native/WindowWnd.h"

namespace orinad {

class CWinMsgWindow : public kit::CWindowWnd {
 public:
  kit::LPCTSTR GetWindowClassName() const override { return kWinMsgClassName; }
  LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override {
    return CWinMsgServer::WindowProc(m_hWnd, msg, wParam, lParam);
  }
};

}  // namespace orinad
