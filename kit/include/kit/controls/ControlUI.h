// CControlUI: the base of every control. A control has a rectangle in window
// coordinates, attributes set from the layout, an event handler (DoEvent sorts
// out input while the control is disabled, then HandleEvent: one switch) and a
// painter split in five steps.
#pragma once
#include "kit/core/DuiString.h"
#include "kit/core/Notify.h"
#include "kit/core/UIRect.h"

namespace kit {

class CControlUI;
using FINDCONTROLPROC = CControlUI* (*)(CControlUI*, void*);

// FindControl flags.
constexpr UINT UIFIND_ALL = 0x00, UIFIND_VISIBLE = 0x01, UIFIND_ENABLED = 0x02, UIFIND_HITTEST = 0x04,
               UIFIND_UPDATETEST = 0x08, UIFIND_TOPFIRST = 0x10, UIFIND_ME_FIRST = 0x80000000;

class CControlUI {
 public:
  CControlUI();
  virtual ~CControlUI();
  CControlUI(const CControlUI&) = delete;
  CControlUI& operator=(const CControlUI&) = delete;

  // Identity.
  virtual CDuiString GetName() const { return m_sName; }
  virtual void SetName(LPCTSTR name) { m_sName = name; }
  virtual LPCTSTR GetClass() const { return L"ControlUI"; }
  // The object as the named interface ("Control", "Button", ...), or null.
  virtual void* GetInterface(LPCTSTR name);

  // Tree.
  virtual CPaintManagerUI* GetManager() const { return m_pManager; }
  virtual void SetManager(CPaintManagerUI* manager, CControlUI* parent, bool init = true);
  virtual CControlUI* GetParent() const { return m_pParent; }
  // Called once the control has joined a window.
  virtual void DoInit() {}
  virtual CControlUI* FindControl(FINDCONTROLPROC proc, void* data, UINT flags);

  // Texts and user data.
  virtual CDuiString GetText() const { return m_sText; }
  virtual void SetText(LPCTSTR text);
  virtual CDuiString GetToolTip() const { return m_sToolTip; }
  virtual void SetToolTip(LPCTSTR text) { m_sToolTip = text; }
  virtual const CDuiString& GetUserData() const { return m_sUserData; }
  virtual void SetUserData(LPCTSTR text) { m_sUserData = text; }
  virtual UINT_PTR GetTag() const { return m_pTag; }
  virtual void SetTag(UINT_PTR tag) { m_pTag = tag; }

  // Appearance.
  DWORD GetBkColor() const { return m_dwBackColor; }
  void SetBkColor(DWORD color) {
    m_dwBackColor = color;
    Invalidate();
  }
  LPCTSTR GetBkImage() const { return m_sBkImage; }
  void SetBkImage(LPCTSTR image) {
    m_sBkImage = image;
    Invalidate();
  }
  LPCTSTR GetForeImage() const { return m_sForeImage; }
  void SetForeImage(LPCTSTR image) {
    m_sForeImage = image;
    Invalidate();
  }
  DWORD GetBorderColor() const { return m_dwBorderColor; }
  void SetBorderColor(DWORD color) {
    m_dwBorderColor = color;
    Invalidate();
  }
  DWORD GetFocusBorderColor() const { return m_dwFocusBorderColor; }
  void SetFocusBorderColor(DWORD color) {
    m_dwFocusBorderColor = color;
    Invalidate();
  }
  int GetBorderSize() const { return m_nBorderSize; }
  void SetBorderSize(int size) {
    m_nBorderSize = size;
    Invalidate();
  }
  SIZE GetBorderRound() const { return m_cxyBorderRound; }
  void SetBorderRound(SIZE round) {
    m_cxyBorderRound = round;
    Invalidate();
  }

  // Position and size.
  virtual const RECT& GetPos() const { return m_rcItem; }
  virtual void SetPos(RECT rc, bool bNeedInvalidate = true);
  int GetWidth() const { return m_rcItem.right - m_rcItem.left; }
  int GetHeight() const { return m_rcItem.bottom - m_rcItem.top; }
  int GetX() const { return m_rcItem.left; }
  int GetY() const { return m_rcItem.top; }
  virtual RECT GetPadding() const { return m_rcPadding; }
  virtual void SetPadding(RECT rc) {
    m_rcPadding = rc;
    NeedParentUpdate();
  }
  virtual SIZE GetFixedXY() const { return m_cXY; }
  virtual void SetFixedXY(SIZE xy) {
    m_cXY = xy;
    NeedParentUpdate();
  }
  virtual int GetFixedWidth() const { return m_cxyFixed.cx; }
  virtual void SetFixedWidth(int cx);
  virtual int GetFixedHeight() const { return m_cxyFixed.cy; }
  virtual void SetFixedHeight(int cy);
  int GetMinWidth() const { return m_cxyMin.cx; }
  void SetMinWidth(int cx) {
    m_cxyMin.cx = cx < 0 ? 0 : cx;
    NeedParentUpdate();
  }
  int GetMaxWidth() const { return m_cxyMax.cx; }
  void SetMaxWidth(int cx) {
    m_cxyMax.cx = cx < 0 ? 0 : cx;
    NeedParentUpdate();
  }
  int GetMinHeight() const { return m_cxyMin.cy; }
  void SetMinHeight(int cy) {
    m_cxyMin.cy = cy < 0 ? 0 : cy;
    NeedParentUpdate();
  }
  int GetMaxHeight() const { return m_cxyMax.cy; }
  void SetMaxHeight(int cy) {
    m_cxyMax.cy = cy < 0 ? 0 : cy;
    NeedParentUpdate();
  }
  // The size the control asks of its parent; 0 in a direction means "stretch".
  virtual SIZE EstimateSize(SIZE available);

