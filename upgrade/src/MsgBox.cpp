/*
 * Shows a modal message box with a title, text and icon page, reusing its window across calls. It
 * sets up a drop shadow when the window is created and forwards each window message to the shadow
 * before normal handling.
 */
#include "MsgBox.h"

namespace upgrade {

MsgBox::MsgBox() : IWindow(L"", L"msgBox.xml", L"CMsgBoxWin") {
  BindNotify(L"BtnClose", L"click", [this](kit::TNotifyUI&) { Close(IDOK); });
  BindNotify(L"BtnOK", L"click", [this](kit::TNotifyUI&) { Close(IDOK); });
  BindNotify(L"BtnCancel", L"click", [this](kit::TNotifyUI&) { Close(IDCANCEL); });
}

UINT MsgBox::ShowMessage(const std::wstring& title, const std::wstring& content, int iconPage) {
  // Stored before creation, since the icon page is selected below after the window exists.
  iconPage_ = iconPage;
  if (!IsCreated()) Create(nullptr, L"messageBox", kStyle, kExStyle);
  CenterWindow();
  // The box has its final size and place now: draw the shadow for them.
  if (shadow_.ShadowWindow()) shadow_.Refresh(m_hWnd);
  if (kit::CControlUI* label = m_PaintManager.FindControl(L"labTitle")) label->SetText(title.c_str());
  if (kit::CControlUI* label = m_PaintManager.FindControl(L"labContent")) label->SetText(content.c_str());
  if (auto* icons = static_cast<kit::CTabLayoutUI*>(m_PaintManager.FindControl(L"tabIcons"))) {
    icons->SelectItem(iconPage_);
  }
  return ShowModal();
}

LRESULT MsgBox::OnCreate(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
  // The shadow is set up after the base creation, once the paint manager exists, and is then
  // attached to it.
  const LRESULT result = IWindow::OnCreate(msg, wParam, lParam, bHandled);
  shadow_.SetShowShadow(true);
  shadow_.SetSize(8);
  shadow_.SetOffset(0, 0);
  shadow_.SetColor(0x000000);
  shadow_.SetDarkness(150);
  shadow_.SetSharpness(5);
  shadow_.Attach(&m_PaintManager);
  return result;
}

LRESULT MsgBox::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  // The shadow sees every message first so it can follow moves and resizes; the base still handles
  // each one.
  shadow_.OnParentMessage(msg, wParam, lParam);
  return IWindow::HandleMessage(msg, wParam, lParam);
}

}  // namespace upgrade
