// CScrollBarUI: the scroll bar of a container. Arrow buttons (optional), a
// track and a thumb whose length shows the visible share of the content.
// Pressing an arrow or the track repeats on a control timer while held.
#pragma once
#include "kit/controls/ControlUI.h"

namespace kit {

class CContainerUI;

class CScrollBarUI : public CControlUI {
 public:
  CScrollBarUI();
  LPCTSTR GetClass() const override { return L"ScrollBarUI"; }
  void* GetInterface(LPCTSTR name) override;

  CContainerUI* GetOwner() const { return m_pOwner; }
  void SetOwner(CContainerUI* owner) { m_pOwner = owner; }
  bool IsHorizontal() const { return m_bHorizontal; }
  void SetHorizontal(bool horizontal = true);
  int GetScrollRange() const { return m_nRange; }
  void SetScrollRange(int range);
  int GetScrollPos() const { return m_nScrollPos; }
  // Moves the thumb only; the owner scrolls its content itself.
  void SetScrollPos(int pos);
  int GetLineSize() const { return m_nLineSize; }
  void SetLineSize(int size) { m_nLineSize = size > 0 ? size : 1; }
  bool IsShowButton1() const { return m_bShowButton1; }
  bool IsShowButton2() const { return m_bShowButton2; }

  const RECT& GetThumbRect() const { return m_rcThumb; }
  const RECT& GetButton1Rect() const { return m_rcButton1; }
  const RECT& GetButton2Rect() const { return m_rcButton2; }

  void SetPos(RECT rc, bool bNeedInvalidate = true) override;
  void HandleEvent(TEventUI& event) override;
  DisabledInput WhenDisabled() const override { return DisabledInput::ToParent; }
  void DoPaint(HDC hDC, const RECT& rcPaint) override;
  void SetAttribute(LPCTSTR name, LPCTSTR value) override;

 protected:
  static constexpr UINT kRepeatTimer = 10;
  enum Part { kNone, kButton1, kButton2, kThumb, kTrackBefore, kTrackAfter };
  Part PartAt(POINT pt) const;
  void ScrollOwnerTo(int pos);
  void StepPressedPart();
  void PaintPart(HDC hDC, const RECT& rc, UINT state, const CDuiString& normal, const CDuiString& hot,
                 const CDuiString& pushed);

  CContainerUI* m_pOwner = nullptr;
  bool m_bHorizontal = false;
  int m_nRange = 100;
  int m_nScrollPos = 0;
  int m_nLineSize = 8;
  bool m_bShowButton1 = true;
  bool m_bShowButton2 = true;
  RECT m_rcButton1{0, 0, 0, 0};
  RECT m_rcButton2{0, 0, 0, 0};
  RECT m_rcThumb{0, 0, 0, 0};
  Part m_pressed = kNone;
  Part m_hot = kNone;
  POINT m_ptDragStart{0, 0};
  int m_nDragStartPos = 0;
  int m_nRepeat = 0;
  CDuiString m_sButton1Normal, m_sButton1Hot, m_sButton1Pushed;
  CDuiString m_sButton2Normal, m_sButton2Hot, m_sButton2Pushed;
  CDuiString m_sThumbNormal, m_sThumbHot, m_sThumbPushed;
  CDuiString m_sRailNormal, m_sBkNormal;
  DWORD m_dwThumbColor = 0xFFC0C0C0;
};

}  // namespace kit
