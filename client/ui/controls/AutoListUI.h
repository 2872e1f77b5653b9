// CAutoListUI: the settings window's list. It scrolls as a kit list and
// reports every move by key, wheel or scroll bar as "scrollchanged".
#pragma once
#include "kit/controls/ListUI.h"
#include "kit/controls/ScrollBarUI.h"

namespace lumora {

class CAutoListUI;

class CAutoScrollBarUI : public kit::CScrollBarUI {
 public:
  explicit CAutoScrollBarUI(CAutoListUI* list) : m_list(list) {}
  void DoEvent(kit::TEventUI& event) override;

 private:
  CAutoListUI* m_list;
};

class CAutoListBodyUI : public kit::CListBodyUI {
 public:
  explicit CAutoListBodyUI(CAutoListUI* owner);
  void DoEvent(kit::TEventUI& event) override;

 protected:
  kit::LPCTSTR VerticalScrollBarStyle() const override { return L"AutoVScrollBar"; }
  kit::CScrollBarUI* CreateVerticalScrollBar() override;

 private:
  CAutoListUI* m_pAutoList;
};

class CAutoListUI : public kit::CListUI {
 public:
  CAutoListUI();
  void* GetInterface(kit::LPCTSTR name) override;
  void DoEvent(kit::TEventUI& event) override;
  void SendScrollChanged();
};

}  // namespace lumora
