// The notification record a window's Notify handler receives.
#pragma once
#include "kit/core/DuiString.h"

namespace kit {

struct TNotifyUI {
  CDuiString sType;        // "click", "selectchanged", "itemselect", ...
  CDuiString sVirtualWnd;  // kept for layouts that name a virtual window; usually empty
  CControlUI* pSender = nullptr;
  DWORD dwTimestamp = 0;
  POINT ptMouse{0, 0};
  WPARAM wParam = 0;
  LPARAM lParam = 0;
};

}  // namespace kit
