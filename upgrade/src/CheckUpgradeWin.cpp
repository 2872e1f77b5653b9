/*
 * Drives the version-check window: its two buttons hand control to the onClose and onUpdate
 * callbacks, and two window messages switch it to the failed page with a reason or to a chosen
 * page with the offered version filled in.
 */
#include "CheckUpgradeWin.h"

#include "WindowMessages.h"
#include "framework/text/format.h"
#include "platform/i18n.h"

namespace upgrade {

CheckUpgradeWin::CheckUpgradeWin() : IWindow(L"", L"checkUpgrade.xml", L"CCheckUpgradeWin") {
  BindNotify(L"BtnClose", L"click", [this](kit::TNotifyUI&) {
    if (onClose) onClose();
  });
  BindNotify(L"BtnUpdate", L"click", [this](kit::TNotifyUI&) {
    // Hidden before onUpdate runs, so the check window is out of sight when the next window
    // starts.
    kit::ShowWindow(m_hWnd, SW_HIDE);
    if (onUpdate) onUpdate();
  });
}

UINT CheckUpgradeWin::ShowPage(int page, bool modal) {
  // Created only on first use; later calls reuse the same window.
  if (!IsCreated()) Create(nullptr, L"CCheckUpgradeWin", kOverlappedStyle, kOverlappedExStyle);
  CenterWindow();
  SelectPage(page);
  if (modal) return ShowModal();
  ShowWindow(true, true);
  return 0;
}

void CheckUpgradeWin::SelectPage(int page) {
  page_ = page;
  // page_ changes even when no "tabPage" control is found.
  if (auto* tab = static_cast<kit::CTabLayoutUI*>(m_PaintManager.FindControl(L"tabPage"))) tab->SelectItem(page);
}

LRESULT CheckUpgradeWin::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_CHECK_FAILED: {
      const std::wstring text = TakeText(lParam);
      if (kit::CControlUI* info = m_PaintManager.FindControl(L"infoLab")) {
        // The page switches only when "infoLab" exists, although TakeText is called either way.
        SelectPage(kFailed);
        info->SetText(text.c_str());
      }
      return 0;
    }
    case WM_CHECK_SUCCEEDED: {
      // Without a newVersion callback, or with an empty version, the label keeps its text.
      const std::wstring version = newVersion ? newVersion() : std::wstring();
      kit::CControlUI* label = m_PaintManager.FindControl(L"labVersion");
      if (label && !version.empty())
        label->SetText(System::Format(_(L"新版本 %s 已准备好，现在就升级吧。"), version).c_str());
      // wParam names the page to select.
      SelectPage(static_cast<int>(wParam));
      return 0;
    }
    default: return IWindow::HandleMessage(msg, wParam, lParam);
  }
}

}  // namespace upgrade
