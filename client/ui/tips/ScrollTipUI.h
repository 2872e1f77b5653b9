// CScrollTipUI: the tiny borderless tip beside the main window's scroll bar
// (the page number on picture 142) and over the hover buttons (pictures 195
// and 196). Its owner creates, places and shows it; StartHideCountdown keeps
// it up for two more seconds after the last call.
#pragma once
#include <atomic>

#include "base/WindowImplBaseEx.h"

namespace lumora {

class CScrollTipUI : public WindowImplBaseEx {
 public:
  static constexpr int kLayout = 143;
  static constexpr int kPageTipImage = 142;
  static constexpr int kSetWallpaperTipImage = 195;
  static constexpr int kFavouriteTipImage = 196;
  // Hides the tip (posted when the countdown runs out).
  static constexpr UINT kHideMessage = 0x7E8;
  static constexpr UINT kHideTimer = 2024;
  static constexpr UINT kHideStepMs = 200;
  static constexpr int kHideSteps = 10;

  explicit CScrollTipUI(int backgroundImage, const kit::CDuiString& className = L"ScrollTipUI");

  // Makes the native window, hidden, topmost and without a taskbar entry.
  HWND CreateTip(HWND owner);
  // Shows the tip with its top-left at (x, y) on the screen, without taking the focus.
  void ShowAt(int x, int y);
  // The text of the label (the page number).
  void SetTip(const kit::CDuiString& text);
  // Keeps the tip up for two more seconds.
  void StartHideCountdown();
  bool IsHideCountdownRunning() const { return m_hideRunning; }
  int GetBackgroundImage() const { return m_image; }

  void InitWindow() override;

 protected:
  void OnTimer(kit::UINT_PTR id) override;
  LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;

 private:
  int m_image;
  std::atomic<int> m_countdown{0};
  bool m_hideRunning = false;
};

}  // namespace lumora
