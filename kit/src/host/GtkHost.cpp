/*
 * Runs kit windows on GTK 3 under X11. Each kit window gets a Native record: a borderless
 * toplevel, a fixed container holding a drawing-area canvas, and an input-method context. GTK
 * signals on these become Win32-style messages sent to the window. Painting goes through WM_PAINT
 * with a cairo context parked in the window's paintContext for the length of the send. Timers are
 * GLib timeouts kept per window, posted messages drain from one idle callback armed by Wake, and
 * since any sent message may destroy the window, handlers check IsWindow again after sending. A
 * static initializer makes this the default host, and StartGtk opens the X display with retries.
 */
#include "kit/host/GtkHost.h"

#include <gdk/gdkx.h>
#include <X11/extensions/Xrandr.h>
#include <X11/extensions/shape.h>
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "kit/core/Log.h"
#include "kit/host/HeadlessHost.h"
#include "kit/core/ResourceLoader.h"
#include "kit/native/DesktopServices.h"
#include "kit/native/Window.h"
#include "kit/native/WindowRecord.h"
#include "platform/product_files.h"

namespace kit {

// GtkWebView.cpp: a web view in the window's fixed container (nullptr without WebKit).
std::unique_ptr<IWebView> MakeGtkWebView(GtkWidget* fixed, IWebViewEvents* events);
// Called by DefaultGtkDesktop, and only once a default display exists.
std::unique_ptr<IDesktopServices> MakeGtkDesktopServices();

namespace {

// Payload of one GLib timeout: the window and kit timer id reported in WM_TIMER. The source owns
// it, and its destroy notify frees it whenever the source is removed.
struct TimerData {
  HWND hWnd;
  UINT_PTR id;
};

// What the GTK host keeps per window.
struct Native {
  // Back pointer from GTK callbacks to the kit window. DestroyNative clears it, so signals
  // arriving late find no window and do nothing.
  HWND hWnd = nullptr;
  // The widgets and the input context stay null for a message-only window, which only keeps
  // timers.
  GtkWidget* window = nullptr;
  GtkWidget* fixed = nullptr;
  GtkWidget* canvas = nullptr;
  GtkIMContext* im = nullptr;
  // Kit timer id to GLib source id, so a timer can be replaced or removed by id.
  std::map<UINT_PTR, guint> timers;
  // Last tooltip text given to the canvas, so the same text is not set again on every hover
  // update.
  std::string tooltip;
  // Last icon id applied. Starting at 0 means a window with icon 0 never touches its icon.
  UINT appliedIcon = 0;
  // Last size limits turned into hints. Starting at zero means limits that are all zero send no
  // hints at all.
  SIZE appliedMin{0, 0}, appliedMax{0, 0};
  cairo_region_t* alphaShape = nullptr;  // opaque part of a layered window, without a compositor
  // The alpha shape region is owned here and freed with the record.
  ~Native() {
    if (alphaShape) cairo_region_destroy(alphaShape);
  }
};

// Null before CreateNative and after DestroyNative.
Native* N(HWND hWnd) { return static_cast<Native*>(hWnd->native); }

// Maps GDK modifier bits to MK_ flags, taking Mod1 as Alt. For example, Shift+Ctrl gives
// MK_SHIFT|MK_CONTROL.
WORD Modifiers(guint state) {
  WORD mods = 0;
  if (state & GDK_SHIFT_MASK) mods |= MK_SHIFT;
  if (state & GDK_CONTROL_MASK) mods |= MK_CONTROL;
  if (state & GDK_MOD1_MASK) mods |= MK_ALT;
  return mods;
}

// A window takes input only while its back pointer is set, it still exists, and it is enabled.
bool TakesInput(Native* n) { return n->hWnd && IsWindow(n->hWnd) && IsWindowEnabled(n->hWnd); }

// The window an input event is for, with the event's keyboard modifiers noted;
// null while the window takes no input.
Native* InputWindow(gpointer data, guint state) {
  auto* n = static_cast<Native*>(data);
  if (!TakesInput(n)) return nullptr;
  // The modifiers are recorded before any message goes out, so handlers that read the modifier
  // state see this event's keys.
  SetModifierState(Modifiers(state));
  return n;
}

// Canvas-relative coordinates are truncated to int and packed into one LPARAM.
LPARAM ClientPoint(double x, double y) { return MAKELPARAM(static_cast<int>(x), static_cast<int>(y)); }

// Keypad keys collapse onto their main-keyboard keys. Keys without a mapping give 0, and OnKey
// then sends nothing.
UINT VirtualKey(guint keyval) {
  switch (keyval) {
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter: return VK_RETURN;
    case GDK_KEY_Escape: return VK_ESCAPE;
    case GDK_KEY_Tab:
    case GDK_KEY_ISO_Left_Tab: return VK_TAB;
    case GDK_KEY_BackSpace: return VK_BACK;
    case GDK_KEY_Delete:
    case GDK_KEY_KP_Delete: return VK_DELETE;
    case GDK_KEY_Left:
    case GDK_KEY_KP_Left: return VK_LEFT;
    case GDK_KEY_Right:
    case GDK_KEY_KP_Right: return VK_RIGHT;
    case GDK_KEY_Up:
    case GDK_KEY_KP_Up: return VK_UP;
    case GDK_KEY_Down:
    case GDK_KEY_KP_Down: return VK_DOWN;
    case GDK_KEY_Home:
    case GDK_KEY_KP_Home: return VK_HOME;
    case GDK_KEY_End:
    case GDK_KEY_KP_End: return VK_END;
    case GDK_KEY_Page_Up:
    case GDK_KEY_KP_Page_Up: return VK_PRIOR;
    case GDK_KEY_Page_Down:
    case GDK_KEY_KP_Page_Down: return VK_NEXT;
    case GDK_KEY_space: return VK_SPACE;
    default: break;
  }
  // Letters map to upper case either way: keyval 'c' and keyval 'C' both give 'C' (0x43).
  if (keyval >= GDK_KEY_a && keyval <= GDK_KEY_z) return 'A' + (keyval - GDK_KEY_a);
  if (keyval >= GDK_KEY_A && keyval <= GDK_KEY_Z) return 'A' + (keyval - GDK_KEY_A);
  if (keyval >= GDK_KEY_0 && keyval <= GDK_KEY_9) return '0' + (keyval - GDK_KEY_0);
  // F1 to F12 run consecutively in both sets, so GDK_KEY_F5 gives VK_F1 + 4.
  if (keyval >= GDK_KEY_F1 && keyval <= GDK_KEY_F12) return VK_F1 + (keyval - GDK_KEY_F1);
  return 0;
}

// Without a compositing manager X has no per-pixel alpha and the clear parts of
// a layered window would show black: cut the window to its opaque pixels then.
// GDK keeps a toplevel's bounding shape to itself here, so the shape goes to
// the X server directly. A window that sets its own region keeps it.
void PushAlphaShape(Native* n) {
  GdkWindow* gdk = gtk_widget_get_window(n->window);
  if (!gdk || !GDK_IS_X11_WINDOW(gdk)) return;
  Display* dpy = GDK_WINDOW_XDISPLAY(gdk);
  const Window xid = GDK_WINDOW_XID(gdk);
  // No region means the bounding mask is reset to None, and the window is a full rectangle again.
  if (!n->alphaShape) {
    XShapeCombineMask(dpy, xid, ShapeBounding, 0, 0, 0 /* None */, ShapeSet);
    return;
  }
  // cairo regions list their rectangles banded by rows, which is the YXBanded order declared to X.
  const int count = cairo_region_num_rectangles(n->alphaShape);
  std::vector<XRectangle> rects(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    cairo_rectangle_int_t r;
    cairo_region_get_rectangle(n->alphaShape, i, &r);
    // X rectangles hold 16-bit values, hence the narrowing casts.
    rects[static_cast<size_t>(i)] = {static_cast<short>(r.x), static_cast<short>(r.y),
                                     static_cast<unsigned short>(r.width), static_cast<unsigned short>(r.height)};
  }
  XShapeCombineRectangles(dpy, xid, ShapeBounding, 0, 0, rects.data(), count, ShapeSet, YXBanded);
}

// The X shape is set in device pixels: the region comes from the picture's own
// pixels, whatever scale it is drawn at.
void ShapeFromAlpha(Native* n, cairo_surface_t* image) {
  // A composited screen keeps per-pixel alpha, so the region stays null and any earlier shape is
  // dropped.
  const bool composited = gdk_screen_is_composited(gtk_widget_get_screen(n->window));
  double scaleX = 1, scaleY = 1;
  cairo_surface_get_device_scale(image, &scaleX, &scaleY);
  // The scale is reset to 1 for the region, so the region is measured in the picture's own pixels.
  // At scale 2, a 100x50 window's picture is 200x100. The scale is then restored because the
  // caller still paints the picture at that scale.
  cairo_surface_set_device_scale(image, 1, 1);
  cairo_region_t* region = composited ? nullptr : gdk_cairo_region_create_from_surface(image);
  cairo_surface_set_device_scale(image, scaleX, scaleY);
  // The same shape as last time skips the round trip to the X server.
  if (n->alphaShape && region && cairo_region_equal(region, n->alphaShape)) {
    cairo_region_destroy(region);
    return;
  }
  // No shape before and none now leaves nothing to clear.
  if (!n->alphaShape && !region) return;
  if (n->alphaShape) cairo_region_destroy(n->alphaShape);
  // Takes ownership of the new region. A null region clears the X shape in PushAlphaShape.
  n->alphaShape = region;
  PushAlphaShape(n);
}

// A layered window is drawn into a picture of its own first, so that its alpha
// can also shape the window. The picture has the window's device pixels (twice
// as many each way at scale 2), so the drawing stays sharp and the shape fits.
gboolean DrawLayered(Native* n, cairo_t* cr) {
  HWND hWnd = n->hWnd;
  const int w = gtk_widget_get_allocated_width(n->canvas), h = gtk_widget_get_allocated_height(n->canvas);
  const int scale = std::max(1, gtk_widget_get_scale_factor(n->canvas));
  // The size is at least 1x1, times the scale. A 300x200 canvas at scale 2 gets a 600x400 picture.
  cairo_surface_t* image =
      cairo_image_surface_create(CAIRO_FORMAT_ARGB32, std::max(w, 1) * scale, std::max(h, 1) * scale);
  cairo_surface_set_device_scale(image, scale, scale);
  cairo_t* off = cairo_create(image);
  // A window that holds a prepared image has that image copied in. Any other window paints itself
  // through WM_PAINT into the off-screen context.
  if (hWnd->layeredImage) {
    cairo_set_source_surface(off, hWnd->layeredImage, 0, 0);
    cairo_paint(off);
  } else {
    // paintContext is what the window's WM_PAINT handler draws into. It is valid only for the
    // length of the send.
    hWnd->paintContext = off;
    SendMessage(hWnd, WM_PAINT, 0, 0);
  }
  cairo_destroy(off);
  // WM_PAINT may destroy the window. Then nothing of it is touched and the picture is only freed.
  if (IsWindow(hWnd)) {
    hWnd->paintContext = nullptr;
    // An explicit polygon region (set in ApplyLook) takes the place of the alpha shape.
    if (hWnd->region.empty()) ShapeFromAlpha(n, image);
    // SOURCE replaces the window's pixels, alpha included, instead of blending over what was drawn
    // before.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(cr, image, 0, 0);
    cairo_paint(cr);
  }
  cairo_surface_destroy(image);
  return TRUE;
}

// Three paths: layered windows draw off-screen, a prepared image is painted as is, and any other
// window gets WM_PAINT straight into GTK's context.
gboolean OnDraw(GtkWidget*, cairo_t* cr, gpointer data) {
  auto* n = static_cast<Native*>(data);
  HWND hWnd = n->hWnd;
  if (!hWnd || !IsWindow(hWnd)) return TRUE;
  if (hWnd->exStyle & WS_EX_LAYERED) return DrawLayered(n, cr);
  if (hWnd->layeredImage) {
    cairo_set_source_surface(cr, hWnd->layeredImage, 0, 0);
    cairo_paint(cr);
    return TRUE;
  }
  hWnd->paintContext = cr;
  SendMessage(hWnd, WM_PAINT, 0, 0);
  // paintContext is cleared only if the window survived its WM_PAINT.
  if (IsWindow(hWnd)) hWnd->paintContext = nullptr;
  return TRUE;
}

gboolean OnMotion(GtkWidget*, GdkEventMotion* e, gpointer data) {
  Native* n = InputWindow(data, e->state);
  if (!n) return TRUE;
  // Only the left button's held state goes into wParam, so dragging with another button reports 0.
  SendMessage(n->hWnd, WM_MOUSEMOVE, (e->state & GDK_BUTTON1_MASK) ? MK_LBUTTON : 0, ClientPoint(e->x, e->y));
  return TRUE;
}

gboolean OnButtonPress(GtkWidget*, GdkEventButton* e, gpointer data) {
  Native* n = InputWindow(data, e->state);
  if (!n) return TRUE;
  HWND hWnd = n->hWnd;
  // The canvas takes keyboard focus on any press by a window that accepts input.
  gtk_widget_grab_focus(n->canvas);
  if (e->button == 1) {
    // The hit test gets root (screen) coordinates. Caption and border answers then hand moves and
    // resizes to the window manager.
    const LRESULT hit =
        SendMessage(hWnd, WM_NCHITTEST, 0, MAKELPARAM(static_cast<int>(e->x_root), static_cast<int>(e->y_root)));
    // The hit-test handler may have destroyed the window.
    if (!IsWindow(hWnd)) return TRUE;
    if (hit == HTCAPTION) {
      // A double press on the caption asks for SC_MAXIMIZE_BY_CAPTION, and a single press starts a
      // window-manager move. Other press types on the caption do nothing.
      if (e->type == GDK_2BUTTON_PRESS) SendMessage(hWnd, WM_SYSCOMMAND, SC_MAXIMIZE_BY_CAPTION, 0);
      else if (e->type == GDK_BUTTON_PRESS)
        gtk_window_begin_move_drag(GTK_WINDOW(n->window), e->button, static_cast<int>(e->x_root),
                                   static_cast<int>(e->y_root), e->time);
      return TRUE;
    }
    // Built once on first use and shared by every window.
    static const std::map<LRESULT, GdkWindowEdge> edges = {{HTLEFT, GDK_WINDOW_EDGE_WEST},
                                                           {HTRIGHT, GDK_WINDOW_EDGE_EAST},
                                                           {HTTOP, GDK_WINDOW_EDGE_NORTH},
                                                           {HTBOTTOM, GDK_WINDOW_EDGE_SOUTH},
                                                           {HTTOPLEFT, GDK_WINDOW_EDGE_NORTH_WEST},
                                                           {HTTOPRIGHT, GDK_WINDOW_EDGE_NORTH_EAST},
                                                           {HTBOTTOMLEFT, GDK_WINDOW_EDGE_SOUTH_WEST},
                                                           {HTBOTTOMRIGHT, GDK_WINDOW_EDGE_SOUTH_EAST}};
    auto edge = edges.find(hit);
    // Only a single press starts a resize. A double press on an edge falls through and arrives as
    // WM_LBUTTONDBLCLK.
    if (edge != edges.end() && e->type == GDK_BUTTON_PRESS) {
      gtk_window_begin_resize_drag(GTK_WINDOW(n->window), edge->second, e->button, static_cast<int>(e->x_root),
                                   static_cast<int>(e->y_root), e->time);
      return TRUE;
    }
    // GTK reports the second press of a double-click both as a plain press and as
    // GDK_2BUTTON_PRESS, so the window sees down, down, double-click.
    if (e->type == GDK_BUTTON_PRESS) SendMessage(hWnd, WM_LBUTTONDOWN, MK_LBUTTON, ClientPoint(e->x, e->y));
    else if (e->type == GDK_2BUTTON_PRESS) SendMessage(hWnd, WM_LBUTTONDBLCLK, MK_LBUTTON, ClientPoint(e->x, e->y));
  } else if (e->button == 3 && e->type == GDK_BUTTON_PRESS) {
    // The right button reacts to single presses only. The middle and other buttons send nothing.
    SendMessage(hWnd, WM_RBUTTONDOWN, MK_RBUTTON, ClientPoint(e->x, e->y));
  }
  return TRUE;
}

gboolean OnButtonRelease(GtkWidget*, GdkEventButton* e, gpointer data) {
  Native* n = InputWindow(data, e->state);
  if (!n) return TRUE;
  HWND hWnd = n->hWnd;
  if (e->button == 1) {
    // Release messages carry wParam 0, with no button state.
    SendMessage(hWnd, WM_LBUTTONUP, 0, ClientPoint(e->x, e->y));
  } else if (e->button == 3) {
    SendMessage(hWnd, WM_RBUTTONUP, 0, ClientPoint(e->x, e->y));
    // The context menu follows the right release, and only if the release handler left the window
    // alive.
    if (IsWindow(hWnd)) SendMessage(hWnd, WM_CONTEXTMENU, 0, ClientPoint(e->x, e->y));
  }
  return TRUE;
}

gboolean OnScroll(GtkWidget*, GdkEventScroll* e, gpointer data) {
  auto* n = static_cast<Native*>(data);
  // Unlike the other input handlers, scrolling does not record the modifier state.
  if (!TakesInput(n)) return TRUE;
  int delta = 0;
  // Each event is one notch of 120, up positive. A smooth scroll counts as one notch whatever its
  // size: delta_y 0.3 gives -120. Horizontal scrolling and a zero delta send nothing.
  if (e->direction == GDK_SCROLL_UP) delta = 120;
  else if (e->direction == GDK_SCROLL_DOWN) delta = -120;
  else if (e->direction == GDK_SCROLL_SMOOTH) delta = e->delta_y < 0 ? 120 : e->delta_y > 0 ? -120 : 0;
  if (delta) SendMessage(n->hWnd, WM_MOUSEWHEEL, MAKEWPARAM(0, delta), ClientPoint(e->x, e->y));
  return TRUE;
}

gboolean OnLeave(GtkWidget*, GdkEventCrossing* e, gpointer data) {
  auto* n = static_cast<Native*>(data);
  // An INFERIOR crossing means the pointer moved into a child window of the canvas, so it has not
  // really left. FALSE lets GTK carry on.
  if (n->hWnd && IsWindow(n->hWnd) && e->detail != GDK_NOTIFY_INFERIOR) SendMessage(n->hWnd, WM_MOUSELEAVE, 0, 0);
  return FALSE;
}

gboolean OnKey(GtkWidget*, GdkEventKey* e, gpointer data) {
  Native* n = InputWindow(data, e->state);
  if (!n) return TRUE;
  const bool press = e->type == GDK_KEY_PRESS;
  const bool ctrl = (e->state & GDK_CONTROL_MASK) != 0;
  // Text goes through the input method (it commits characters, see OnCommit).
  if (!ctrl && gtk_im_context_filter_keypress(n->im, e)) return TRUE;
  // lParam is always 0, with no repeat count or scan code.
  if (UINT vk = VirtualKey(e->keyval)) SendMessage(n->hWnd, press ? WM_KEYDOWN : WM_KEYUP, vk, 0);
  return TRUE;
}

void OnCommit(GtkIMContext*, const gchar* text, gpointer data) {
  auto* n = static_cast<Native*>(data);
  if (!TakesInput(n)) return;
  HWND hWnd = n->hWnd;
  // Each wide character of the committed text becomes one WM_CHAR. Sending stops as soon as a
  // handler destroys the window.
  for (wchar_t ch : Utf8ToWide(text ? text : "")) {
    if (!IsWindow(hWnd)) return;
    SendMessage(hWnd, WM_CHAR, static_cast<WPARAM>(ch), 0);
  }
}

gboolean OnFocus(GtkWidget*, GdkEventFocus* e, gpointer data) {
  auto* n = static_cast<Native*>(data);
  if (!n->hWnd || !IsWindow(n->hWnd)) return FALSE;
  // The input method's focus follows the window's, so preedit and commits belong to the focused
  // window.
  if (e->in) gtk_im_context_focus_in(n->im);
  else gtk_im_context_focus_out(n->im);
  SendMessage(n->hWnd, e->in ? WM_SETFOCUS : WM_KILLFOCUS, 0, 0);
  return FALSE;
}

gboolean OnDelete(GtkWidget*, GdkEvent*, gpointer data) {
  auto* n = static_cast<Native*>(data);
  // A disabled window, for example one behind a modal dialog, ignores the close button.
  if (n->hWnd && IsWindow(n->hWnd) && IsWindowEnabled(n->hWnd)) SendMessage(n->hWnd, WM_SYSCOMMAND, SC_CLOSE, 0);
  return TRUE;  // the window object decides; GTK must not destroy it under us
}

gboolean OnConfigure(GtkWidget*, GdkEventConfigure* e, gpointer data) {
  auto* n = static_cast<Native*>(data);
  HWND hWnd = n->hWnd;
  if (!hWnd || !IsWindow(hWnd)) return FALSE;
  // The window manager moved or sized us (a drag, a resize): tell the window.
  RECT& rc = hWnd->rect;
  // e->x and e->y are compared with the kit rect to tell a move from a resize. Both can happen in
  // one event.
  const bool moved = e->x != rc.left || e->y != rc.top;
  const bool sized = e->width != rc.right - rc.left || e->height != rc.bottom - rc.top;
  // Sizes of 1 or less are ignored. A size change keeps left and top, then the move below shifts
  // the rect. For rect {10,10,110,60} and an event at 20,30 sized 200x100: WM_SIZE(200,100) makes
  // {10,10,210,110}, then WM_MOVE(20,30) makes {20,30,220,130}.
  if (sized && e->width > 1 && e->height > 1) {
    rc.right = rc.left + e->width;
    rc.bottom = rc.top + e->height;
    gtk_widget_set_size_request(n->canvas, e->width, e->height);
    SendMessage(hWnd, WM_SIZE, IsZoomed(hWnd) ? SIZE_MAXIMIZED : SIZE_RESTORED, MAKELPARAM(e->width, e->height));
  }
  // While the window is hidden, positions GTK reports are not taken into the rect.
  if (moved && IsWindow(hWnd) && gtk_widget_get_visible(n->window)) {
    const int w = rc.right - rc.left, h = rc.bottom - rc.top;
    rc = RECT{e->x, e->y, e->x + w, e->y + h};
    SendMessage(hWnd, WM_MOVE, 0, MAKELPARAM(e->x, e->y));
  }
  return FALSE;
}

gboolean OnWindowState(GtkWidget*, GdkEventWindowState* e, gpointer data) {
  auto* n = static_cast<Native*>(data);
  if (!n->hWnd || !IsWindow(n->hWnd)) return FALSE;
  // Only the iconified and maximized bits are mirrored. Other state changes leave both flags as
  // GTK reports them.
  n->hWnd->minimized = (e->new_window_state & GDK_WINDOW_STATE_ICONIFIED) != 0;
  n->hWnd->maximized = (e->new_window_state & GDK_WINDOW_STATE_MAXIMIZED) != 0;
  return FALSE;
}

void OnRealize(GtkWidget* widget, gpointer data) {
  auto* n = static_cast<Native*>(data);
  // The input method needs a GdkWindow, which exists only after realization.
  gtk_im_context_set_client_window(n->im, gtk_widget_get_window(widget));
}

gboolean OnTimer(gpointer data) {
  auto* t = static_cast<TimerData*>(data);
  // The source keeps firing until KillTimer or DestroyNative removes it.
  if (IsWindow(t->hWnd)) SendMessage(t->hWnd, WM_TIMER, t->id, 0);
  return G_SOURCE_CONTINUE;
}

// Everything posted is delivered from one idle callback, in posting order.
std::atomic<bool> g_dispatchScheduled{false};
gboolean OnPosted(gpointer) {
  // Cleared before dispatching, so a post made during DispatchPosted arms a new idle pass instead
  // of being lost.
  g_dispatchScheduled = false;
  DispatchPosted();
  return G_SOURCE_REMOVE;
}

// Rasterizes the polygon into a 1-bit mask without antialiasing, and the set pixels become the
// region. The polygon must not be empty, since its first point is read unchecked. Parts outside w
// by h are cut off.
cairo_region_t* RegionFromPolygon(const std::vector<POINT>& polygon, int w, int h) {
  cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A1, std::max(1, w), std::max(1, h));
  cairo_t* cr = cairo_create(mask);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  cairo_move_to(cr, polygon[0].x, polygon[0].y);
  for (const POINT& p : polygon) cairo_line_to(cr, p.x, p.y);
  cairo_close_path(cr);
  cairo_fill(cr);
  cairo_destroy(cr);
  cairo_region_t* region = gdk_cairo_region_create_from_surface(mask);
  cairo_surface_destroy(mask);
  return region;
}

// Screens added, removed or resized: every window hears WM_DISPLAYCHANGE.
void OnMonitorsChanged(GdkScreen*, gpointer) { BroadcastDisplayChange(); }

// The time an activation answers: the request's own, else the X server's now
// (without one, focus-stealing prevention may keep the window behind others).
guint32 ActivationTime(Native* n) {
  // An activation request that carries its own time keeps it. Otherwise the current event's time
  // is used, and failing that a server round trip.
  if (n->hWnd && n->hWnd->activationTime) return n->hWnd->activationTime;
  const guint32 current = gtk_get_current_event_time();
  if (current != GDK_CURRENT_TIME) return current;
  // Server time needs a realized X window. Without one, the result is GDK_CURRENT_TIME.
  GdkWindow* gdk = gtk_widget_get_window(n->window);
  return gdk && GDK_IS_X11_WINDOW(gdk) ? gdk_x11_get_server_time(gdk) : GDK_CURRENT_TIME;
}

// The window icon: the icon theme's when it has the name, else the compiled picture.
void ApplyIcon(Native* n, UINT icon) {
  // Keyed by id, so a window whose icon came from the theme is not looked up again either.
  if (n->appliedIcon == icon) return;
  n->appliedIcon = icon;
  GtkWindow* win = GTK_WINDOW(n->window);
  const std::string name = GetWindowIconName();
  if (!name.empty() && gtk_icon_theme_has_icon(gtk_icon_theme_get_default(), name.c_str())) {
    gtk_window_set_icon_name(win, name.c_str());
    return;
  }
  std::string bytes;
  // Looks for a PNG, then an ICO resource named by the decimal id: icon 128 looks up "128".
  if (!icon || !(FindCompiledResource(CDuiString(std::to_wstring(icon)), L"PNG", bytes) ||
                 FindCompiledResource(CDuiString(std::to_wstring(icon)), L"ICO", bytes))) {
    // Icon 0 means no icon and is not logged.
    if (icon) KitLog("window icon %u not found", icon);
    return;
  }
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
  const bool ok =
      gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(bytes.data()), bytes.size(), nullptr) &&
      gdk_pixbuf_loader_close(loader, nullptr);
  if (GdkPixbuf* pixbuf = ok ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr) gtk_window_set_icon(win, pixbuf);
  else KitLog("window icon %u is no picture", icon);
  // A loader whose write failed is still closed, so it is finished before it is unreferenced.
  if (!ok) gdk_pixbuf_loader_close(loader, nullptr);
  g_object_unref(loader);
}

