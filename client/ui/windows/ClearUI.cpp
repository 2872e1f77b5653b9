/*
 * Shows a prompt with the given question and clears the picture cache on request. The clear button
 * switches the tab to its second page, disables itself and asks the config module to clear. When
 * the config's cache-state signal reports kReqCleanupClearCache, the closing with kCleared is
 * posted through m_life. Close and cancel end with kDeclined.
 */
#include "windows/ClearUI.h"

#include "core/ConfigModule.h"
#include "core/CoreModule.h"
#include "core/Records.h"
#include "platform/i18n.h"

namespace lumora {

namespace {
CCoreModule* Core() { return CCoreModule::Instance().get(); }
}  // namespace

CClearUI::CClearUI(const std::wstring& question) : WindowImplBaseEx(kLayoutId, kClassName), m_question(question) {
  SetControlTags(WindowTags::kClearPrompt);
  SwallowCaptionMaximise(true);
  if (Core()) {
    // Reacts only to the clear code this window sends; the close is posted through m_life's
    // poster.
    m_cacheConnection = Core()->GetConfig()->ConnectCacheState([this, poster = m_life.GetPoster()](int code, int) {
      if (code == kReqCleanupClearCache) poster.Post([this] { Close(kCleared); });
    });
  }
}

CClearUI::~CClearUI() {
  m_life.End();
  m_cacheConnection.disconnect();
}

HWND CClearUI::ShowPrompt(HWND parent) {
  HWND hWnd = Create(parent, _(L"清理缓存"), WS_VISIBLE | WS_OVERLAPPEDWINDOW, WS_EX_STATICEDGE, 0, 0, 600, 320);
  if (!hWnd) {
    // The caller keeps no pointer to this object, so a failed creation frees it here.
    delete this;
    return nullptr;
  }
  // From here on, the window's end deletes the object.
  SetDeleteOnFinalMessage(true);
  CenterWindow();
  SetIcon(107);
  kit::SetForegroundWindow(hWnd);
  return hWnd;
}

void CClearUI::InitWindow() {
  if (kit::CControlUI* tip = FindControl(L"tip")) tip->SetText(m_question.c_str());
  BindNotify(L"closebtn", L"click", [this](kit::TNotifyUI) { Close(kDeclined); });
  BindNotify(L"cancelbtn", L"click", [this](kit::TNotifyUI) { Close(kDeclined); });
  BindNotify(L"clearbtn", L"click", [this](kit::TNotifyUI) {
    if (auto* tab = FindControlAs<kit::CTabLayoutUI>(L"tab")) tab->SelectItem(1);
    // Disabled so that a second click cannot send another clear request.
    if (kit::CControlUI* button = FindControl(L"clearbtn")) button->SetEnabled(false);
    if (Core()) Core()->GetConfig()->ClearCache(kReqCleanupClearCache);
  });
}

}  // namespace lumora
