// CLabelUI: a text in a font and colour, aligned in its rectangle, with
// optional ellipsis or wrapping. CTextUI is a label that wraps by default.
#pragma once
#include "kit/controls/ControlUI.h"

namespace kit {

class CLabelUI : public CControlUI {
 public:
  CLabelUI();
  LPCTSTR GetClass() const override { return L"LabelUI"; }
  void* GetInterface(LPCTSTR name) override;

  UINT GetTextStyle() const { return m_uTextStyle; }
  void SetTextStyle(UINT style) {
    m_uTextStyle = style;
    Invalidate();
  }
  DWORD GetTextColor() const { return m_dwTextColor; }
  void SetTextColor(DWORD color) {
    m_dwTextColor = color;
    Invalidate();
  }
  DWORD GetDisabledTextColor() const { return m_dwDisabledTextColor; }
  void SetDisabledTextColor(DWORD color) {
    m_dwDisabledTextColor = color;
    Invalidate();
  }
  int GetFont() const { return m_iFont; }
  void SetFont(int index) {
    m_iFont = index;
    Invalidate();
  }
  RECT GetTextPadding() const { return m_rcTextPadding; }
  void SetTextPadding(RECT rc) {
    m_rcTextPadding = rc;
    Invalidate();
  }
  // Size of the current text in the label's font (what the windows fit controls to).
  SIZE GetTextSize(int maxWidth = -1) const;

  SIZE EstimateSize(SIZE available) override;
  void SetAttribute(LPCTSTR name, LPCTSTR value) override;
  void PaintText(HDC hDC) override;

 protected:
  // The text colour for the current state (buttons and options add theirs).
  virtual DWORD CurrentTextColor() const;
  void DrawLabelText(HDC hDC, DWORD color);

  DWORD m_dwTextColor = 0;
  DWORD m_dwDisabledTextColor = 0;
  int m_iFont = -1;
  UINT m_uTextStyle = DT_VCENTER | DT_SINGLELINE;
  RECT m_rcTextPadding{0, 0, 0, 0};
  bool m_bAutoCalcWidth = false;
};

class CTextUI : public CLabelUI {
 public:
  CTextUI();
  LPCTSTR GetClass() const override { return L"TextUI"; }
  void* GetInterface(LPCTSTR name) override;
};

}  // namespace kit
