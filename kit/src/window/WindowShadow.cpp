/*
 * Draws a soft shadow around an owner window in a separate layered popup that ignores input.
 * Configure reads showshadow, shadowsize and shadowcolor from the manager's window attributes.
 * Create makes the popup for an existing owner. Update runs after moves, sizes, show changes and
 * system commands: it hides the popup for a hidden, minimised or maximised owner, renders again
 * only when the owner's size changes, and otherwise only moves it. The popup extends m_size pixels
 * past the owner on every side, and its region is a frame that leaves the owner's area out.
 */
#include "kit/window/WindowShadow.h"

#include <cairo.h>

#include <algorithm>

#include "kit/core/Attributes.h"
#include "kit/controls/PaintManagerUI.h"
#include "kit/native/Window.h"
#include "kit/native/WindowWnd.h"

namespace kit {

// The shadow's own window: shown, moved and painted by CWindowShadow only.
class CWindowShadow::Wnd : public CWindowWnd {
 public:
  LPCTSTR GetWindowClassName() const override { return L"KitWindowShadow"; }
};

CWindowShadow::CWindowShadow() = default;
CWindowShadow::~CWindowShadow() = default;

// Returns false unless showshadow parses true. Size defaults to 4 and is clamped to 0..64: 100
// becomes 64, and -3 becomes 0, which turns the shadow off. Without shadowcolor the previous
// m_color stays.
bool CWindowShadow::Configure(const CPaintManagerUI& manager) {
  LPCTSTR show = manager.GetWindowAttribute(L"showshadow");
  if (!show || !ParseBool(show)) return false;
  LPCTSTR size = manager.GetWindowAttribute(L"shadowsize");
  m_size = std::clamp(size ? ParseInt(size, 4) : 4, 0, 64);
  if (LPCTSTR color = manager.GetWindowAttribute(L"shadowcolor")) m_color = ParseColor(color);
  // For example 0x00333333 becomes 0xFF333333, so a fully transparent colour cannot be given.
  if ((m_color >> 24) == 0) m_color |= 0xFF000000;  // "#333333" written without alpha
  return m_size > 0;
}

HWND CWindowShadow::GetHWND() const { return m_wnd ? m_wnd->GetHWND() : nullptr; }

bool CWindowShadow::Create(HWND owner) {
  if (m_size <= 0 || !IsWindow(owner)) return false;
  m_owner = owner;
  // The popup starts at 1x1, and Update gives it its real size and place. On failure it is reset
  // so GetHWND returns null.
  m_wnd = std::make_unique<Wnd>();
  // Owned by the window, so it goes when the window goes; never takes a click or the focus.
  if (!m_wnd->Create(owner, L"", WS_POPUP, WS_EX_LAYERED | WS_EX_TRANSPARENT | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, 0,
                     0, 1, 1)) {
    m_wnd.reset();
    return false;
  }
  Update();
  return true;
}

cairo_surface_t* CWindowShadow::Render(int w, int h) const {
  const int s = m_size;
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w + 2 * s, h + 2 * s);
  cairo_t* cr = cairo_create(surface);
  const double r = ((m_color >> 16) & 0xFF) / 255.0, g = ((m_color >> 8) & 0xFF) / 255.0, b = (m_color & 0xFF) / 255.0,
               a = (m_color >> 24) / 255.0;
  // Rings from the outside in, darker towards the window.
  for (int i = 0; i < s; ++i) {
    const double strength = (i + 1.0) / (s + 1.0);
    cairo_set_source_rgba(cr, r, g, b, a * strength * strength * 0.8);
    cairo_rectangle(cr, i + 0.5, i + 0.5, w + 2.0 * (s - i) - 1.0, h + 2.0 * (s - i) - 1.0);
    cairo_set_line_width(cr, 1.0);
    cairo_stroke(cr);
  }
  // Nothing under the window itself.
  cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
  cairo_rectangle(cr, s, s, w, h);
  cairo_fill(cr);
  cairo_destroy(cr);
  cairo_surface_flush(surface);
  return surface;
}

void CWindowShadow::Update() {
  HWND shadow = GetHWND();
  if (!IsWindow(shadow) || !IsWindow(m_owner)) return;
  if (!IsWindowVisible(m_owner) || IsIconic(m_owner) || IsZoomed(m_owner)) {
    if (IsWindowVisible(shadow)) kit::ShowWindow(shadow, SW_HIDE);
    return;
  }
  RECT rc{};
  GetWindowRect(m_owner, &rc);
  const int w = rc.right - rc.left, h = rc.bottom - rc.top, s = m_size;
  if (w <= 0 || h <= 0) return;
  // Only a size change costs a new render. After a hide and show at the same size, the popup is
  // only moved.
  if (m_rendered.cx != w || m_rendered.cy != h) {
    cairo_surface_t* picture = Render(w, h);
    UpdateLayeredWindow(shadow, picture, rc.left - s, rc.top - s);
    cairo_surface_destroy(picture);
    m_rendered = SIZE{w, h};
    // A frame: the outer edge, then the window's rectangle the other way round.
    const int W = w + 2 * s, H = h + 2 * s;
    SetWindowRgn(shadow,
                 {{0, 0}, {W, 0}, {W, H}, {0, H}, {0, s}, {s, s}, {s, H - s}, {W - s, H - s}, {W - s, s}, {0, s}});
  } else {
    // Keeps size and stacking order and does not activate the shadow.
    SetWindowPos(shadow, nullptr, rc.left - s, rc.top - s, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  if (!IsWindowVisible(shadow)) kit::ShowWindow(shadow, SW_SHOWNOACTIVATE);
}

}  // namespace kit
