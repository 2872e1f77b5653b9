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
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

extern char** environ;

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

TEST_F(X11Root, PixmapHoldsThePictureCoveringTheScreen) {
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
  // Corners too: covered, not centred in a frame or tiled.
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

namespace {

// A private X server of 3200x1080 whose RandR monitors are a 1920x1080 one and
// a 1280x1024 one beside it (the shared test display keeps one monitor).
class TwoMonitors : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int n = 600 + getpid() % 200; n < 900 && display_ < 0; ++n) {
      struct stat st {};
      const std::string lock = "/tmp/.X" + std::to_string(n) + "-lock";
      const std::string socket = "/tmp/.X11-unix/X" + std::to_string(n);
      if (stat(lock.c_str(), &st) != 0 && stat(socket.c_str(), &st) != 0) display_ = n;
    }
    ASSERT_GE(display_, 0);
    name_ = ":" + std::to_string(display_);
    std::string program = "Xvfb", screen = "-screen", number = "0", geometry = "3200x1080x24", noTcp = "-nolisten",
                tcp = "tcp", noReset = "-noreset";
    // -noreset: the monitors set below outlive the connection that set them.
    char* argv[] = {program.data(), name_.data(), screen.data(),  number.data(), geometry.data(),
                    noTcp.data(),   tcp.data(),   noReset.data(), nullptr};
    ASSERT_EQ(posix_spawnp(&xvfb_, "Xvfb", nullptr, nullptr, argv, environ), 0);
    ASSERT_TRUE(WaitUntil([&] {
      dpy = XOpenDisplay(name_.c_str());
      return dpy != nullptr;
    }));
    // The first takes the server's one output, so no monitor of the whole screen is left.
    for (const char* monitor : {"left 1920/508x1080/286+0+0 screen", "right 1280/338x1024/270+1920+0 none"}) {
      const std::string command = "xrandr -d " + name_ + " --setmonitor " + monitor + " >/dev/null";
      ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }
    const char* old = std::getenv("DISPLAY");
    oldDisplay_ = old ? old : "";
    setenv("DISPLAY", name_.c_str(), 1);
    picture = home.Dir() + "/quad.png";
    ASSERT_TRUE(WriteQuadrantPicture(picture, 40, 30));
  }
  void TearDown() override {
    setenv("DISPLAY", oldDisplay_.c_str(), 1);
    lumora::OnDisplayChanged();
    if (dpy) XCloseDisplay(dpy);
    if (xvfb_ > 0) {
      kill(xvfb_, SIGTERM);
      waitpid(xvfb_, nullptr, 0);
    }
  }
  TempHome home{"x11-two"};
  Display* dpy = nullptr;
  std::string picture;

 private:
  int display_ = -1;
  std::string name_, oldDisplay_;
  pid_t xvfb_ = -1;
};

void ExpectColour(const Rgb& seen, const Rgb& expected, const char* where) {
  EXPECT_NEAR(seen.r, expected.r, 8) << where;
  EXPECT_NEAR(seen.g, expected.g, 8) << where;
  EXPECT_NEAR(seen.b, expected.b, 8) << where;
}

}  // namespace

TEST_F(TwoMonitors, EachMonitorIsCoveredByThePictureOfItsOwn) {
  lumora::OnDisplayChanged();
  const std::vector<MonitorArea> monitors = DisplayMonitors();
  ASSERT_EQ(monitors.size(), 2u);
  EXPECT_EQ(monitors[0].width, 1920);
  EXPECT_EQ(monitors[1].x, 1920);
  EXPECT_EQ(monitors[1].height, 1024);

  ASSERT_TRUE(lumora::wallpaper::SetWallpaper(picture, lumora::wallpaper::Backend::X11));
  XSync(dpy, False);
  Pixmap root = RootPixmap(dpy, "_XROOTPMAP_ID");
  ASSERT_NE(root, static_cast<Pixmap>(None));
  // Left: 4:3 on 16:9, top and bottom cut. Right: 4:3 on 5:4, sides cut.
  // Stretched across both, the right monitor's left part would be green.
  ExpectColour(PixelAt(dpy, root, 480, 270), kQuadrants[0], "left, top left");
  ExpectColour(PixelAt(dpy, root, 1440, 810), kQuadrants[3], "left, bottom right");
  ExpectColour(PixelAt(dpy, root, 1920 + 4, 256), kQuadrants[0], "right, left edge");
  ExpectColour(PixelAt(dpy, root, 1920 + 960, 256), kQuadrants[1], "right, top right");
  ExpectColour(PixelAt(dpy, root, 1920 + 320, 768), kQuadrants[2], "right, bottom left");
  // Below the smaller monitor nothing is shown: black.
  ExpectColour(PixelAt(dpy, root, 1920 + 640, 1060), Rgb{0, 0, 0}, "below the right monitor");
}

TEST_F(X11Root, AScreenSizedPictureIsCopiedAndATranslucentOneLiesOnBlack) {
  const int w = DisplayWidth(dpy, DefaultScreen(dpy)), h = DisplayHeight(dpy, DefaultScreen(dpy));
  // Made for this screen: copied as it is, corners included.
  const std::string exact = home.Dir() + "/exact.png";
  ASSERT_TRUE(WriteQuadrantPicture(exact, w, h));
  ASSERT_TRUE(lumora::wallpaper::SetWallpaper(exact, lumora::wallpaper::Backend::X11));
  XSync(dpy, False);
  Pixmap root = RootPixmap(dpy, "_XROOTPMAP_ID");
  ExpectColour(PixelAt(dpy, root, 0, 0), kQuadrants[0], "top left corner");
  ExpectColour(PixelAt(dpy, root, w - 1, 0), kQuadrants[1], "top right corner");
  ExpectColour(PixelAt(dpy, root, 0, h - 1), kQuadrants[2], "bottom left corner");
  ExpectColour(PixelAt(dpy, root, w - 1, h - 1), kQuadrants[3], "bottom right corner");
  // Half-transparent red: blended onto black, as a desktop without its own colour shows it.
  const std::string translucent = home.Dir() + "/translucent.png";
  GdkPixbuf* pb = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, 32, 18);
  gdk_pixbuf_fill(pb, 0xff000080);
  ASSERT_TRUE(gdk_pixbuf_save(pb, translucent.c_str(), "png", nullptr, NULL));
  g_object_unref(pb);
  ASSERT_TRUE(lumora::wallpaper::SetWallpaper(translucent, lumora::wallpaper::Backend::X11));
  XSync(dpy, False);
  ExpectColour(PixelAt(dpy, RootPixmap(dpy, "_XROOTPMAP_ID"), w / 2, h / 2), Rgb{128, 0, 0}, "middle");
}
