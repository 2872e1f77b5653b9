/*
 * Hosts a web view from the window backend inside a control, creating it lazily on the first
 * navigation or HTML load. The view's rectangle and visibility are kept in step with the control.
 * Attributes set the home page and auto-navigation, and load results from the view go to the event
 * handler when one is set.
 */
#include "kit/controls/WebBrowserUI.h"

#include <cwchar>

#include "kit/core/Attributes.h"
#include "kit/core/Log.h"
#include "kit/controls/PaintManagerUI.h"

namespace kit {

CWebBrowserUI::CWebBrowserUI() = default;
CWebBrowserUI::~CWebBrowserUI() = default;

void* CWebBrowserUI::GetInterface(LPCTSTR name) {
  return wcscmp(name, L"WebBrowser") == 0 ? this : CControlUI::GetInterface(name);
}

// Creation needs the manager's paint window, so nothing is created before the control is attached
// and callers get false. Once created, the view is given the current rectangle and visibility,
// which it missed until then.
bool CWebBrowserUI::EnsureView() {
  if (m_view) return true;
  if (!m_pManager || !m_pManager->GetPaintWindow()) return false;
  m_view = Backend().CreateWebView(m_pManager->GetPaintWindow(), this);
  if (!m_view) {
    KitLog("no web view available for '%s'", m_sName.ToUtf8().c_str());
    return false;
  }
  m_view->SetRect(m_rcItem);
  m_view->SetVisible(IsVisible());
  return true;
}

void CWebBrowserUI::DoInit() {
  // The page engine is heavy: it starts with the first page, not with the window.
  if (m_bAutoNavigate && !m_sHomePage.IsEmpty()) NavigateHomePage();
}

void CWebBrowserUI::Navigate2(LPCTSTR url) {
  // A null URL loads about:blank.
  if (EnsureView()) m_view->Navigate(url ? url : L"about:blank");
}

void CWebBrowserUI::NavigateHomePage() {
  if (!m_sHomePage.IsEmpty()) Navigate2(m_sHomePage);
}

void CWebBrowserUI::LoadHtml(LPCTSTR html, LPCTSTR baseUrl) {
  // A null HTML string loads empty content, and a null base URL becomes about:blank.
  if (EnsureView()) m_view->LoadHtml(html ? html : L"", baseUrl ? baseUrl : L"about:blank");
}

void CWebBrowserUI::SetPos(RECT rc, bool bNeedInvalidate) {
  CControlUI::SetPos(rc, bNeedInvalidate);
  if (m_view) m_view->SetRect(m_rcItem);
}

void CWebBrowserUI::SetVisible(bool visible) {
  CControlUI::SetVisible(visible);
  // Passes IsVisible() rather than the argument, so the view follows the control's resulting
  // visibility; SetInternVisible below does the same.
  if (m_view) m_view->SetVisible(IsVisible());
}

void CWebBrowserUI::SetInternVisible(bool visible) {
  CControlUI::SetInternVisible(visible);
  if (m_view) m_view->SetVisible(IsVisible());
}

void CWebBrowserUI::SetAttribute(LPCTSTR name, LPCTSTR value) {
  if (wcscmp(name, L"homepage") == 0) m_sHomePage = value;
  else if (wcscmp(name, L"autonavi") == 0) m_bAutoNavigate = ParseBool(value);
  else if (wcscmp(name, L"untrusted") == 0) m_bUntrusted = ParseBool(value);
  else if (wcscmp(name, L"clsid") == 0) { /* the page engine is the host's */ } else
    CControlUI::SetAttribute(name, value);
}

void CWebBrowserUI::OnLoadComplete(const std::wstring& url) {
  if (m_pEventHandler) m_pEventHandler->NavigateComplete2(CDuiString(url));
}

void CWebBrowserUI::OnLoadFailed(const std::wstring& url, int code) {
  bool cancel = false;
  if (m_pEventHandler) m_pEventHandler->NavigateError(CDuiString(url), code, cancel);
}

bool CWebBrowserUI::OnNewWindow(const std::wstring& url) {
  bool cancel = false;
  if (m_pEventHandler) m_pEventHandler->NewWindow3(CDuiString(url), cancel);
  // Returns the handler's cancel choice; with no handler, the new window is allowed.
  return cancel;
}

}  // namespace kit
