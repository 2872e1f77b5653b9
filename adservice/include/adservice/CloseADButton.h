// The close button above the ad popup: a tiny top-most window that, when
// closed (its button or the window manager), tells the popup and goes.
#pragma once
#include "adservice/WinMsgDispatcher.h"
#include "kit/host/WindowImplBase.h"

namespace orinad {

class CCloseADButton : public kit::WindowImplBase {
 public:
  // Creates the (hidden) window; it notifies popup with message when closed.
  CCloseADButton(HWND popup, UINT message);
  ~CCloseADButton() override = default;

  kit::LPCTSTR GetWindowClassName() const override { return L"OrinADPopupWindowClass"; }

 protected:
  kit::CDuiString GetSkinFolder() override { return L"Skin"; }
  kit::CDuiString GetSkinFile() override { return L"CloseADButton.xml"; }
  kit::UILIB_RESOURCETYPE GetResourceType() const override { return kit::UILIB_ZIP; }
  kit::CDuiString GetZIPFileName() const override { return L"OrinAD.zip"; }
  LRESULT OnClose(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;

 private:
  CWinMsgDispatcher m_dispatcher;
};

}  // namespace orinad
