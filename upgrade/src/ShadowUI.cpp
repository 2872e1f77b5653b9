/*
 * Draws a drop shadow for a skinned window in a separate click-through layered window. Attach
 * registers one shadow per parent in a static table and creates that window. The parent forwards
 * its messages to OnParentMessage, which tracks visibility in status_ and moves or redraws the
 * shadow. Refresh either paints a configured image around the parent or builds a blurred shadow
 * from the parent's window region in BuildShadow, then hands the premultiplied surface to the
 * layered window. Setters redraw at once only while the shadow is visible.
 */
#include "ShadowUI.h"

#include <cairo.h>
#include <gdk/gdk.h>

#include <algorithm>
#include <cmath>

namespace upgrade {
namespace {

constexpr DWORD kPopupWindow = 0x80880000;  // popup, border, system menu

// Maps each shadowed window to its shadow; Attach refuses a second shadow for the same parent and
// Detach removes the entry.
std::map<HWND, CShadowUI*>& ShadowTable() {
  static std::map<HWND, CShadowUI*> table;
  return table;
}

// Without a compositing manager an alpha window shows its premultiplied
// pixels as they are (a black frame); such a screen gets no shadow.
bool ScreenShowsAlpha() {
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return true;  // headless: the shadow is computed all the same
  GdkScreen* screen = gdk_display_get_default_screen(display);
  return screen && gdk_screen_is_composited(screen);
}

struct Span {
  int left = 0;
  int right = -1;  // right < left: empty
  bool Empty() const { return right < left; }
};

}  // namespace

class CShadowUI::ShadowWnd : public kit::CWindowWnd {
 public:
  kit::LPCTSTR GetWindowClassName() const override { return L"UmbraShadowWnd"; }
};

CShadowUI::CShadowUI() = default;

CShadowUI::~CShadowUI() { Detach(); }

void CShadowUI::Detach() {
  if (parent_) ShadowTable().erase(parent_);
  parent_ = nullptr;
  // The window is destroyed only if its handle still names a live window, since Detach also runs
  // on the parent's destroy messages.
  if (window_ && window_->GetHWND() && kit::IsWindow(window_->GetHWND())) kit::DestroyWindow(window_->GetHWND());
  window_.reset();
  status_ = 0;
}

HWND CShadowUI::ShadowWindow() const { return window_ ? window_->GetHWND() : nullptr; }

bool CShadowUI::SetSize(int size) {
  if (size < -20 || size > 20) return false;
  size_ = size;
  Redraw();
  return true;
}

bool CShadowUI::SetSharpness(unsigned value) {
  if (value > 20) return false;
  sharpness_ = value;
  Redraw();
  return true;
}

bool CShadowUI::SetDarkness(unsigned value) {
  if (value > 255) return false;
  darkness_ = value;
  Redraw();
  return true;
}

bool CShadowUI::SetOffset(int x, int y) {
  if (x < -20 || x > 20 || y < -20 || y > 20) return false;
  offsetX_ = x;
  offsetY_ = y;
  Redraw();
  return true;
}

bool CShadowUI::SetColor(std::uint32_t rgb) {
  color_ = rgb & 0xFFFFFF;
  Redraw();
  return true;
}

bool CShadowUI::SetImage(const std::wstring& name) {
  if (name.empty()) return false;
  image_ = name;
  imageMode_ = true;
  Redraw();
  return true;
}

bool CShadowUI::SetImageCorners(int left, int top, int right, int bottom) {
  if (left < 0 || top < 0 || right < 0 || bottom < 0) return false;
  corners_ = RECT{left, top, right, bottom};
  Redraw();
  return true;
}

void CShadowUI::CopySettingsTo(CShadowUI* other) const {
  if (!other) return;
  // An image shadow copies only the image and corners; size, darkness, color and offset of the
  // other shadow stay as they were.
  if (imageMode_) {
    other->SetImage(image_);
    other->SetImageCorners(corners_.left, corners_.top, corners_.right, corners_.bottom);
    return;
  }
  other->SetSize(size_);
  other->SetSharpness(sharpness_);
  other->SetDarkness(darkness_);
  other->SetColor(color_);
  other->SetOffset(offsetX_, offsetY_);
}

CShadowUI* CShadowUI::ForWindow(HWND parent) {
  const auto it = ShadowTable().find(parent);
  return it == ShadowTable().end() ? nullptr : it->second;
}

void CShadowUI::Redraw() {
  if (parent_ && (status_ & kVisible)) Refresh(parent_);
}

void CShadowUI::Attach(kit::CPaintManagerUI* manager) {
  if (!showShadow_ || !manager) return;
  HWND parent = manager->GetPaintWindow();
  // Nothing happens when no paint window exists yet, the window already has a shadow, or the
  // screen cannot show alpha.
  if (!parent || ShadowTable().count(parent) || !ScreenShowsAlpha()) return;
  manager_ = manager;
  parent_ = parent;
  ShadowTable()[parent] = this;
  window_ = std::make_unique<ShadowWnd>();
  const DWORD style = (kit::GetWindowStyle(parent) & WS_CAPTION) | kPopupWindow;
  window_->Create(parent, L"", style, WS_EX_LAYERED | WS_EX_TRANSPARENT, kit::CW_USEDEFAULT, 0, 0, 0);
  // A hidden parent leaves the shadow enabled but not shown; a maximized or minimized one marks
  // the parent visible but keeps the shadow hidden.
  if (!kit::IsWindowVisible(parent)) {
    status_ = kEnabled;
  } else if (kit::IsZoomed(parent) || kit::IsIconic(parent)) {
    status_ = kEnabled | kParentVisible;
  } else {
    status_ = kEnabled | kVisible | kParentVisible;
    kit::ShowWindow(window_->GetHWND(), SW_SHOWNOACTIVATE);
    Refresh(parent);
  }
}

void CShadowUI::OnParentMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (!parent_ || !window_) return;
  HWND shadow = window_->GetHWND();
  switch (msg) {
    case WM_MOVE:
      if (status_ & kVisible) {
        RECT rc{};
        kit::GetWindowRect(parent_, &rc);
        // Only the position changes on a move: the image shadow sits corners_ up and left of the
        // parent, the built one size_ minus the offset away.
        const int x = imageMode_ ? rc.left - corners_.left : rc.left + offsetX_ - size_;
        const int y = imageMode_ ? rc.top - corners_.top : rc.top + offsetY_ - size_;
        kit::SetWindowPos(shadow, nullptr, x, y, 0, 0, kit::SWP_NOSIZE | kit::SWP_NOZORDER | kit::SWP_NOACTIVATE);
      }
      break;
    case WM_SIZE:
      if (!(status_ & kEnabled)) break;
      if (wParam == kit::SIZE_MAXIMIZED || wParam == kit::SIZE_MINIMIZED) {
        kit::ShowWindow(shadow, SW_HIDE);
        status_ &= ~kVisible;
      } else if (status_ & kParentVisible) {
        const std::uint32_t size = static_cast<std::uint32_t>(lParam);
        // lParam packs the width low and the height high; if either grew, the redraw waits for the
        // next WM_PAINT, otherwise it happens now.
        if (LOWORD(size) > LOWORD(lastSize_) || HIWORD(size) > HIWORD(lastSize_)) {
          updatePending_ = true;
        } else {
          Refresh(parent_);
        }
        if (!(status_ & kVisible)) {
          kit::ShowWindow(shadow, SW_SHOWNOACTIVATE);
          status_ |= kVisible;
        }
      }
      // Recorded even while hidden, maximized or minimized, so the next size compares against the
      // latest one.
      lastSize_ = static_cast<std::uint32_t>(lParam);
      break;
    case WM_PAINT:
      if (updatePending_) {
        updatePending_ = false;
        Refresh(parent_);
      }
      break;
    case WM_SHOWWINDOW:
      if (!(status_ & kEnabled)) break;
      // Hiding the parent clears both visible bits; showing it again sets them and defers the
      // redraw to WM_PAINT.
      if (!wParam) {
        kit::ShowWindow(shadow, SW_HIDE);
        status_ &= ~(kVisible | kParentVisible);
      } else if (!(status_ & kParentVisible)) {
        updatePending_ = true;
        kit::ShowWindow(shadow, SW_SHOWNOACTIVATE);
        status_ |= kVisible | kParentVisible;
      }
      break;
    case kit::WM_EXITSIZEMOVE:
      if (status_ & kVisible) Refresh(parent_);
      break;
    case WM_DESTROY:
    // After the first destroy message detaches, the second finds parent_ null and returns at the
    // top.
    case kit::WM_NCDESTROY: Detach(); break;
    default: break;
  }
}

