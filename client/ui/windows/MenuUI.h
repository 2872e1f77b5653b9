// CMenuUI: the popup menu of the pendant and of the notification-area icon
// (layout 130, class "MenuUI"). Items are menu-style options, 30 px high; the
// menu opens at the pointer, turned up and left where the screen ends, and
// destroys itself (and the object) when it loses the focus, on Escape or once
// an item was released. An item's action runs later on the owner's UI thread.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "base/WindowImplBaseEx.h"

namespace lumora {

class CMenuUI : public WindowImplBaseEx {
 public:
  static constexpr const wchar_t* kClassName = L"MenuUI";
  static constexpr int kLayoutId = 130;
  static constexpr int kWidth = 142;
  static constexpr int kItemHeight = 30;
  static constexpr int kSeparatorHeight = 1;

  // owner runs the actions (through its task queue); it must outlive the menu's actions.
  explicit CMenuUI(WindowImplBaseEx* owner);

  // An item: text, its icon as an image text, and what it does.
  void AddItem(const std::wstring& text, const std::wstring& icon, std::function<void()> action);
  void AddSeparator();
  // A fixed place instead of the pointer (used when both coordinates are positive).
  void SetPosition(POINT pt) { m_preset = pt; }
  // Creates the window at the pointer and shows it; the object deletes itself
  // when the window goes. Returns the window or null (the object is then deleted).
  HWND Run();

  // Where a menu of this size opens for a pointer on a screen of that size.
  static POINT PlaceAt(POINT pointer, SIZE menu, SIZE screen);

  int GetMenuHeight() const { return m_height; }

  kit::CPaintManagerUI& PaintManager() { return m_PaintManager; }

 protected:
  void InitWindow() override;
  LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;
  LRESULT ResponseDefaultKeyEvent(WPARAM wParam) override;

 private:
  struct Item {
    std::wstring text;
    std::wstring icon;
    std::function<void()> action;  // empty for a separator
  };
  void CloseMenu();

  WindowImplBaseEx* m_owner;
  std::vector<Item> m_items;
  POINT m_preset{0, 0};
  int m_height = 0;
  bool m_closing = false;
};

// The image text of menu icon cell n of picture 208.
std::wstring MenuIcon(int cell);

}  // namespace lumora
