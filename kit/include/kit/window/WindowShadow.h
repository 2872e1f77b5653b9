// CWindowShadow: the soft shadow a layout asks for (showshadow="true",
// shadowsize in pixels, shadowcolor ARGB). It is a click-through layered
// window of its own around the window, shaped as a frame so it never covers
// the window, and it follows the window's position, size and visibility.
#pragma once
#include <memory>

#include "kit/core/UIDefine.h"

typedef struct _cairo_surface cairo_surface_t;

namespace kit {

class CPaintManagerUI;

class CWindowShadow {
 public:
  CWindowShadow();
  ~CWindowShadow();
  CWindowShadow(const CWindowShadow&) = delete;
  CWindowShadow& operator=(const CWindowShadow&) = delete;

  // Reads the layout's shadow settings; true when a shadow is wanted.
  bool Configure(const CPaintManagerUI& manager);
  int GetSize() const { return m_size; }
  DWORD GetColor() const { return m_color; }

  // Makes the shadow window for `owner` (after the owner has its size).
  bool Create(HWND owner);
  // Follows the owner: place, size and show or hide as the owner is.
  void Update();
  HWND GetHWND() const;

  // The shadow picture for a window of w x h (premultiplied ARGB, (w + 2s) x (h + 2s)).
  cairo_surface_t* Render(int w, int h) const;

 private:
  class Wnd;
  std::unique_ptr<Wnd> m_wnd;
  HWND m_owner = nullptr;
  int m_size = 0;
  DWORD m_color = 0xFF333333;
  SIZE m_rendered{0, 0};
};

}  // namespace kit
