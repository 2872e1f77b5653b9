// CTabLayoutExUI: a tab layout whose new page slides in from the side
// (control timer 1200, 100 px per 2 ms tick).
#pragma once
#include "kit/controls/Layouts.h"

namespace lumora {

class CTabLayoutExUI : public kit::CTabLayoutUI {
 public:
  static constexpr UINT kSlideTimer = 1200;
  static constexpr int kSlideStep = 100;

  void* GetInterface(kit::LPCTSTR name) override;

  // direction 1: the page comes from the right, 0: from the left. Selecting a
  // lower index turns the direction to 0 unless keepDirection.
  bool SelectItemAnimated(int index, int direction = 1, bool keepDirection = false);
  bool IsSliding() const { return m_sliding; }
  int GetDirection() const { return m_direction; }
  const RECT& GetMovingRect() const { return m_moving; }

  void DoEvent(kit::TEventUI& event) override;
  void SetPos(RECT rc, bool bNeedInvalidate = true) override;

 private:
  void SlideStep();

  RECT m_moving{0, 0, 0, 0};
  int m_direction = 1;
  bool m_sliding = false;
};

}  // namespace lumora
