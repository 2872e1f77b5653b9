// The version-check window: page 0 checking, page 1 check failed (reason in
// "infoLab"), page 2 update available. "BtnClose" ends the program,
// "BtnUpdate" goes on to the main window.
#pragma once
#include <functional>
#include <string>

#include "IWindow.h"

namespace upgrade {

class CheckUpgradeWin : public IWindow {
 public:
  enum Page { kChecking = 0, kFailed = 1, kAvailable = 2 };

  CheckUpgradeWin();
  // Creates the window if needed and centres it, selects `page`; modal runs
  // it and returns the result, otherwise it is shown and 0 returned.
  UINT ShowPage(int page, bool modal);
  int CurrentPage() const { return page_; }

  std::function<void()> onClose;             // the program's exit
  std::function<void()> onUpdate;            // start the main window
  std::function<std::wstring()> newVersion;  // the version on offer, once known

 protected:
  LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;

 private:
  void SelectPage(int page);
  int page_ = kChecking;
};

}  // namespace upgrade
