/*
 * A confirmation dialog that maps its three buttons to two results and is shown modally, centred,
 * creating its window only on first show.
 */
#include "ConfirmWin.h"

namespace upgrade {

ConfirmWin::ConfirmWin(HWND owner) : IWindow(L"", L"confirm.xml", L"CConfirmWinWin"), owner_(owner) {
  BindNotify(L"BtnClose", L"click", [this](kit::TNotifyUI&) { Close(kContinue); });
  BindNotify(L"BtnContinue", L"click", [this](kit::TNotifyUI&) { Close(kContinue); });
  BindNotify(L"BtnCancel", L"click", [this](kit::TNotifyUI&) { Close(kGiveUp); });
}

UINT ConfirmWin::ShowConfirm() {
  if (!IsCreated()) Create(owner_, L"CConfirmWinWin", kOverlappedStyle, kOverlappedExStyle);
  CenterWindow();
  return ShowModal();
}

}  // namespace upgrade
