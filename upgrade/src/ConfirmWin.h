// The cancel confirmation over the main window: "BtnContinue" and "BtnClose"
// mean go on (11), "BtnCancel" gives the upgrade up (2).
#pragma once
#include "IWindow.h"

namespace upgrade {

class ConfirmWin : public IWindow {
 public:
  static constexpr UINT kContinue = 11;
  static constexpr UINT kGiveUp = 2;

  explicit ConfirmWin(HWND owner);
  UINT ShowConfirm();

 private:
  HWND owner_;
};

}  // namespace upgrade
