// CMsgBoxUI: the client's message box. One line of text and an optional link
// beside it, on a dark translucent box with a close button; shown modally over
// the calling window. The close button, Escape or the countdown give 1; the
// link or Enter give 2 (the link doubles as the retry or confirm action).
#pragma once
#include "base/WindowImplBaseEx.h"

namespace lumora {

class CMsgBoxUI : public WindowImplBaseEx {
 public:
  static constexpr int kLayout = 157;
  static constexpr UINT kCountdownTimer = 1666;
  static constexpr UINT kClosed = 1;
  static constexpr UINT kLinkClicked = 2;

  CMsgBoxUI(const kit::CDuiString& className, const kit::CDuiString& text, const kit::CDuiString& link);

  // Seconds until the box closes by itself with 1 (0 = it waits for the user).
  void SetCountdown(int seconds) { m_countdown = seconds; }
  int GetCountdown() const { return m_countdown; }
  const kit::CDuiString& GetText() const { return m_text; }
  const kit::CDuiString& GetLink() const { return m_link; }

  // Shows a box over `parent` and returns 1 or 2.
  static UINT Show(HWND parent, const kit::CDuiString& text, const kit::CDuiString& link = L"", int countdown = 0);

  void InitWindow() override;

 protected:
  void OnTimer(kit::UINT_PTR id) override;
  LRESULT ResponseDefaultKeyEvent(WPARAM wParam) override;

 private:
  void PlaceTexts();

  kit::CDuiString m_text;
  kit::CDuiString m_link;
  int m_countdown = 0;
};

}  // namespace lumora