// Size limits as window-manager hints: min = max keeps the window at its size.
void ApplySizeLimits(Native* n, SIZE minSize, SIZE maxSize) {
  // Unchanged limits send no new hints to the window manager.
  if (n->appliedMin.cx == minSize.cx && n->appliedMin.cy == minSize.cy && n->appliedMax.cx == maxSize.cx &&
      n->appliedMax.cy == maxSize.cy)
    return;
  n->appliedMin = minSize;
  n->appliedMax = maxSize;
  GdkGeometry hints{};
  int mask = 0;
  // Either side being positive sets a minimum, and the other side becomes 1. A minimum of {300,0}
  // gives 300x1.
  if (minSize.cx > 0 || minSize.cy > 0) {
    hints.min_width = std::max<int>(1, minSize.cx);
    hints.min_height = std::max<int>(1, minSize.cy);
    mask |= GDK_HINT_MIN_SIZE;
  }
  if (maxSize.cx > 0 || maxSize.cy > 0) {
    // An unset side of a maximum becomes G_MAXSHORT. A maximum of {0,600} gives 32767x600.
    hints.max_width = maxSize.cx > 0 ? maxSize.cx : G_MAXSHORT;
    hints.max_height = maxSize.cy > 0 ? maxSize.cy : G_MAXSHORT;
    mask |= GDK_HINT_MAX_SIZE;
  }
  gtk_window_set_geometry_hints(GTK_WINDOW(n->window), nullptr, &hints, static_cast<GdkWindowHints>(mask));
}

