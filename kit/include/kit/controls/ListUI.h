// CListUI: a vertical list whose items are containers (CListContainerElementUI).
// The list holds a header (often hidden) and a body that scrolls; item colours
// (normal, hot, selected) are list attributes shared by the items.
// Selecting an item sends "itemselect" (wParam new index, lParam old).
#pragma once
#include "kit/controls/Layouts.h"

namespace kit {

class CListUI;

struct TListInfoUI {
  int nFont = -1;
  UINT uTextStyle = DT_VCENTER | DT_SINGLELINE;
  RECT rcTextPadding{0, 0, 0, 0};
  DWORD dwTextColor = 0, dwBkColor = 0;
  DWORD dwSelectedTextColor = 0, dwSelectedBkColor = 0;
  DWORD dwHotTextColor = 0, dwHotBkColor = 0;
  DWORD dwDisabledTextColor = 0, dwDisabledBkColor = 0;
  DWORD dwLineColor = 0;
  CDuiString sBkImage, sHotImage, sSelectedImage;
};

class CListBodyUI : public CVerticalLayoutUI {
 public:
  explicit CListBodyUI(CListUI* owner) : m_pOwner(owner) {}
  LPCTSTR GetClass() const override { return L"ListBodyUI"; }
  CListUI* GetOwner() const { return m_pOwner; }
  void HandleEvent(TEventUI& event) override;

 protected:
  CListUI* m_pOwner;
};

class CListHeaderUI : public CHorizontalLayoutUI {
 public:
  LPCTSTR GetClass() const override { return L"ListHeaderUI"; }
};

class CListUI : public CVerticalLayoutUI {
 public:
  // A derived list may bring its own body (it is owned by the list).
  explicit CListUI(CListBodyUI* body = nullptr);
  LPCTSTR GetClass() const override { return L"ListUI"; }
  void* GetInterface(LPCTSTR name) override;
  bool IsFocusable() const override { return true; }

  CListBodyUI* GetList() const { return m_pList; }
  CListHeaderUI* GetHeader() const { return m_pHeader; }
  TListInfoUI* GetListInfo() { return &m_ListInfo; }

  // Items go to the body.
  CControlUI* GetItemAt(int index) const override;
  int GetItemIndex(CControlUI* control) const override;
  bool SetItemIndex(CControlUI* control, int index) override;
  int GetCount() const override;
  bool Add(CControlUI* control) override;
  bool AddAt(CControlUI* control, int index) override;
  bool Remove(CControlUI* control, bool doNotDestroy = false) override;
  bool RemoveAt(int index, bool doNotDestroy = false) override;
  void RemoveAll() override;
  CControlUI* FindControl(FINDCONTROLPROC proc, void* data, UINT flags) override;

  int GetCurSel() const { return m_iCurSel; }
  virtual bool SelectItem(int index, bool takeFocus = false);
  void EnsureVisible(int index);

  // Scrolling is the body's.
  SIZE GetScrollPos() const override;
  SIZE GetScrollRange() const override;
  void SetScrollPos(SIZE pos) override;
  void LineUp() override;
  void LineDown() override;
  void PageUp() override;
  void PageDown() override;
  void HomeUp() override;
  void EndDown() override;
  void EnableScrollBar(bool enableVertical = true, bool enableHorizontal = false) override;
  CScrollBarUI* GetVerticalScrollBar() const;

  void HandleEvent(TEventUI& event) override;
  DisabledInput WhenDisabled() const override { return DisabledInput::Ignore; }
  void SetAttribute(LPCTSTR name, LPCTSTR value) override;

 protected:
  CListBodyUI* m_pList;
  CListHeaderUI* m_pHeader;
  TListInfoUI m_ListInfo;
  int m_iCurSel = -1;
};

// One item of a list: a horizontal container with the list's item colours.
class CListContainerElementUI : public CHorizontalLayoutUI {
 public:
  LPCTSTR GetClass() const override { return L"ListContainerElementUI"; }
  void* GetInterface(LPCTSTR name) override;

  CListUI* GetOwner() const;
  int GetIndex() const;
  bool IsSelected() const { return m_bSelected; }
  virtual bool Select(bool select = true);
  bool IsHot() const { return m_bHot; }
  bool Activate() override;  // sends "itemactivate"

  void HandleEvent(TEventUI& event) override;
  DisabledInput WhenDisabled() const override { return DisabledInput::Ignore; }
  void PaintBkColor(HDC hDC) override;
  void PaintStatusImage(HDC hDC) override;
  void SetAttribute(LPCTSTR name, LPCTSTR value) override;

 protected:
  bool m_bSelected = false;
  bool m_bHot = false;
};

}  // namespace kit
