// The plain X11 backend under a real X server: the root pixmap holds the picture.
// gtest before Xlib: Xlib's macros (None, Bool) break gtest's templates.
#include <gtest/gtest.h>

#include "core/PictureUrl.h"
#include "Pictures.h"
#include "TestEnv.h"
#include "core/wallpaper/Wallpaper.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <dlfcn.h>

#include <atomic>
#include <thread>

using namespace lumora;
using namespace lumora::testing;

namespace {
std::atomic<int> g_errorHandlerChanges{0};
std::atomic<int> g_displaysOpened{0};
}  // namespace

// Xlib's process-wide error handler belongs to the UI thread's toolkit; these
// stand in front of Xlib to see who changes it and who opens connections.
extern "C" XErrorHandler XSetErrorHandler(XErrorHandler handler) {
  using Fn = XErrorHandler (*)(XErrorHandler);
  static Fn next = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, "XSetErrorHandler"));
  ++g_errorHandlerChanges;
  return next(handler);
}

extern "C" Display* XOpenDisplay(const char* name) {
  using Fn = Display* (*)(const char*);
  static Fn next = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, "XOpenDisplay"));
  ++g_displaysOpened;
  return next(name);
}

namespace {

Pixmap RootPixmap(Display* dpy, const char* name) {
  Atom atom = XInternAtom(dpy, name, True);
  if (atom == None) return None;
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  Pixmap p = None;
  if (XGetWindowProperty(dpy, DefaultRootWindow(dpy), atom, 0, 1, False, XA_PIXMAP, &type, &format, &count, &after,
                         &data) == Success &&
      data && count == 1)
    p = *reinterpret_cast<Pixmap*>(data);
  if (data) XFree(data);
  return p;
}

Rgb PixelAt(Display* dpy, Pixmap pixmap, int x, int y) {
  XImage* img = XGetImage(dpy, pixmap, x, y, 1, 1, AllPlanes, ZPixmap);
  if (!img) return {-1, -1, -1};
  unsigned long px = XGetPixel(img, 0, 0);
  Visual* v = DefaultVisual(dpy, DefaultScreen(dpy));
  auto channel = [px](unsigned long mask) {
    int shift = 0;
    while (!(mask & 1)) {
      mask >>= 1;
      ++shift;
    }
    return static_cast<int>(((px >> shift) & mask) * 255 / mask);
  };
  Rgb c{channel(v->red_mask), channel(v->green_mask), channel(v->blue_mask)};
  XDestroyImage(img);
  return c;
}

// A connection of the test's own and a 40x30 picture of four colours.
class X11Root : public ::testing::Test {
 protected:
  void SetUp() override {
    dpy = XOpenDisplay(nullptr);
    ASSERT_NE(dpy, nullptr) << "needs DISPLAY";
    picture = home.Dir() + "/quad.png";
    ASSERT_TRUE(WriteQuadrantPicture(picture, 40, 30));
  }
  void TearDown() override {
    if (dpy) XCloseDisplay(dpy);
  }
  TempHome home{"x11"};
  Display* dpy = nullptr;
  std::string picture;
};

}  // namespace

TEST_F(X11Root, PixmapHoldsTheStretchedPicture) {
  ASSERT_TRUE(lumora::wallpaper::SetWallpaper(picture, lumora::wallpaper::Backend::X11));

  XSync(dpy, False);
  Pixmap root = RootPixmap(dpy, "_XROOTPMAP_ID");
  ASSERT_NE(root, static_cast<Pixmap>(None));
  EXPECT_EQ(RootPixmap(dpy, "ESETROOT_PMAP_ID"), root);
  int w = DisplayWidth(dpy, DefaultScreen(dpy)), h = DisplayHeight(dpy, DefaultScreen(dpy));
  const int xs[2] = {w / 4, 3 * w / 4}, ys[2] = {h / 4, 3 * h / 4};
  for (int q = 0; q < 4; ++q) {
    Rgb c = PixelAt(dpy, root, xs[q % 2], ys[q / 2]);
    EXPECT_NEAR(c.r, kQuadrants[q].r, 8) << "quadrant " << q;
    EXPECT_NEAR(c.g, kQuadrants[q].g, 8) << "quadrant " << q;
    EXPECT_NEAR(c.b, kQuadrants[q].b, 8) << "quadrant " << q;
  }
  // Corners too: stretched, not centred or tiled.
  Rgb corner = PixelAt(dpy, root, w - 1, h - 1);
  EXPECT_EQ(corner.r, 255);
  EXPECT_EQ(corner.b, 255);

  // A second picture replaces the first and frees the old pixmap.
  std::string second = home.Dir() + "/second.jpg";
  ASSERT_TRUE(WriteQuadrantPicture(second, 64, 64, "jpeg"));
  ASSERT_TRUE(lumora::wallpaper::SetWallpaper(second, lumora::wallpaper::Backend::X11));
  XSync(dpy, False);
  EXPECT_NE(RootPixmap(dpy, "_XROOTPMAP_ID"), root);
}

TEST(X11Wallpaper, ScreenSizeComesFromTheDisplay) {
  unsetenv("LUMORA_SCREEN_SIZE");
  Display* dpy = XOpenDisplay(nullptr);
  ASSERT_NE(dpy, nullptr);
  int w = 0, h = 0;
  lumora::PrimaryScreenSize(&w, &h);
  EXPECT_EQ(w, DisplayWidth(dpy, DefaultScreen(dpy)));
  EXPECT_EQ(h, DisplayHeight(dpy, DefaultScreen(dpy)));
  XCloseDisplay(dpy);
}

TEST_F(X11Root, WorkerLeavesTheProcessErrorHandlerAlone) {
  g_errorHandlerChanges = 0;
  // Twice, so the second call replaces (and frees) the first one's pixmap.
  bool ok[2] = {false, false};
  std::thread worker([&] {
    for (bool& result : ok) result = lumora::wallpaper::SetWallpaper(picture, lumora::wallpaper::Backend::X11);
  });
  worker.join();
  EXPECT_TRUE(ok[0]);
  EXPECT_TRUE(ok[1]);
  EXPECT_EQ(g_errorHandlerChanges, 0);
  XSync(dpy, False);
  EXPECT_NE(RootPixmap(dpy, "_XROOTPMAP_ID"), static_cast<Pixmap>(None));
}

TEST(X11Wallpaper, ScreenSizeIsAskedOncePerDisplayChange) {
  unsetenv("LUMORA_SCREEN_SIZE");
  lumora_bizhi_struct r;
  r.url = L"url";
  lumora::OnDisplayChanged();
  g_displaysOpened = 0;
  for (int i = 0; i < 20; ++i) SelectPictureUrl(r);  // two grid pages
  EXPECT_EQ(g_displaysOpened, 1);
  lumora::OnDisplayChanged();
  SelectPictureUrl(r);
  SelectPictureUrl(r);
  EXPECT_EQ(g_displaysOpened, 2);
}
