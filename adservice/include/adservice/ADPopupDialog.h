// The ad popup: a borderless, always-on-top window at the bottom right of the
// work area showing one ad page, with a small close-button window just above
// its top right corner. It tells its owner when the page is visible (owner's
// message, wParam 0) and when it closes (wParam 1); links the ad opens go to
// the user's browser. At most one popup exists per process.
#pragma once
#include "adservice/ADSkinWindow.h"
#include "adservice/CloseADButton.h"
#include "adservice/WinMsgDispatcher.h"
#include "kit/controls/WebBrowserUI.h"

namespace orinad {

// The web page control of the popup layout (tag "WebBrowserEx").
class CWebBrowserUIEx : public kit::CWebBrowserUI {
 public:
  CWebBrowserUIEx() { SetUntrusted(true); }  // ad pages are outside content
  kit::LPCTSTR GetClass() const override { return L"WebBrowserUIEx"; }
};

constexpr UINT kMsgCloseButtonClosed = WM_USER + 1;  // close button -> popup
constexpr int kCloseButtonWidth = 61;
constexpr int kCloseButtonHeight = 20;

class CADPopupDialog : public CADSkinWindow, public kit::CWebBrowserEventHandler {
 public:
  // Shows url: makes the popup when there is none (notifying owner with
  // message), else loads url into the one there is (its owner stays).
  static void PopupAD(const wchar_t* url, HWND owner, UINT message);
  // The popup of this process, or null.
  static CADPopupDialog* Current() { return s_popup; }
  // Removes the popup when it belongs to owner, without notifying anyone (the owner is going away).
  static void ClosePopupOf(HWND owner);
  // Where the popup (W x H) and its close button go on a work area.
  static RECT PopupRect(const RECT& workArea, SIZE size);
  static RECT CloseButtonRect(const RECT& workArea, SIZE size);

  void NavigateAdUrl(const wchar_t* url);
  CWebBrowserUIEx* Browser() const { return m_pBrowser; }
  CCloseADButton* CloseButton() const { return m_pCloseButton; }

  kit::CControlUI* CreateControl(kit::LPCTSTR pstrClass) override;
  LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;

  void NavigateComplete2(const kit::CDuiString& url) override;
  void NewWindow3(const kit::CDuiString& url, bool& cancel) override;
  void NavigateError(const kit::CDuiString& url, int status, bool& cancel) override;

 protected:
  kit::CDuiString GetSkinFile() override { return L"ADPopupDialog.xml"; }
  LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
  LRESULT OnClose(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
  void OnFinalMessage(HWND hWnd) override;

 private:
  CADPopupDialog() = default;
  ~CADPopupDialog() override;
  bool CreatePopup(HWND owner, UINT message);
  void Place();

  static CADPopupDialog* s_popup;
  CWebBrowserUIEx* m_pBrowser = nullptr;  // owned by the control tree
  CCloseADButton* m_pCloseButton = nullptr;
  CWinMsgDispatcher m_dispatcher;
  bool m_closing = false;
};

}  // namespace orinad
