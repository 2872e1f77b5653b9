// SmalTipWin: the update tip in the bottom-right corner of the screen,
// "检测到新版本" with "立即升级". Returns 6 when the user takes the update, 7
// when the tip was closed.
#pragma once
#include "base/WindowImplBaseEx.h"

namespace lumora {

class SmalTipWin : public WindowImplBaseEx {
 public:
  static constexpr int kLayout = 217;
  static constexpr UINT kUpgrade = 6;
  static constexpr UINT kClosed = 7;

  explicit SmalTipWin(const kit::CDuiString& className = L"SmalTipWin");

  // Sets the texts, creates and places the window if needed and runs it modally (UI thread).
  // For a copy the system's package manager owns, the tip points there and
  // offers no upgrade button (the answer is then always 7).
  UINT ShowUpdateTip(bool packageManaged = false);
  // From any thread (the update check): builds and runs the tip on the UI
  // thread and waits for the answer; 7 when the UI thread no longer runs.
  static UINT AskToUpgrade();

  const kit::CDuiString& GetTitle() const { return m_title; }
  const kit::CDuiString& GetContent() const { return m_content; }
  const kit::CDuiString& GetButtonText() const { return m_button; }

  void InitWindow() override;

 private:
  kit::CDuiString m_title;
  kit::CDuiString m_content;
  kit::CDuiString m_button;
};

}  // namespace lumora
