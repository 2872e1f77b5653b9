// CButtonUI: a label that reacts to the pointer — hot while hovered, pushed
// while pressed, "click" when released over it (or Space/Enter with focus).
// Images and text colours per state.
#pragma once
#include "kit/controls/LabelUI.h"

namespace kit {

// Turns a label into a focusable control that keeps an image for each state plus hot and pushed
// text colours. m_uButtonState holds the current state and is read through GetButtonState. The
// paint overrides and CurrentTextColor choose what to draw from that state. Each setter stores its
// value and then calls Invalidate, so the change shows on the next paint.
class CButtonUI : public CLabelUI {
 public:
  CButtonUI();
  LPCTSTR GetClass() const override { return L"ButtonUI"; }
  void* GetInterface(LPCTSTR name) override;
  bool IsFocusable() const override { return true; }

  bool Activate() override;  // sends "click"
  void SetEnabled(bool enabled = true) override;

  LPCTSTR GetNormalImage() const { return m_sNormalImage; }
  void SetNormalImage(LPCTSTR image) {
    m_sNormalImage = image;
    Invalidate();
  }
  LPCTSTR GetHotImage() const { return m_sHotImage; }
  void SetHotImage(LPCTSTR image) {
    m_sHotImage = image;
    Invalidate();
  }
  LPCTSTR GetPushedImage() const { return m_sPushedImage; }
  void SetPushedImage(LPCTSTR image) {
    m_sPushedImage = image;
    Invalidate();
  }
  LPCTSTR GetFocusedImage() const { return m_sFocusedImage; }
  void SetFocusedImage(LPCTSTR image) {
    m_sFocusedImage = image;
    Invalidate();
  }
  LPCTSTR GetDisabledImage() const { return m_sDisabledImage; }
  void SetDisabledImage(LPCTSTR image) {
    m_sDisabledImage = image;
    Invalidate();
  }
  void SetHotTextColor(DWORD color) {
    m_dwHotTextColor = color;
    Invalidate();
  }
  void SetPushedTextColor(DWORD color) {
    m_dwPushedTextColor = color;
    Invalidate();
  }
  UINT GetButtonState() const { return m_uButtonState; }

  void HandleEvent(TEventUI& event) override;
  // Returning Ignore drops pointer and key input before it reaches HandleEvent while the button is
  // disabled. A disabled button therefore cannot be hovered, pressed or activated from input, but
  // it still gets every other event.
  DisabledInput WhenDisabled() const override { return DisabledInput::Ignore; }
  void SetAttribute(LPCTSTR name, LPCTSTR value) override;
  void PaintStatusImage(HDC hDC) override;
  void PaintBkColor(HDC hDC) override;

 protected:
  // Lets the button's own hot and pushed colours take part when the label picks its text colour.
  DWORD CurrentTextColor() const override;

  UINT m_uButtonState = 0;
  CDuiString m_sNormalImage, m_sHotImage, m_sPushedImage, m_sFocusedImage, m_sDisabledImage;
  CDuiString m_sHotForeImage, m_sPushedForeImage;
  DWORD m_dwHotTextColor = 0, m_dwPushedTextColor = 0, m_dwFocusedTextColor = 0;
  DWORD m_dwHotBkColor = 0;
};

}  // namespace kit
