// The program's message box: title "labTitle", text "labContent", icon page
// of "tabIcons"; "BtnOK"/"BtnClose" answer 1, "BtnCancel" 2. It casts a soft
// shadow.
#pragma once
#include <string>

#include "IWindow.h"
#include "ShadowUI.h"

namespace upgrade {

class MsgBox : public IWindow {
 public:
  static constexpr DWORD kStyle = 0x96C80000;  // visible popup with a dialog frame
  static constexpr DWORD kExStyle = 0x89;      // topmost tool window, modal frame

  MsgBox();
  UINT ShowMessage(const std::wstring& title, const std::wstring& content, int iconPage = 0);
  CShadowUI& Shadow() { return shadow_; }

 protected:
  LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
  LRESULT OnCreate(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;

 private:
  int iconPage_ = 0;
  CShadowUI shadow_;
};

}  // namespace upgrade
