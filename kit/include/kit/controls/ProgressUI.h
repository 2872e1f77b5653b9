// CProgressUI: a bar filled from the left (or bottom) in proportion to
// value between min and max, drawn with the fore image or colour.
#pragma once
#include "kit/controls/LabelUI.h"

namespace kit {

class CProgressUI : public CLabelUI {
 public:
  CProgressUI();
  LPCTSTR GetClass() const override { return L"ProgressUI"; }
  void* GetInterface(LPCTSTR name) override;

  bool IsHorizontal() const { return m_bHorizontal; }
  void SetHorizontal(bool horizontal = true) {
    m_bHorizontal = horizontal;
    Invalidate();
  }
  int GetMinValue() const { return m_nMin; }
  void SetMinValue(int min);
  int GetMaxValue() const { return m_nMax; }
  void SetMaxValue(int max);
  int GetValue() const { return m_nValue; }
  virtual void SetValue(int value);
  void SetForeColor(DWORD color) {
    m_dwForeColor = color;
    Invalidate();
  }

  void SetAttribute(LPCTSTR name, LPCTSTR value) override;
  void PaintStatusImage(HDC hDC) override;

 protected:
  // The filled part for the current value, in window coordinates.
  RECT FilledRect() const;

  bool m_bHorizontal = true;
  int m_nMin = 0;
  int m_nMax = 100;
  int m_nValue = 0;
  DWORD m_dwForeColor = 0;
};

}  // namespace kit