gboolean OnEndSignal(gpointer) {
  // The handler stays installed, so every further signal posts another quit.
  PostQuitMessage(0);
  return G_SOURCE_CONTINUE;
}

class GtkBackend : public IWindowBackend {
 public:
  GtkBackend() {
    // Monitor and screen-size changes share one handler.
    if (GdkScreen* screen = gdk_screen_get_default()) {
      g_signal_connect(screen, "monitors-changed", G_CALLBACK(OnMonitorsChanged), nullptr);
      g_signal_connect(screen, "size-changed", G_CALLBACK(OnMonitorsChanged), nullptr);
    }
    // The end of a session (SIGTERM, SIGHUP) or Ctrl+C ends the message loop, so
    // the program leaves the way its own exit command does: reports sent, named
    // objects and windows released.
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) m_signalSources.push_back(g_unix_signal_add(sig, OnEndSignal, nullptr));
  }
  // Removes the signal sources and the screen handlers installed by the constructor.
  ~GtkBackend() override {
    for (guint source : m_signalSources) g_source_remove(source);
    if (GdkScreen* screen = gdk_screen_get_default())
      g_signal_handlers_disconnect_by_func(screen, reinterpret_cast<gpointer>(OnMonitorsChanged), nullptr);
  }
  const char* Name() const override { return "gtk"; }

  // Builds the record and widgets, wires every signal with the record as data, then places and
  // realizes the window and applies its look.
  bool CreateNative(HWND hWnd) override {
    auto* n = new Native;
    n->hWnd = hWnd;
    if (hWnd->messageOnly) {  // timers only, nothing on the display
      hWnd->native = n;
      return true;
    }
    n->window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWindow* win = GTK_WINDOW(n->window);
    // The kit draws every frame and caption itself.
    gtk_window_set_decorated(win, FALSE);
    gtk_window_set_title(win, WideToUtf8(hWnd->title).c_str());
    // The title is for people; the role (WM_WINDOW_ROLE) tells the program's
    // windows apart for window managers and scripts. WM_CLASS stays the
    // program's, so the desktop groups every window under its entry.
    if (!hWnd->className.empty()) gtk_window_set_role(win, WideToUtf8(hWnd->className).c_str());
    gtk_widget_set_app_paintable(n->window, TRUE);
    // An RGBA visual lets alpha reach a compositor. Without one, ShapeFromAlpha cuts the window to
    // its opaque pixels instead.
    if (hWnd->exStyle & WS_EX_LAYERED) {
      if (GdkVisual* rgba = gdk_screen_get_rgba_visual(gtk_widget_get_screen(n->window)))
        gtk_widget_set_visual(n->window, rgba);
    }
    if (hWnd->exStyle & WS_EX_TOOLWINDOW) {
      gtk_window_set_type_hint(win, GDK_WINDOW_TYPE_HINT_UTILITY);
      gtk_window_set_skip_taskbar_hint(win, TRUE);
      gtk_window_set_skip_pager_hint(win, TRUE);
    }
    if (hWnd->exStyle & WS_EX_NOACTIVATE) gtk_window_set_accept_focus(win, FALSE);
    // Only an owner with a native record gives the new window a transient parent.
    if (hWnd->owner && hWnd->owner->native) gtk_window_set_transient_for(win, GTK_WINDOW(N(hWnd->owner)->window));
    n->fixed = gtk_fixed_new();
    n->canvas = gtk_drawing_area_new();
    // The canvas can take focus so that a button press can grab it.
    gtk_widget_set_can_focus(n->canvas, TRUE);
    gtk_widget_add_events(n->canvas, GDK_POINTER_MOTION_MASK | GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK |
                                         GDK_SCROLL_MASK | GDK_LEAVE_NOTIFY_MASK | GDK_ENTER_NOTIFY_MASK |
                                         GDK_KEY_PRESS_MASK | GDK_KEY_RELEASE_MASK | GDK_FOCUS_CHANGE_MASK);
    gtk_fixed_put(GTK_FIXED(n->fixed), n->canvas, 0, 0);
    gtk_container_add(GTK_CONTAINER(n->window), n->fixed);
    n->im = gtk_im_multicontext_new();
    // Every handler gets the record as data, which lets DestroyNative disconnect them all by that
    // pointer.
    g_signal_connect(n->im, "commit", G_CALLBACK(OnCommit), n);
    g_signal_connect(n->canvas, "draw", G_CALLBACK(OnDraw), n);
    g_signal_connect(n->canvas, "motion-notify-event", G_CALLBACK(OnMotion), n);
    g_signal_connect(n->canvas, "button-press-event", G_CALLBACK(OnButtonPress), n);
    g_signal_connect(n->canvas, "button-release-event", G_CALLBACK(OnButtonRelease), n);
    g_signal_connect(n->canvas, "scroll-event", G_CALLBACK(OnScroll), n);
    g_signal_connect(n->canvas, "leave-notify-event", G_CALLBACK(OnLeave), n);
    // Key, focus, close and geometry signals go on the toplevel. Pointer and drawing signals go on
    // the canvas.
    g_signal_connect(n->window, "key-press-event", G_CALLBACK(OnKey), n);
    g_signal_connect(n->window, "key-release-event", G_CALLBACK(OnKey), n);
    g_signal_connect(n->window, "focus-in-event", G_CALLBACK(OnFocus), n);
    g_signal_connect(n->window, "focus-out-event", G_CALLBACK(OnFocus), n);
    g_signal_connect(n->window, "delete-event", G_CALLBACK(OnDelete), n);
    g_signal_connect(n->window, "configure-event", G_CALLBACK(OnConfigure), n);
    g_signal_connect(n->window, "window-state-event", G_CALLBACK(OnWindowState), n);
    g_signal_connect(n->window, "realize", G_CALLBACK(OnRealize), n);
    // Set before Place and ApplyLook, which find the record through N.
    hWnd->native = n;
    Place(hWnd, hWnd->rect);
    gtk_widget_show(n->fixed);
    gtk_widget_show(n->canvas);
    // Realizing creates the GdkWindow, so ApplyLook can set the input shape and OnRealize can hand
    // it to the input method before the window is shown.
    gtk_widget_realize(n->window);
    ApplyLook(hWnd);
    return true;
  }

  void DestroyNative(HWND hWnd) override {
    Native* n = N(hWnd);
    if (!n) return;
    // Timers are removed first. Each removal also frees its TimerData.
    for (auto& [id, source] : n->timers) g_source_remove(source);
    n->timers.clear();
    n->hWnd = nullptr;  // events that still arrive find no window
    hWnd->native = nullptr;
    if (!n->window) {
      delete n;
      return;
    }
    // Handlers are disconnected before destruction, so the signals that destruction emits never
    // reach a freed record.
    g_signal_handlers_disconnect_by_data(n->im, n);
    g_signal_handlers_disconnect_by_data(n->canvas, n);
    g_signal_handlers_disconnect_by_data(n->window, n);
    gtk_widget_destroy(n->window);
    // Drops the reference held since the input context was created.
    g_object_unref(n->im);
    delete n;
  }

  void Show(HWND hWnd, int cmd) override {
    Native* n = N(hWnd);
    GtkWindow* win = GTK_WINDOW(n->window);
    switch (cmd) {
      // Hiding and minimizing return at once, without placing or showing. Maximize and restore
      // fall through to be shown.
      case SW_HIDE: gtk_widget_hide(n->window); return;
      case SW_SHOWMINIMIZED:
      case SW_MINIMIZE: gtk_window_iconify(win); return;
      case SW_SHOWMAXIMIZED: gtk_window_maximize(win); break;
      case SW_RESTORE:
        gtk_window_deiconify(win);
        gtk_window_unmaximize(win);
        break;
      default: break;
    }
    // Activation is skipped for SW_SHOWNOACTIVATE and for WS_EX_NOACTIVATE windows.
    const bool activate = cmd != SW_SHOWNOACTIVATE && !(hWnd->exStyle & WS_EX_NOACTIVATE);
    // Without focus on map, the window manager does not focus the window when it appears.
    gtk_window_set_focus_on_map(win, activate);
    // Placed again so the window maps at the kit's rect.
    Place(hWnd, hWnd->rect);
    gtk_widget_show(n->window);
    if (activate) gtk_window_present_with_time(win, ActivationTime(n));
  }

  void SetRect(HWND hWnd, const RECT& rc) override { Place(hWnd, rc); }

  void Invalidate(HWND hWnd, const RECT* rc) override {
    Native* n = N(hWnd);
    if (!n) return;
    // The rect is canvas-relative, and a null rect redraws the whole canvas.
    if (rc) gtk_widget_queue_draw_area(n->canvas, rc->left, rc->top, rc->right - rc->left, rc->bottom - rc->top);
    else gtk_widget_queue_draw(n->canvas);
  }

  void SetTitle(HWND hWnd, const std::wstring& title) override {
    // Needs a displayed window, since the record and window are not checked here.
    gtk_window_set_title(GTK_WINDOW(N(hWnd)->window), WideToUtf8(title).c_str());
  }

  // Reapplies every look setting. The icon and size limits skip unchanged values, and the other
  // settings are always sent again.
  void ApplyLook(HWND hWnd) override {
    Native* n = N(hWnd);
    if (!n || !n->window) return;
    gtk_window_set_keep_above(GTK_WINDOW(n->window), hWnd->topmost);
    ApplyIcon(n, hWnd->icon);
    ApplySizeLimits(n, hWnd->minSize, hWnd->maxSize);
    // Alpha 0 to 255 becomes opacity 0 to 1, so 128 gives about 0.5.
    gtk_widget_set_opacity(n->window, hWnd->alpha / 255.0);
    const int w = hWnd->rect.right - hWnd->rect.left, h = hWnd->rect.bottom - hWnd->rect.top;
    if (hWnd->region.empty()) {
      // Resetting GTK's shape can drop a bounding shape that was set straight on X, so the alpha
      // shape is pushed again.
      gtk_widget_shape_combine_region(n->window, nullptr);
      if (n->alphaShape) PushAlphaShape(n);
    } else {
      // The polygon is in window-local coordinates and rasterized at the window's current size.
      cairo_region_t* region = RegionFromPolygon(hWnd->region, w, h);
      gtk_widget_shape_combine_region(n->window, region);
      cairo_region_destroy(region);
    }
    // A transparent window lets the pointer through to what lies below (a shadow).
    if (GdkWindow* gdk = gtk_widget_get_window(n->window)) {
      if (hWnd->exStyle & WS_EX_TRANSPARENT) {
        // An empty input region takes no pointer input, while null restores input over the whole
        // window.
        cairo_region_t* none = cairo_region_create();
        gdk_window_input_shape_combine_region(gdk, none, 0, 0);
        cairo_region_destroy(none);
      } else {
        gdk_window_input_shape_combine_region(gdk, nullptr, 0, 0);
      }
    }
  }

  void Focus(HWND hWnd) override {
    Native* n = N(hWnd);
    // Asks the window manager to raise and focus the window, with the same activation time as
    // Show.
    if (n && n->window) gtk_window_present_with_time(GTK_WINDOW(n->window), ActivationTime(n));
  }

  void SetTimer(HWND hWnd, UINT_PTR id, UINT elapse) override {
    Native* n = N(hWnd);
    // Setting an id that already runs replaces its source. The period is in milliseconds.
    KillTimer(hWnd, id);
    n->timers[id] = g_timeout_add_full(G_PRIORITY_DEFAULT, elapse, OnTimer, new TimerData{hWnd, id},
                                       [](gpointer p) { delete static_cast<TimerData*>(p); });
  }

  void KillTimer(HWND hWnd, UINT_PTR id) override {
    Native* n = N(hWnd);
    if (!n) return;
    auto it = n->timers.find(id);
    // Unknown ids, and windows without a record, are ignored.
    if (it == n->timers.end()) return;
    g_source_remove(it->second);
    n->timers.erase(it);
  }

  void SetCapture(HWND) override {}  // GTK holds the pointer for the pressed widget itself
  void ReleaseCapture() override {}

  void Wake() override {
    // Only the first Wake since the last dispatch adds an idle source.
    if (!g_dispatchScheduled.exchange(true)) g_idle_add_full(G_PRIORITY_DEFAULT, OnPosted, nullptr, nullptr);
  }

  void RunLoop(const std::function<bool()>& done) override {
    // Messages posted before the loop are delivered first. Then each iteration blocks for one
    // batch of events, and done is checked after every batch.
    DispatchPosted();
    while (!done()) g_main_context_iteration(nullptr, TRUE);
  }

  bool GetCursorPos(POINT* pt) override {
    GdkDisplay* display = gdk_display_get_default();
    GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
    gint x = 0, y = 0;
    // Root coordinates of the default seat's pointer. The result is always reported as found.
    gdk_device_get_position(pointer, nullptr, &x, &y);
    *pt = POINT{x, y};
    return true;
  }

  RECT GetWorkArea() override {
    GdkRectangle r{0, 0, 0, 0};
    // Without any monitor, the area is an empty rect at 0,0.
    if (GdkMonitor* m = PrimaryMonitor()) gdk_monitor_get_workarea(m, &r);
    return RECT{r.x, r.y, r.x + r.width, r.y + r.height};
  }

  int GetScaleFactor(HWND hWnd) override {
    Native* n = N(hWnd);
    // Windows without a toplevel report scale 1.
    return n && n->window ? gtk_widget_get_scale_factor(n->window) : 1;
  }

  bool IsComposited() override {
    GdkScreen* screen = gdk_screen_get_default();
    return screen && gdk_screen_is_composited(screen);
  }

  // The RandR monitors, as the X server lists them: GDK leaves out monitors
  // without an output of their own (a wide screen split in two).
  RECT GetWorkAreaAt(POINT pt) override {
    const RECT primaryArea = GetWorkArea();
    GdkDisplay* display = gdk_display_get_default();
    if (!display || !GDK_IS_X11_DISPLAY(display)) return primaryArea;
    Display* dpy = GDK_DISPLAY_XDISPLAY(display);
    GdkMonitor* primary = PrimaryMonitor();
    const int scale = std::max(1, primary ? gdk_monitor_get_scale_factor(primary) : 1);
    int count = 0;
    // X lists monitors in device pixels, and dividing by the primary monitor's scale brings them
    // to GDK's logical pixels.
    XRRMonitorInfo* monitors = XRRGetMonitors(dpy, DefaultRootWindow(dpy), True, &count);
    RECT best = primaryArea;
    long bestDistance = -1;
    for (int i = 0; monitors && i < count; ++i) {
      const RECT r{monitors[i].x / scale, monitors[i].y / scale, (monitors[i].x + monitors[i].width) / scale,
                   (monitors[i].y + monitors[i].height) / scale};
      // The distance is 0 on each axis inside the monitor. For {0,0,1920,1080} and point 2000,500:
      // dx = 2000 - 1920 + 1 = 81, dy = 0, distance 6561.
      const long dx = pt.x < r.left ? r.left - pt.x : (pt.x >= r.right ? pt.x - r.right + 1 : 0);
      const long dy = pt.y < r.top ? r.top - pt.y : (pt.y >= r.bottom ? pt.y - r.bottom + 1 : 0);
      // The comparison is strict, so ties keep the first monitor X listed. With no monitors, the
      // primary work area stays.
      if (bestDistance < 0 || dx * dx + dy * dy < bestDistance) {
        bestDistance = dx * dx + dy * dy;
        best = r;
      }
    }
    if (monitors) XRRFreeMonitors(monitors);
    // The primary monitor's panels are known: its work area, not its whole size.
    GdkRectangle g{0, 0, 0, 0};
    if (primary) gdk_monitor_get_geometry(primary, &g);
    // The nearest monitor matching the primary's geometry exactly gets the primary work area,
    // panels left out.
    if (best.left == g.x && best.top == g.y && best.right == g.x + g.width && best.bottom == g.y + g.height)
      return primaryArea;
    return best;
  }

  SIZE GetScreenSize() override {
    GdkRectangle r{0, 0, 0, 0};
    if (GdkMonitor* m = PrimaryMonitor()) gdk_monitor_get_geometry(m, &r);
    // Without a monitor, the size is 0x0.
    return SIZE{r.width, r.height};
  }

  void SetClipboardText(const std::wstring& text) override {
    const std::string utf8 = WideToUtf8(text);
    // The length passed is in UTF-8 bytes.
    gtk_clipboard_set_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), utf8.c_str(), static_cast<gint>(utf8.size()));
  }

  std::wstring GetClipboardText() override {
    // Waits in a nested main loop until the clipboard owner answers. No text gives an empty
    // string.
    gchar* text = gtk_clipboard_wait_for_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD));
    std::wstring out = text ? Utf8ToWide(text) : std::wstring();
    g_free(text);
    return out;
  }

  std::unique_ptr<IWebView> CreateWebView(HWND hWnd, IWebViewEvents* events) override {
    Native* n = N(hWnd);
    // Message-only windows have no container and get no web view.
    return n && n->fixed ? MakeGtkWebView(n->fixed, events) : nullptr;
  }

  // The hovered control's tooltip, as the desktop kit shows it.
  void SetToolTip(HWND hWnd, const std::wstring& text) override {
    Native* n = N(hWnd);
    if (!n || !n->canvas) return;
    const std::string tip = WideToUtf8(text);
    if (tip == n->tooltip) return;
    n->tooltip = tip;
    // Empty text removes the tooltip.
    gtk_widget_set_tooltip_text(n->canvas, tip.empty() ? nullptr : tip.c_str());
  }

 private:
  // Unix signal sources from the constructor, removed in the destructor.
  std::vector<guint> m_signalSources;

  // Falls back to the first monitor, and may still return null.
  static GdkMonitor* PrimaryMonitor() {
    GdkDisplay* display = gdk_display_get_default();
    if (!display) return nullptr;
    GdkMonitor* m = gdk_display_get_primary_monitor(display);
    return m ? m : gdk_display_get_monitor(display, 0);
  }

  static void Place(HWND hWnd, const RECT& rc) {
    Native* n = N(hWnd);
    // The size is kept at 1x1 or more, and the canvas asks for the same size as the window. Needs
    // a displayed window.
    const int w = std::max<int>(1, rc.right - rc.left), h = std::max<int>(1, rc.bottom - rc.top);
    gtk_widget_set_size_request(n->canvas, w, h);
    gtk_window_move(GTK_WINDOW(n->window), rc.left, rc.top);
    gtk_window_resize(GTK_WINDOW(n->window), w, h);
  }
};