  // State.
  virtual bool IsVisible() const { return m_bVisible && m_bInternVisible; }
  virtual void SetVisible(bool visible = true);
  virtual void SetInternVisible(bool visible = true);  // a parent shows or hides us
  virtual bool IsEnabled() const { return m_bEnabled; }
  virtual void SetEnabled(bool enabled = true);
  virtual bool IsMouseEnabled() const { return m_bMouseEnabled; }
  virtual void SetMouseEnabled(bool enabled = true) { m_bMouseEnabled = enabled; }
  virtual bool IsKeyboardEnabled() const { return m_bKeyboardEnabled; }
  virtual void SetKeyboardEnabled(bool enabled = true) { m_bKeyboardEnabled = enabled; }
  // Whether Tab and clicks give this control the keyboard focus.
  virtual bool IsFocusable() const { return false; }
  virtual bool IsFocused() const { return m_bFocused; }
  virtual void SetFocus();
  virtual bool IsFloat() const { return m_bFloat; }
  virtual void SetFloat(bool isFloat = true) {
    m_bFloat = isFloat;
    NeedParentUpdate();
  }
  // Whether a pointer at pt is over a part of us that reacts (hit testing).
  virtual bool HitTest(POINT pt) const { return PtInRect(m_rcItem, pt); }

  // Where an input method should show its window (edit boxes answer).
  virtual bool GetCaretRect(RECT&) const { return false; }

  // Layout bookkeeping.
  virtual void Invalidate();
  bool IsUpdateNeeded() const { return m_bUpdateNeeded; }
  virtual void NeedUpdate();
  virtual void NeedParentUpdate();

  // Attributes.
  virtual void SetAttribute(LPCTSTR name, LPCTSTR value);
  // name="value" pairs, as in a "Default" list.
  void ApplyAttributeList(LPCTSTR list);

  // Input.
  virtual bool Activate();  // what a click does; false when the control cannot act now
  virtual void Event(TEventUI& event) { DoEvent(event); }
  // Pointer and key input reach a disabled control's HandleEvent only when
  // WhenDisabled says so; every other event always does.
  virtual void DoEvent(TEventUI& event);

  // Painting.
  virtual void DoPaint(HDC hDC, const RECT& rcPaint);
  virtual void PaintBkColor(HDC hDC);
  virtual void PaintBkImage(HDC hDC);
  virtual void PaintStatusImage(HDC hDC);
  virtual void PaintText(HDC hDC);
  virtual void PaintBorder(HDC hDC);
  // Draws an image string over this control (false when the image is missing).
  bool DrawImage(HDC hDC, LPCTSTR image, LPCTSTR modify = nullptr);

 protected:
  // What a disabled control does with pointer and key input: take it as usual
  // (labels and containers: a wheel over them still scrolls), ignore it
  // (buttons, edit boxes, sliders, lists), or hand it to the parent (scroll bars).
  enum class DisabledInput { Handle, Ignore, ToParent };
  virtual DisabledInput WhenDisabled() const { return DisabledInput::Handle; }
  // The control's own events. The base takes focus, timers and the context
  // menu and hands the rest to the parent.
  virtual void HandleEvent(TEventUI& event);

  CPaintManagerUI* m_pManager = nullptr;
  CControlUI* m_pParent = nullptr;
  CDuiString m_sName, m_sText, m_sToolTip, m_sUserData, m_sVirtualWnd;
  UINT_PTR m_pTag = 0;
  RECT m_rcItem{0, 0, 0, 0};
  RECT m_rcPaint{0, 0, 0, 0};
  RECT m_rcPadding{0, 0, 0, 0};
  SIZE m_cXY{0, 0};
  SIZE m_cxyFixed{0, 0};
  SIZE m_cxyMin{0, 0};
  SIZE m_cxyMax{9999, 9999};
  bool m_bVisible = true;
  bool m_bInternVisible = true;
  bool m_bEnabled = true;
  bool m_bMouseEnabled = true;
  bool m_bKeyboardEnabled = true;
  bool m_bFocused = false;
  bool m_bFloat = false;
  bool m_bUpdateNeeded = true;
  bool m_bMenuUsed = false;
  bool m_bInited = false;
  DWORD m_dwBackColor = 0;
  DWORD m_dwBorderColor = 0;
  DWORD m_dwFocusBorderColor = 0;
  int m_nBorderSize = 0;
  SIZE m_cxyBorderRound{0, 0};
  CDuiString m_sBkImage, m_sForeImage;
};

}  // namespace kit
