// CButtonExUI: a button on a hover strip. Reports "mouseenter" and
// "mouseleave"; with "flag" set, leaving the cell's container hides the
// container's strips and buttons.
#pragma once
#include "kit/controls/ButtonUI.h"

namespace lumora {

class CButtonExUI : public kit::CButtonUI {
 public:
  kit::LPCTSTR GetClass() const override { return L"ButtonEx"; }
  void* GetInterface(kit::LPCTSTR name) override;

  bool GetFlag() const { return m_flag; }
  void SetFlag(bool flag) { m_flag = flag; }

  void DoEvent(kit::TEventUI& event) override;
  void SetAttribute(kit::LPCTSTR name, kit::LPCTSTR value) override;

 private:
  bool m_flag = false;
};

}  // namespace lumora
