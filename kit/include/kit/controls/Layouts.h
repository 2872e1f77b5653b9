// The stacking layouts: children one below the other, or side by side.
// A child with a fixed size keeps it; the others share what is left.
#pragma once
#include "kit/controls/ContainerUI.h"

namespace kit {

class CVerticalLayoutUI : public CContainerUI {
 public:
  LPCTSTR GetClass() const override { return L"VerticalLayoutUI"; }
  void* GetInterface(LPCTSTR name) override;
  void SetPos(RECT rc, bool bNeedInvalidate = true) override { LayoutLinear(rc, true, bNeedInvalidate); }
};

class CHorizontalLayoutUI : public CContainerUI {
 public:
  LPCTSTR GetClass() const override { return L"HorizontalLayoutUI"; }
  void* GetInterface(LPCTSTR name) override;
  void SetPos(RECT rc, bool bNeedInvalidate = true) override { LayoutLinear(rc, false, bNeedInvalidate); }
};

// Shows one child (page) at a time over the whole inner rectangle.
class CTabLayoutUI : public CContainerUI {
 public:
  LPCTSTR GetClass() const override { return L"TabLayoutUI"; }
  void* GetInterface(LPCTSTR name) override;
  bool AddAt(CControlUI* control, int index) override;
  bool RemoveAt(int index, bool doNotDestroy = false) override;
  void RemoveAll() override;
  int GetCurSel() const { return m_iCurSel; }
  // Shows page `index`; sends "tabselect" (wParam new, lParam old) when it changes.
  virtual bool SelectItem(int index, bool triggerEvent = true);
  bool SelectItem(CControlUI* control) { return SelectItem(GetItemIndex(control)); }
  void SetPos(RECT rc, bool bNeedInvalidate = true) override;
  void SetAttribute(LPCTSTR name, LPCTSTR value) override;

 protected:
  int m_iCurSel = -1;
  int m_iInitSel = -1;  // "selectedid" given before the pages were added
};

}  // namespace kit
