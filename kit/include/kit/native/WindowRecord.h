// The record behind an HWND: the window functions keep it, the hosts read it
// (tests that look at a window's state may too).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "kit/core/UIDefine.h"

typedef struct _cairo_surface cairo_surface_t;

namespace kit {
class CWindowWnd;
}

struct HWND__ {
  kit::CWindowWnd* window = nullptr;  // receives the messages
  std::uint64_t serial = 0;           // tells a reused address from the window that was there
  HWND owner = nullptr;
  DWORD style = 0;
  DWORD exStyle = 0;
  RECT rect{0, 0, 0, 0};   // screen coordinates
  std::wstring title;      // what window lists and the task bar show
  std::wstring className;  // the window's class: the X WM_WINDOW_ROLE
  bool visible = false;
  bool enabled = true;
  bool destroying = false;
  bool minimized = false;
  bool maximized = false;
  bool topmost = false;
  bool messageOnly = false;  // no native window: messages and timers only
  BYTE alpha = 255;
  std::vector<POINT> region;                // window coordinates; empty = whole window
  cairo_surface_t* layeredImage = nullptr;  // per-pixel alpha content (UpdateLayeredWindow)
  cairo_t* paintContext = nullptr;          // valid during WM_PAINT
  UINT* modalResult = nullptr;              // where Close(result) lands while modal
  UINT icon = 0;                            // resource number of the window icon
  SIZE minSize{0, 0};                       // user sizes allowed (0 = no limit)
  SIZE maxSize{0, 0};
  DWORD activationTime = 0;  // X time of the request being answered (0 = now)
  void* native = nullptr;    // the host's data
};
