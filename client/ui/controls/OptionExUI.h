// COptionExUI: an option drawn as a menu item ("style" "menu"), a tab button
// or a framed thumbnail ("option"), or a child that reports hover ("child").
// Menu items fire itemClicked on release inside them and post 0x4B1 to their window.
#pragma once
#include <boost/signals2/signal.hpp>

#include "kit/controls/OptionUI.h"

namespace lumora {

class COptionExUI : public kit::COptionUI {
 public:
  // Posted to the window when a menu item is released (the menu closes on it).
  static constexpr UINT kMenuItemReleased = 0x4B1;

  kit::LPCTSTR GetClass() const override { return L"OptionExUI"; }
  void* GetInterface(kit::LPCTSTR name) override;

  const kit::CDuiString& GetStyle() const { return m_style; }
  void SetStyle(kit::LPCTSTR style) { m_style = style; }
  void SetMenuIcon(kit::LPCTSTR image) {
    m_menuIcon = image;
    Invalidate();
  }
  const kit::CDuiString& GetMenuIcon() const { return m_menuIcon; }
  // 0 while hovered, 1 otherwise (menu and option styles).
  int GetHoverState() const { return m_hoverState; }
  DWORD GetHotBkColor() const { return m_hbkColor; }
  DWORD GetHotBorderColor() const { return m_hotBorderColor; }
  DWORD GetSelectedBorderColor() const { return m_selectedBorderColor; }

  boost::signals2::signal<void()> itemClicked;

  void DoEvent(kit::TEventUI& event) override;
  void SetAttribute(kit::LPCTSTR name, kit::LPCTSTR value) override;
  void PaintStatusImage(kit::HDC hDC) override;
  void PaintBorder(kit::HDC hDC) override;

 private:
  DWORD m_hbkColor = 0;
  DWORD m_cbkColor = 0;
  DWORD m_hotBorderColor = 0;
  DWORD m_selectedBorderColor = 0;
  kit::CDuiString m_style;
  kit::CDuiString m_menuIcon;
  int m_hoverState = 1;
};

}  // namespace lumora
