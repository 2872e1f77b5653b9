// CWebBrowserUI: a web page shown at the control's rectangle. The page lives
// in the host (WebKitGTK in the GTK host, a recorder in the headless host);
// its events reach the window through CWebBrowserEventHandler.
#pragma once
#include <memory>

#include "kit/controls/ControlUI.h"
#include "kit/native/Backend.h"

namespace kit {

class CWebBrowserEventHandler {
 public:
  virtual ~CWebBrowserEventHandler() = default;
  // The page at url finished loading.
  virtual void NavigateComplete2(const CDuiString& url) { (void)url; }
  // The page wants a new window for url; set cancel to keep it from opening one.
  virtual void NewWindow3(const CDuiString& url, bool& cancel) {
    (void)url;
    (void)cancel;
  }
  // Loading url failed with a status code; set cancel to keep the error page away.
  virtual void NavigateError(const CDuiString& url, int status, bool& cancel) {
    (void)url;
    (void)status;
    (void)cancel;
  }
};

class CWebBrowserUI : public CControlUI, public IWebViewEvents {
 public:
  CWebBrowserUI();
  ~CWebBrowserUI() override;
  LPCTSTR GetClass() const override { return L"WebBrowserUI"; }
  void* GetInterface(LPCTSTR name) override;

  void SetWebBrowserEventHandler(CWebBrowserEventHandler* handler) { m_pEventHandler = handler; }
  void Navigate2(LPCTSTR url);
  void NavigateHomePage();
  void LoadHtml(LPCTSTR html, LPCTSTR baseUrl = L"about:blank");
  // Outside content: set before the first page (see IWebViewEvents::IsUntrustedContent).
  void SetUntrusted(bool untrusted) { m_bUntrusted = untrusted; }
  bool IsUntrustedContent() const override { return m_bUntrusted; }
  CDuiString GetHomePage() const { return m_sHomePage; }
  void SetHomePage(LPCTSTR url) { m_sHomePage = url; }
  // The host's page object (null before the control joins a window).
  IWebView* GetWebView() const { return m_view.get(); }

  void DoInit() override;
  void SetPos(RECT rc, bool bNeedInvalidate = true) override;
  void SetVisible(bool visible = true) override;
  void SetInternVisible(bool visible = true) override;
  void SetAttribute(LPCTSTR name, LPCTSTR value) override;

  void OnLoadComplete(const std::wstring& url) override;
  void OnLoadFailed(const std::wstring& url, int code) override;
  bool OnNewWindow(const std::wstring& url) override;

 protected:
  bool EnsureView();

  std::unique_ptr<IWebView> m_view;
  CWebBrowserEventHandler* m_pEventHandler = nullptr;
  CDuiString m_sHomePage;
  bool m_bAutoNavigate = true;
  bool m_bUntrusted = false;
};

}  // namespace kit
