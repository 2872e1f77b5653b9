// CContainerUI: a control holding children, with an inset, child padding and
// optional scroll bars. The plain container gives every child its inner
// rectangle (children with a fixed size keep it, from the top-left);
// CVerticalLayoutUI and CHorizontalLayoutUI stack them (Layouts.h).
#pragma once
#include <vector>

#include "kit/controls/ControlUI.h"

namespace kit {

class CScrollBarUI;

class IContainerUI {
 public:
  virtual ~IContainerUI() = default;
  virtual CControlUI* GetItemAt(int index) const = 0;
  virtual int GetItemIndex(CControlUI* control) const = 0;
  virtual bool SetItemIndex(CControlUI* control, int index) = 0;
  virtual int GetCount() const = 0;
  virtual bool Add(CControlUI* control) = 0;
  virtual bool AddAt(CControlUI* control, int index) = 0;
  // Removes and deletes (unless doNotDestroy) the control.
  virtual bool Remove(CControlUI* control, bool doNotDestroy = false) = 0;
  virtual bool RemoveAt(int index, bool doNotDestroy = false) = 0;
  virtual void RemoveAll() = 0;
};

class CContainerUI : public CControlUI, public IContainerUI {
 public:
  CContainerUI();
  ~CContainerUI() override;

  LPCTSTR GetClass() const override { return L"ContainerUI"; }
  void* GetInterface(LPCTSTR name) override;

  CControlUI* GetItemAt(int index) const override;
  int GetItemIndex(CControlUI* control) const override;
  bool SetItemIndex(CControlUI* control, int index) override;
  int GetCount() const override { return static_cast<int>(m_items.size()); }
  bool Add(CControlUI* control) override;
  bool AddAt(CControlUI* control, int index) override;
  bool Remove(CControlUI* control, bool doNotDestroy = false) override;
  bool RemoveAt(int index, bool doNotDestroy = false) override;
  void RemoveAll() override;
  // Finds a child (at any depth) by name, searching only below this container.
  CControlUI* FindSubControl(LPCTSTR name);

  RECT GetInset() const { return m_rcInset; }
  void SetInset(RECT rc) {
    m_rcInset = rc;
    NeedUpdate();
  }
  int GetChildPadding() const { return m_iChildPadding; }
  void SetChildPadding(int padding) {
    m_iChildPadding = padding;
    NeedUpdate();
  }
  bool IsMouseChildEnabled() const { return m_bMouseChildEnabled; }
  void SetMouseChildEnabled(bool enabled = true) { m_bMouseChildEnabled = enabled; }
  void SetAutoDestroy(bool autoDestroy) { m_bAutoDestroy = autoDestroy; }

  void SetVisible(bool visible = true) override;
  void SetInternVisible(bool visible = true) override;
  void SetManager(CPaintManagerUI* manager, CControlUI* parent, bool init = true) override;
  CControlUI* FindControl(FINDCONTROLPROC proc, void* data, UINT flags) override;

  void SetPos(RECT rc, bool bNeedInvalidate = true) override;
  void DoPaint(HDC hDC, const RECT& rcPaint) override;
  void HandleEvent(TEventUI& event) override;
  void SetAttribute(LPCTSTR name, LPCTSTR value) override;

  // Scrolling. Positions are in pixels; the range is how far content exceeds the view.
  virtual SIZE GetScrollPos() const;
  virtual SIZE GetScrollRange() const;
  virtual void SetScrollPos(SIZE pos);
  virtual void LineUp();
  virtual void LineDown();
  virtual void PageUp();
  virtual void PageDown();
  virtual void HomeUp();
  virtual void EndDown();
  virtual void LineLeft();
  virtual void LineRight();
  virtual void EnableScrollBar(bool enableVertical = true, bool enableHorizontal = false);
  CScrollBarUI* GetVerticalScrollBar() const { return m_pVerticalScrollBar; }
  CScrollBarUI* GetHorizontalScrollBar() const { return m_pHorizontalScrollBar; }
  int GetScrollLineSize() const { return m_nScrollStep; }

 protected:
  // Stacks the children along one axis (vertical or horizontal layouts).
  void LayoutLinear(RECT rc, bool vertical, bool bNeedInvalidate);
  void SetFloatPos(CControlUI* control);
  // The rectangle left for children (inset and visible scroll bars taken off).
  RECT GetInnerRect() const;
  // Shows, hides and places the scroll bars for content of the required size.
  void ProcessScrollBar(RECT rc, int cxRequired, int cyRequired);
  // The style name whose "Default" list styles a new vertical scroll bar.
  virtual LPCTSTR VerticalScrollBarStyle() const { return L"VScrollBar"; }
  virtual CScrollBarUI* CreateVerticalScrollBar();

  std::vector<CControlUI*> m_items;
  RECT m_rcInset{0, 0, 0, 0};
  int m_iChildPadding = 0;
  bool m_bMouseChildEnabled = true;
  bool m_bAutoDestroy = true;
  bool m_bScrollProcess = false;
  int m_nScrollStep = 30;
  CScrollBarUI* m_pVerticalScrollBar = nullptr;
  CScrollBarUI* m_pHorizontalScrollBar = nullptr;
  CDuiString m_sVerticalScrollBarStyle;
};

}  // namespace kit