void CShadowUI::Refresh(HWND parent) {
  if (!window_ || !kit::IsWindow(parent)) return;
  RECT rc{};
  kit::GetWindowRect(parent, &rc);
  const int pw = rc.right - rc.left, ph = rc.bottom - rc.top;
  cairo_surface_t* surface = nullptr;
  int x = 0, y = 0;
  if (imageMode_) {
    // With no image or no paint manager nothing is redrawn and the old picture stays.
    if (image_.empty() || !manager_) return;
    // The image surface grows by the corners on each side, e.g. a 400x300 parent with all corners
    // 10 gives 420x320.
    const int w = pw + corners_.left + corners_.right, h = ph + corners_.top + corners_.bottom;
    surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* cr = cairo_create(surface);
    const std::wstring spec = L"file='" + image_ + L"' corner='" + std::to_wstring(corners_.left) + L"," +
                              std::to_wstring(corners_.top) + L"," + std::to_wstring(corners_.right) + L"," +
                              std::to_wstring(corners_.bottom) + L"' hole='true'";
    const RECT all{0, 0, w, h};
    const bool drawn = kit::CRenderEngine::DrawImageString(cr, manager_, all, all, spec.c_str());
    cairo_destroy(cr);
    if (!drawn) {
      cairo_surface_destroy(surface);
      return;
    }
    x = rc.left - corners_.left;
    y = rc.top - corners_.top;
  } else {
    // Built from the parent's region points; a region of fewer than three points gives a fully
    // transparent surface.
    surface = BuildShadow(pw, ph, kit::GetWindowRgn(parent));
    x = rc.left + offsetX_ - size_;
    y = rc.top + offsetY_ - size_;
  }
  kit::UpdateLayeredWindow(window_->GetHWND(), surface, x, y);
  cairo_surface_destroy(surface);
}