std::unique_ptr<IWindowBackend> DefaultGtkBackend() { return MakeGtkBackend(); }
std::unique_ptr<IDesktopServices> DefaultGtkDesktop() {
  // Desktop services exist only once a display is open.
  return gdk_display_get_default() ? MakeGtkDesktopServices() : nullptr;
}

// Programs linking this library get the GTK host by default when a display is there.
const bool g_registered = [] {
  // Runs while the program loads, before main.
  SetDefaultBackendFactory(&DefaultGtkBackend);
  SetDefaultDesktopFactory(&DefaultGtkDesktop);
  return true;
}();

}  // namespace

// The GTK toplevel of a kit window (dialogs use it as their parent).
GtkWidget* GtkToplevelOf(HWND hWnd) { return IsWindow(hWnd) && hWnd->native ? N(hWnd)->window : nullptr; }

namespace {
bool StartGtk(int* argc, char*** argv) {
  // Only X11, since shapes, server time and RandR go to the X server directly.
  gdk_set_allowed_backends("x11");
  // The kit paints with cairo; without this GTK probes OpenGL at start-up and
  // a software GL driver alone costs tens of MB. Set GDK_GL yourself to override.
  g_setenv("GDK_GL", "disable", FALSE);
  // A program started with the session may come before the X server takes
  // connections, and a busy server may turn one away: with DISPLAY set, try
  // again every 250 ms for 2 s before giving up.
  const char* display = g_getenv("DISPLAY");
  // Nine tries are the first try plus eight retries 250 ms apart, 2 s in all. An unset or empty
  // DISPLAY gets a single try.
  const int tries = display && *display ? 9 : 1;
  for (int i = 0; i < tries; ++i) {
    if (i > 0) g_usleep(250 * 1000);
    if (gtk_init_check(argc, argv)) {
      // Logged only when retries were needed.
      if (i > 0) KitLog("the display answered at try %d", i + 1);
      return true;
    }
  }
  KitLog("cannot open the display for the GTK host");
  return false;
}
}  // namespace

std::unique_ptr<IWindowBackend> MakeGtkBackend() {
  // No arguments are passed, so GTK reads no command-line options here.
  if (!StartGtk(nullptr, nullptr)) return nullptr;
  return std::make_unique<GtkBackend>();
}

bool InstallGtkHost(int* argc, char*** argv) {
  if (!StartGtk(argc, argv)) return false;
  // The arguments go to GTK, which may take its own options out of them.
  InstallBackend(std::make_unique<GtkBackend>());
  return true;
}

bool InstallProgramHost(const char* program, int* argc, char*** argv) {
  // A host already installed is kept.
  if (HasBackend()) return true;
  const char* headless = g_getenv("LUMORA_KIT_HEADLESS");
  // The headless host is chosen only when the variable is exactly "1".
  if (headless && std::strcmp(headless, "1") == 0) {
    HeadlessHost::Install();
    return true;
  }
  if (InstallGtkHost(argc, argv)) return true;
  // The message is prefixed by the given program name, or by a default name when that is null.
  std::fprintf(stderr, "%s: %s\n", program ? program : "lumora", platform::kNoDisplayMessage);
  return false;
}

}  // namespace kit
