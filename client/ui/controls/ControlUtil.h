// Small helpers the custom controls share.
#pragma once
#include "kit/controls/ControlUI.h"
#include "kit/controls/PaintManagerUI.h"

namespace lumora {

// Strictly inside: a pointer on the edge counts as outside.
inline bool StrictlyInside(const RECT& rc, POINT pt) {
  return pt.x > rc.left && pt.x < rc.right && pt.y > rc.top && pt.y < rc.bottom;
}

// Sends a notification from `sender` through its window (nothing without one).
inline void SendControlNotify(kit::CControlUI* control, kit::CControlUI* sender, kit::LPCTSTR type, WPARAM wParam = 0,
                              LPARAM lParam = 0) {
  if (control && control->GetManager()) control->GetManager()->SendNotify(sender, type, wParam, lParam);
}

}  // namespace lumora