cairo_surface_t* CShadowUI::BuildShadow(int pw, int ph, const std::vector<POINT>& region) const {
  // The bitmap reaches size_ pixels past the parent on every side, e.g. a 400x300 parent with size
  // 8 gives 416x316, and is at least 1x1.
  const int w = std::max(1, pw + 2 * size_), h = std::max(1, ph + 2 * size_);
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  // Flushed before the raw pixel writes and marked dirty after them, as cairo requires for direct
  // data access.
  cairo_surface_flush(surface);
  unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  auto pixel = [&](int px, int py) -> std::uint32_t& {
    return *reinterpret_cast<std::uint32_t*>(data + py * stride + px * 4);
  };
  if (region.size() < 3 || pw <= 0 || ph <= 0) {
    cairo_surface_mark_dirty(surface);
    return surface;  // no window region: no shadow
  }

  // Inside test of the region polygon (even-odd), in parent coordinates.
  auto inside = [&](int px, int py) {
    bool in = false;
    // Pixel centres are tested; an edge toggles the result when it crosses the row to the right of
    // the centre.
    const double tx = px + 0.5, ty = py + 0.5;
    for (size_t i = 0, j = region.size() - 1; i < region.size(); j = i++) {
      const POINT& a = region[i];
      const POINT& b = region[j];
      if ((a.y > ty) != (b.y > ty) && tx < double(b.x - a.x) * (ty - a.y) / double(b.y - a.y) + a.x) in = !in;
    }
    return in;
  };

  // One span per bitmap row; the size rows above and below stay empty.
  std::vector<Span> spans(h);
  // Each parent row becomes one span from its first to its last inside pixel, so notches within a
  // row are filled; rows with no inside pixel stay empty.
  for (int py = 0; py < ph; ++py) {
    const int row = py + size_;
    if (row < 0 || row >= h) continue;
    int l = 0;
    while (l < pw && !inside(l, py)) ++l;
    if (l == pw) continue;
    int r = pw - 1;
    while (r > l && !inside(r, py)) --r;
    spans[row] = Span{l + size_, r + size_};
  }
  // The unshrunk spans are kept so the parent's own area can be cut out at the end.
  const std::vector<Span> parentSpans = spans;

  // Runs sharpness_ minus size_ passes, none when size_ is at least sharpness_. Each pass narrows
  // a span by one past the narrowest of it and its neighbours and empties edge rows, e.g. size 2
  // and sharpness 5 take three pixels off every side of a rectangle.
  for (int pass = 0; pass < static_cast<int>(sharpness_) - size_; ++pass) {
    std::vector<Span> shrunk = spans;
    for (int row = 0; row < h; ++row) {
      if (spans[row].Empty()) continue;
      int left = spans[row].left, right = spans[row].right;
      for (int n = row - 1; n <= row + 1; n += 2) {
        if (n < 0 || n >= h || spans[n].Empty()) {
          left = right + 1;  // an edge row vanishes
          continue;
        }
        left = std::max(left, spans[n].left);
        right = std::min(right, spans[n].right);
      }
      shrunk[row] = Span{left + 1, right - 1};
    }
    spans.swap(shrunk);
  }

  const std::uint32_t darkness = darkness_;
  auto premultiplied = [&](std::uint32_t alpha) {
    const std::uint32_t r = ((color_ >> 16) & 0xFF) * alpha / 255;
    const std::uint32_t g = ((color_ >> 8) & 0xFF) * alpha / 255;
    const std::uint32_t b = (color_ & 0xFF) * alpha / 255;
    return (alpha << 24) | (r << 16) | (g << 8) | b;
  };
  // With size 8 and sharpness 5, n = 8 and c = 3: kernel points closer than 3 get full darkness,
  // and alpha falls linearly to about 150*(1-5/6) = 25 at distance 8 with darkness 150.
  const int n = std::max(static_cast<int>(sharpness_), size_);
  const int c = std::max(0, size_ - static_cast<int>(sharpness_));
  const int side = 2 * n + 1;
  std::vector<std::uint32_t> kernel(side * side, 0);
  for (int ky = -n; ky <= n; ++ky) {
    for (int kx = -n; kx <= n; ++kx) {
      const double d = std::sqrt(double(kx * kx + ky * ky));
      std::uint32_t alpha = 0;
      if (d < c) {
        alpha = darkness;
      } else if (d <= n) {
        alpha = static_cast<std::uint32_t>((1.0 - (d - c) / (sharpness_ + 1.0)) * darkness) & 0xFF;
      }
      kernel[(ky + n) * side + kx + n] = premultiplied(alpha);
    }
  }
  // Stamps the kernel centred on a pixel and keeps the larger packed value; alpha is the top byte
  // and every channel grows with it, so the darker shadow wins.
  auto lay = [&](int cx, int cy) {
    for (int ky = -n; ky <= n; ++ky) {
      const int py = cy + ky;
      if (py < 0 || py >= h) continue;
      for (int kx = -n; kx <= n; ++kx) {
        const int px = cx + kx;
        if (px < 0 || px >= w) continue;
        std::uint32_t& dst = pixel(px, py);
        dst = std::max(dst, kernel[(ky + n) * side + kx + n]);
      }
    }
  };

  for (int row = 0; row < h; ++row) {
    const Span& s = spans[row];
    if (s.Empty()) continue;
    // Rows at the top or bottom of a run of spans get the kernel along their whole width; other
    // rows get it only on the stretches their two neighbours do not both cover, which is where the
    // outline lies.
    const bool edgeRow = row == 0 || row == h - 1 || spans[row - 1].Empty() || spans[row + 1].Empty();
    if (edgeRow) {
      for (int x = s.left; x <= s.right; ++x) lay(x, row);
      continue;
    }
    const int leftEnd = std::min(s.right, std::max(spans[row - 1].left, spans[row + 1].left));
    for (int x = s.left; x <= leftEnd; ++x) lay(x, row);
    const int rightStart = std::max(s.left, std::min(spans[row - 1].right, spans[row + 1].right));
    for (int x = rightStart; x <= s.right; ++x) lay(x, row);
  }

  // The shrunk interior is then filled solid, over any kernel stamps.
  const std::uint32_t solid = premultiplied(darkness);
  for (int row = 0; row < h; ++row) {
    const Span& s = spans[row];
    for (int x = std::max(0, s.left); x <= std::min(w - 1, s.right); ++x) pixel(x, row) = solid;
  }
  // Nothing shows through the window itself.
  for (int row = 0; row < h; ++row) {
    const Span& s = parentSpans[row];
    if (s.Empty()) continue;
    // Shifting back by the offset puts the cleared area exactly under the parent on screen, since
    // the whole bitmap is placed shifted by the offset.
    const int by = row - offsetY_;
    if (by < 0 || by >= h) continue;
    for (int x = std::max(0, s.left - offsetX_); x <= std::min(w - 1, s.right - offsetX_); ++x) pixel(x, by) = 0;
  }
  cairo_surface_mark_dirty(surface);
  return surface;
}

}  // namespace upgrade
