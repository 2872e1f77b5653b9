// The close button above the ad popup: a tiny top-most window that, when
// closed (its button or the window manager), tells the popup and goes.
#pragma once
#include "adservice/WinMsgDispatcher.h"
#include "adservice/ADSkinWindow.h"

namespace orinad {

class CCloseADButton : public CADSkinWindow {
 public:
  // Creates the (hidden) window; it notifies popup with message when closed.
  CCloseADButton(HWND popup, UINT message);
  ~CCloseADButton() override = default;

 protected:
  kit::CDuiString GetSkinFile() override { return L"CloseADButton.xml"; }
  LRESULT OnClose(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;

 private:
  CWinMsgDispatcher m_dispatcher;
};

}  // namespace orinad
