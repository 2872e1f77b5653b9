// The corner tip: a title, a text and an optional button ("BtnOper"); with
// auto close it goes away after 5 s unless the user moves it.
#pragma once
#include <string>

#include "IWindow.h"

namespace upgrade {

class SmalTipWin : public IWindow {
 public:
  static constexpr UINT_PTR kAutoCloseTimer = 10;
  static constexpr UINT kAutoCloseMs = 5000;
  static constexpr UINT kClosed = 7;    // "BtnClose"
  static constexpr UINT kOperated = 6;  // "BtnOper"
  static constexpr UINT kTimedOut = 1;  // message 2031

  explicit SmalTipWin(HWND owner);
  void SetOwner(HWND owner) { owner_ = owner; }
  UINT ShowTip(const std::wstring& title, const std::wstring& content, const std::wstring& button, bool atCorner,
               bool autoClose);
  // True from construction until the tip is closed by "BtnClose" or 2031.
  bool IsTipOpen() const { return tipOpen_; }

 protected:
  LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;

 private:
  HWND owner_;
  std::wstring title_, content_, button_;
  bool tipOpen_ = true;
  POINT placed_{0, 0};  // where the tip was put; a move elsewhere is the user's
};

}  // namespace upgrade
