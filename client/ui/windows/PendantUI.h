// CPendantUI: the desktop pendant (layout 172, class "PendantUI"): a 40x90
// picture that hangs 20 px above the top edge of the screen, keeps above the
// other windows and never takes the focus. A click, or a pull all the way
// down, changes the wallpaper through the quick change; it slides sideways
// along the top edge; its right button opens the pendant menu.
#pragma once
#include <boost/signals2.hpp>
#include <vector>

#include "core/ChangeHost.h"
#include "core/QuickChange.h"
#include "base/WindowImplBaseEx.h"
#include "base/DownloadRequests.h"
#include "base/WindowLife.h"

namespace lumora {

class CPendantUI : public WindowImplBaseEx {
 public:
  static constexpr const wchar_t* kClassName = L"PendantUI";
  static constexpr int kLayoutId = 172;
  static constexpr kit::UINT_PTR kDropTimer = 1500;
  static constexpr kit::UINT_PTR kRiseTimer = 1455;
  // Reads back where the window manager put the window after it was shown.
  static constexpr kit::UINT_PTR kPlacementTimer = 1456;
  // Waits for the class list before the quick-change reserve is topped up.
  static constexpr kit::UINT_PTR kReserveTimer = 1457;
  static constexpr int kReserveRetryMs = 1000;
  static constexpr int kAnimationMs = 50;
  static constexpr int kStep = 5;
  static constexpr int kHangAbove = 20;     // px of the pendant above the screen
  static constexpr int kRightOffset = 200;  // left edge = screen width - 200
  static constexpr int kPullDistance = 20;  // a pull this long changes the wallpaper
  static constexpr int kDragSlop = 3;       // a press that moved more is a drag, not a click
  static constexpr int kDisplayMargin = 60;

  CPendantUI();
  ~CPendantUI() override;

  // Creates, places and shows the pendant, then tops up the quick-change reserve.
  HWND CreatePendant();

  // One immediate change (the click, the pull and the menu command).
  void ChangeNow();
  // The pendant's picture for the next change (173, 174, 175, 207 in turn).
  void ShowNextPicture();
  // The menu's "hide": the pendant goes and the notification-area icon comes.
  void HideToTray();
  // Opens the pendant menu at the pointer.
  void OpenMenu();

  // Highest and lowest top the pendant takes (the hanging and the pulled position).
  int HangingTop() const { return m_hangingTop; }
  int PulledTop() const { return m_hangingTop + kHangAbove; }
  static int PictureCounter();
  static std::wstring PictureImage(int counter);
  CQuickChange& QuickChange() { return m_quick; }

  kit::CPaintManagerUI& PaintManager() { return m_PaintManager; }

 protected:
  void InitWindow() override;
  void OnTimer(kit::UINT_PTR id) override;
  LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;
  LRESULT ResponseDefaultKeyEvent(WPARAM wParam) override;

 private:
  void OnButtonDown();
  void OnDrag();
  void OnButtonUp();
  void OnClick();
  void MoveTo(int x, int y);
  void FillReserveOnceClassesKnown();
  void OnDisplayChange(int screenWidth);

  RECT m_downRect{0, 0, 0, 0};
  POINT m_downPoint{0, 0};
  bool m_dragged = false;
  bool m_touched = false;  // pressed since it was shown
  int m_hangingTop = -kHangAbove;
  CCoreChangeHost m_changeHost;
  CQuickChange m_quick;
  WindowLife m_life{this};
  DownloadRequests m_downloads;
  std::vector<boost::signals2::scoped_connection> m_connections;
};

}  // namespace lumora
