// CDragButtonUI: the pendant's button. Reports the raw pointer: "buttondown",
// "buttonup", "mousemove" (only while pressed) and "contextmenu"; a normal
// "click" still follows a press and release.
#pragma once
#include "kit/controls/ButtonUI.h"

namespace lumora {

class CDragButtonUI : public kit::CButtonUI {
 public:
  kit::LPCTSTR GetClass() const override { return L"DragButtonUI"; }
  void* GetInterface(kit::LPCTSTR name) override;
  bool IsButtonUp() const { return m_buttonUp; }
  void DoEvent(kit::TEventUI& event) override;

 private:
  bool m_buttonUp = true;
};

}  // namespace lumora
