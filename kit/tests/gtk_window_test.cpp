// What the GTK host tells the X server about a window: its icon, the size
// limits of its layout, keep-above, and which window has the focus after an
// activation that does not come from an input event.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "KitTestUtil.h"
#include "kit/host/GtkHost.h"
// X11 last: its macros (None, Bool, Status) would clash with the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/shape.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

namespace kit {
GtkWidget* GtkToplevelOf(HWND hWnd);
}

using namespace kittest;

namespace {

class GtkWindowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(InstallGtkHost()) << "needs the DISPLAY the test script starts"; }

  // Lets GTK and the X server settle for a while (or until done()).
  static bool Pump(
      int ms, const std::function<bool()>& done = [] { return false; }) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
      while (g_main_context_iteration(nullptr, FALSE)) {
      }
      gdk_display_sync(gdk_display_get_default());
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return done();
  }
  static Display* Dpy() { return GDK_DISPLAY_XDISPLAY(gdk_display_get_default()); }
  static Window Xid(HWND hWnd) { return GDK_WINDOW_XID(gtk_widget_get_window(GtkToplevelOf(hWnd))); }
  static bool HasAtomInList(Window w, const char* property, const char* atom) {
    Atom type;
    int format;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    bool found = false;
    if (XGetWindowProperty(Dpy(), w, XInternAtom(Dpy(), property, False), 0, 64, False, XA_ATOM, &type, &format, &count,
                           &after, &data) == Success &&
        data) {
      const Atom want = XInternAtom(Dpy(), atom, False);
      for (unsigned long i = 0; i < count; ++i) found |= reinterpret_cast<Atom*>(data)[i] == want;
      XFree(data);
    }
    return found;
  }
};

const wchar_t* kFixed =
    L"<Window size='300,200' mininfo='300,200' maxinfo='300,200'>"
    L"<VerticalLayout bkcolor='#FF336699'/></Window>";

TEST_F(GtkWindowTest, IconFromTheCompiledPictureReachesTheXWindow) {
  static const std::string png = MakePng(16, 16, [](cairo_t* cr) {
    cairo_set_source_rgb(cr, 1, 0.5, 0);
    cairo_paint(cr);
  });
  RegisterResource(9107, L"PNG", png.data(), png.size());
  XmlWindow w(kFixed);
  w.SetIcon(9107);
  ASSERT_NE(w.CreateAt(), nullptr);
  Pump(200);
  Atom type;
  int format;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  ASSERT_EQ(XGetWindowProperty(Dpy(), Xid(w), XInternAtom(Dpy(), "_NET_WM_ICON", False), 0, 2, False, XA_CARDINAL,
                               &type, &format, &count, &after, &data),
            Success);
  ASSERT_NE(data, nullptr) << "no _NET_WM_ICON";
  ASSERT_EQ(count, 2u);
  EXPECT_EQ(reinterpret_cast<long*>(data)[0], 16);  // width, height, then the pixels
  EXPECT_EQ(reinterpret_cast<long*>(data)[1], 16);
  XFree(data);
}

TEST_F(GtkWindowTest, LayoutSizeLimitsBecomeNormalHints) {
  XmlWindow w(kFixed);
  ASSERT_NE(w.CreateAt(), nullptr);
  Pump(200);
  XSizeHints hints{};
  long supplied = 0;
  ASSERT_TRUE(XGetWMNormalHints(Dpy(), Xid(w), &hints, &supplied));
  ASSERT_TRUE(hints.flags & PMinSize);
  ASSERT_TRUE(hints.flags & PMaxSize);
  EXPECT_EQ(hints.min_width, 300);
  EXPECT_EQ(hints.min_height, 200);
  EXPECT_EQ(hints.max_width, 300);
  EXPECT_EQ(hints.max_height, 200);
}

