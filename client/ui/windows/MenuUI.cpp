/*
 * A self-deleting popup menu. Callers fill it with items and separators, then call Run, which
 * creates the window, places it and shows it. InitWindow builds one row per item and sums their
 * heights into m_height, which Run then uses to size and place the window. A click posts the
 * item's action to the owner. Losing focus, a released item or Escape all go through CloseMenu, so
 * the window closes only once.
 */
#include "windows/MenuUI.h"

#include "controls/OptionExUI.h"

namespace lumora {

CMenuUI::CMenuUI(WindowImplBaseEx* owner) : WindowImplBaseEx(kLayoutId, kClassName), m_owner(owner) {
  SetControlTags(kTagOptionEx);
  SetDeleteOnFinalMessage(true);
}

// Picture 208 is a strip of 24 px cells. Cell n takes source x from n*24 to n*24+24; for example,
// cell 2 gives source='48,0,72,24'.
std::wstring MenuIcon(int cell) {
  return L"res='208' restype='png' source='" + std::to_wstring(cell * 24) + L",0," + std::to_wstring(cell * 24 + 24) +
         L",24' dest='5,3,29,27'";
}

void CMenuUI::AddItem(const std::wstring& text, const std::wstring& icon, std::function<void()> action) {
  m_items.push_back({text, icon, std::move(action)});
}

void CMenuUI::AddSeparator() { m_items.push_back({L"", L"", nullptr}); }

// Each axis flips on its own. Take pointer (1900,1050), a 142x200 menu and a 1920x1080 screen:
// 1900+142 > 1920 gives x=1758, and 1050+200 > 1080 gives y=850. The result is not clamped at 0.
POINT CMenuUI::PlaceAt(POINT pointer, SIZE menu, SIZE screen) {
  POINT at = pointer;
  if (at.x + menu.cx > screen.cx) at.x -= menu.cx;
  if (at.y + menu.cy > screen.cy) at.y -= menu.cy;
  return at;
}

HWND CMenuUI::Run() {
  // Zero size: the items decide the height once the layout is there.
  HWND hWnd = Create(m_owner ? m_owner->GetHWND() : nullptr, L"Lumora", WS_POPUP,
                     WS_EX_STATICEDGE | WS_EX_TOOLWINDOW | WS_EX_TOPMOST, 0, 0, 0, 0);
  // Failed creation frees the object here, so the caller must not touch the menu after a null
  // return.
  if (!hWnd) {
    delete this;
    return nullptr;
  }
  // A point near the bottom or right edge (the notification area) opens the menu up or left.
  POINT at = m_preset;
  // A preset counts only when both coordinates are positive; otherwise the menu opens at the
  // cursor.
  if (at.x <= 0 || at.y <= 0) kit::GetCursorPos(&at);
  // m_height here is the sum InitWindow computed from the items.
  at = PlaceAt(at, SIZE{kWidth, m_height}, kit::GetScreenSize());
  kit::SetWindowPos(hWnd, kit::HWND_TOPMOST, at.x, at.y, kWidth, m_height, 0);
  kit::ShowWindow(hWnd, SW_SHOWNORMAL);
  kit::SetForegroundWindow(hWnd);
  kit::SetFocus(hWnd);
  return hWnd;
}

void CMenuUI::InitWindow() {
  auto* container = dynamic_cast<kit::CContainerUI*>(FindControl(L"container"));
  m_height = 0;
  for (Item& item : m_items) {
    // An empty action marks a separator, as added by AddSeparator: a 1 px grey line.
    if (!item.action) {
      auto* line = new kit::CControlUI();
      line->SetFixedHeight(kSeparatorHeight);
      line->SetBkColor(0xFFE0E0E0);
      if (container) container->Add(line);
      m_height += kSeparatorHeight;
      continue;
    }
    auto* option = static_cast<COptionExUI*>(CreateClientControl(L"OptionEx", kTagOptionEx));
    option->SetAttribute(L"textpadding", L"44,6,0,6");
    option->SetAttribute(L"hbkcolor", L"#fff2f2f2");
    option->SetAttribute(L"style", L"menu");
    option->SetAttribute(L"align", L"left");
    option->SetAttribute(L"textcolor", L"#ff333333");
    option->SetText(item.text.c_str());
    option->SetMenuIcon(item.icon.c_str());
    option->SetFixedHeight(kItemHeight);
    // The owner and a copy of the action are captured by value, so the handler does not depend on
    // the menu object, which deletes itself on close. With a null owner the click does nothing.
    WindowImplBaseEx* owner = m_owner;
    std::function<void()> action = item.action;
    option->itemClicked.connect([owner, action] {
      // The menu closes first; the action runs afterwards on the owner's thread.
      if (owner) owner->PostTask(action);
    });
    if (container) container->Add(option);
    m_height += kItemHeight;
  }
  // For example, the pendant's six items give 6*30+2 = 182 px.
  if (container) m_height += 2;  // the container's inset
}

void CMenuUI::CloseMenu() {
  // Focus loss, deactivation and the item release can all arrive for one close; the flag makes
  // Close run once.
  if (m_closing) return;
  m_closing = true;
  Close(0);
}

LRESULT CMenuUI::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
  if (uMsg == WM_KILLFOCUS || uMsg == COptionExUI::kMenuItemReleased ||
      (uMsg == WM_ACTIVATE && LOWORD(wParam) == 0 /* WA_INACTIVE */)) {
    CloseMenu();
  }
  // The base class still handles the message after the close has started.
  return WindowImplBaseEx::HandleMessage(uMsg, wParam, lParam);
}

// Escape is consumed (TRUE) after closing; other keys fall through as unhandled.
LRESULT CMenuUI::ResponseDefaultKeyEvent(WPARAM wParam) {
  if (wParam == kit::VK_ESCAPE) {
    CloseMenu();
    return TRUE;
  }
  return FALSE;
}

}  // namespace lumora
