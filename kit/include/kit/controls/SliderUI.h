// CSliderUI: a progress bar with a thumb the user drags or clicks to; the
// wheel and arrow keys step. "valuechanged" when the value settles.
#pragma once
#include "kit/controls/ProgressUI.h"

namespace kit {

class CSliderUI : public CProgressUI {
 public:
  CSliderUI();
  LPCTSTR GetClass() const override { return L"SliderUI"; }
  void* GetInterface(LPCTSTR name) override;
  bool IsFocusable() const override { return true; }

  int GetChangeStep() const { return m_nStep; }
  void SetChangeStep(int step) { m_nStep = step > 0 ? step : 1; }
  SIZE GetThumbSize() const { return m_szThumb; }
  void SetThumbSize(SIZE size) {
    m_szThumb = size;
    Invalidate();
  }
  RECT GetThumbRect() const;
  bool IsThumbCaptured() const { return (m_uButtonState & UISTATE_CAPTURED) != 0; }

  void HandleEvent(TEventUI& event) override;
  DisabledInput WhenDisabled() const override { return DisabledInput::Ignore; }
  void SetAttribute(LPCTSTR name, LPCTSTR value) override;
  void PaintStatusImage(HDC hDC) override;

 protected:
  int ValueAt(POINT pt) const;
  void ChangeValue(int value, bool notify);

  int m_nStep = 1;
  SIZE m_szThumb{10, 10};
  UINT m_uButtonState = 0;
  bool m_bSendMove = false;
  CDuiString m_sThumbImage, m_sThumbHotImage, m_sThumbPushedImage;
};

}  // namespace kit
