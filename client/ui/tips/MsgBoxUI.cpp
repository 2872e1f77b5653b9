#include "tips/MsgBoxUI.h"

#include <algorithm>

#include "controls/TextExUI.h"

namespace lumora {

namespace {
// The texts sit this far below the caption strip.
constexpr int kTextGap = 30;
// Between the text and the link.
constexpr int kLinkGap = 10;
}  // namespace

CMsgBoxUI::CMsgBoxUI(const kit::CDuiString& className, const kit::CDuiString& text, const kit::CDuiString& link)
    : WindowImplBaseEx(kLayout, className), m_text(text), m_link(link) {
  SetControlTags(WindowTags::kMessageBox);
  // A box has no caption text of its own: window lists show what it says.
  SetCaptionTitle(text.IsEmpty() ? kit::CDuiString(L"Lumora") : text);
}

UINT CMsgBoxUI::Show(HWND parent, const kit::CDuiString& text, const kit::CDuiString& link, int countdown) {
  CMsgBoxUI box(L"MSGBOXUI", text, link);
  box.SetCountdown(countdown);
  return box.ShowModalCentered(parent);
}

void CMsgBoxUI::InitWindow() {
  BindNotify(L"closebtn", L"click", [this](kit::TNotifyUI) { Close(kClosed); });
  BindNotify(L"help", L"click", [this](kit::TNotifyUI) { Close(kLinkClicked); });
  PlaceTexts();
  SetAlpha(200);
  if (m_countdown >= 1) kit::SetTimer(m_hWnd, kCountdownTimer, 1000);
}

void CMsgBoxUI::PlaceTexts() {
  auto* text = dynamic_cast<kit::CLabelUI*>(FindControl(L"text"));
  auto* link = dynamic_cast<kit::CLabelUI*>(FindControl(L"help"));
  if (!text || !link) return;
  text->SetText(m_text);
  link->SetText(m_link);
  const SIZE t = text->GetTextSize();
  const SIZE l = m_link.IsEmpty() ? SIZE{0, 0} : link->GetTextSize();
  RECT client{};
  kit::GetClientRect(m_hWnd, &client);
  const int top = m_PaintManager.GetCaptionRect().bottom + kTextGap;
  // Centred together; a text wider than the box starts at its left edge.
  const int x = std::max<int>(0, (client.right - t.cx - l.cx - 18) / 2);
  kit::CDuiString pos;
  pos.Format(L"%d,%d,%d,%d", x, top, x + t.cx + 4, top + t.cy);
  text->SetAttribute(L"pos", pos);
  pos.Format(L"%d,%d,%d,%d", x + t.cx + 4 + kLinkGap, top, x + t.cx + l.cx + 18, top + l.cy);
  link->SetAttribute(L"pos", pos);
}

void CMsgBoxUI::OnTimer(kit::UINT_PTR id) {
  if (id != kCountdownTimer) return;
  if (--m_countdown > 0) return;
  kit::KillTimer(m_hWnd, kCountdownTimer);
  Close(kClosed);
}

LRESULT CMsgBoxUI::ResponseDefaultKeyEvent(WPARAM wParam) {
  if (wParam == kit::VK_RETURN) {
    Close(kLinkClicked);
    return TRUE;
  }
  if (wParam == kit::VK_ESCAPE) {
    Close(kClosed);
    return TRUE;
  }
  return FALSE;
}

}  // namespace lumora