TEST_F(GtkWindowTest, TopmostThroughSetWindowPosIsKeepAbove) {
  XmlWindow w(kFixed);
  ASSERT_NE(w.CreateAt(0, 0, WS_POPUP), nullptr);
  SetWindowPos(w, HWND_TOPMOST, 40, 40, 0, 0, SWP_NOSIZE | SWP_SHOWWINDOW | SWP_NOACTIVATE);
  EXPECT_TRUE(Pump(1000, [&] { return HasAtomInList(Xid(w), "_NET_WM_STATE", "_NET_WM_STATE_ABOVE"); }));
}

TEST_F(GtkWindowTest, ActivationOutsideAnInputEventGivesTheWindowTheFocus) {
  XmlWindow first(kFixed), second(kFixed);
  ASSERT_NE(first.CreateAt(), nullptr);
  ASSERT_NE(second.CreateAt(), nullptr);
  auto focused = [] {
    Window w = 0;
    int revert = 0;
    XGetInputFocus(Dpy(), &w, &revert);
    return w;
  };
  ASSERT_TRUE(Pump(2000, [&] { return IsWindowVisible(second) && focused() == Xid(second); }));
  // The first window was hidden (to the tray) and a second instance asks for it.
  kit::ShowWindow(first, SW_HIDE);
  Pump(100);
  ASSERT_TRUE(ActivateWindow(first));
  EXPECT_TRUE(IsWindowVisible(first));
  EXPECT_TRUE(Pump(2000, [&] { return focused() == Xid(first); }));
}

TEST_F(GtkWindowTest, AHiddenWindowStaysHiddenWhenFocusedOrWhenItsPopupCloses) {
  XmlWindow owner(kFixed), popup(kFixed);
  ASSERT_NE(owner.CreateAt(), nullptr);
  ASSERT_TRUE(Pump(2000, [&] { return IsWindowVisible(owner); }));
  ASSERT_NE(popup.Create(owner, L"popup", WS_POPUP | WS_VISIBLE, 0, 0, 0, 300, 200), nullptr);
  Pump(100);
  // The owner goes to the tray while its menu is still open, then the menu closes.
  kit::ShowWindow(owner, SW_HIDE);
  EXPECT_FALSE(SetForegroundWindow(owner));
  Pump(100);
  DestroyWindow(popup);
  Pump(300);
  EXPECT_FALSE(IsWindowVisible(owner));
  XWindowAttributes attrs{};
  ASSERT_TRUE(XGetWindowAttributes(Dpy(), Xid(owner), &attrs));
  EXPECT_NE(attrs.map_state, IsViewable);
}

// Xvfb runs no compositing manager: a layered window with clear parts is cut to
// its opaque pixels instead of showing black around them.
TEST_F(GtkWindowTest, LayeredWindowWithoutACompositorIsCutToItsOpaquePixels) {
  ASSERT_FALSE(gdk_screen_is_composited(gdk_screen_get_default())) << "expects a plain X server";
  XmlWindow w(
      L"<Window size='60,90'><VerticalLayout>"
      L"<Control float='true' pos='20,0,40,90' bkcolor='#FF336699'/>"
      L"</VerticalLayout></Window>");
  ASSERT_NE(w.Create(nullptr, L"test", WS_POPUP | WS_VISIBLE, WS_EX_LAYERED, 0, 0, 60, 90), nullptr);
  auto bounding = [&] {
    int count = 0, ordering = 0;
    XRectangle* rects = XShapeGetRectangles(Dpy(), Xid(w), ShapeBounding, &count, &ordering);
    RECT box{10000, 10000, -1, -1};
    for (int i = 0; i < count; ++i) {
      box.left = std::min<LONG>(box.left, rects[i].x);
      box.top = std::min<LONG>(box.top, rects[i].y);
      box.right = std::max<LONG>(box.right, rects[i].x + rects[i].width);
      box.bottom = std::max<LONG>(box.bottom, rects[i].y + rects[i].height);
    }
    if (rects) XFree(rects);
    return box;
  };
  ASSERT_TRUE(Pump(2000, [&] { return bounding().left == 20; })) << "bounding shape starts at " << bounding().left;
  const RECT box = bounding();
  EXPECT_EQ(box.right, 40);
  EXPECT_EQ(box.top, 0);
  EXPECT_EQ(box.bottom, 90);
}

}  // namespace
