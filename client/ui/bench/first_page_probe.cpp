// Start-to-screen probe: starts a program, finds its toplevel of the given
// width through _NET_WM_PID, then reads one pixel of the screen with
// XGetImage every 2 ms. Prints
//   mapped <ms>       the window is viewable
//   first-page <ms>   the pixel left white for a first colour (the cell's
//                     placeholder) and then changed to another one (a picture)
// counted from the moment the program was started, and ends the program.
//   first_page_probe WIDTH DX DY PROGRAM [ARG...]   (DX, DY: the pixel in the window)
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

long PidOf(Display* display, Window window) {
  static const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", False);
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  long pid = -1;
  if (XGetWindowProperty(display, window, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after, &data) ==
          Success &&
      data && count == 1 && format == 32) {
    pid = static_cast<long>(*reinterpret_cast<unsigned long*>(data));
  }
  if (data) XFree(data);
  return pid;
}

// The viewable toplevel of `pid` that is `width` wide; its place on the screen.
bool FindWindow(Display* display, pid_t pid, int width, int* x, int* y) {
  Window root = DefaultRootWindow(display), parent = 0, *children = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(display, root, &root, &parent, &children, &count)) return false;
  bool found = false;
  for (unsigned int i = 0; i < count && !found; ++i) {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, children[i], &attributes)) continue;
    if (attributes.map_state != IsViewable || attributes.width != width) continue;
    if (PidOf(display, children[i]) != pid) continue;
    *x = attributes.x;
    *y = attributes.y;
    found = true;
  }
  if (children) XFree(children);
  return found;
}

unsigned long Pixel(Display* display, int x, int y) {
  XImage* image = XGetImage(display, DefaultRootWindow(display), x, y, 1, 1, AllPlanes, ZPixmap);
  if (!image) return 0;
  const unsigned long value = XGetPixel(image, 0, 0) & 0xffffff;
  XDestroyImage(image);
  return value;
}

long Ms(Clock::time_point since) {
  return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: first_page_probe WIDTH DX DY PROGRAM [ARG...]\n");
    return 2;
  }
  const int width = std::atoi(argv[1]), dx = std::atoi(argv[2]), dy = std::atoi(argv[3]);
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "first_page_probe: no display\n");
    return 1;
  }
  const Clock::time_point start = Clock::now();
  pid_t pid = -1;
  if (posix_spawn(&pid, argv[4], nullptr, nullptr, argv + 4, environ) != 0) {
    std::perror("first_page_probe: posix_spawn");
    return 1;
  }
  constexpr unsigned long kWhite = 0xffffff;
  int x = 0, y = 0, code = 1;
  long mapped = -1;
  unsigned long placeholder = kWhite;
  while (Ms(start) < 60000) {
    if (mapped < 0) {
      if (FindWindow(display, pid, width, &x, &y)) {
        mapped = Ms(start);
        std::printf("mapped %ld\n", mapped);
        std::fflush(stdout);
      }
    } else {
      const unsigned long pixel = Pixel(display, x + dx, y + dy);
      if (placeholder == kWhite) {
        placeholder = pixel;
      } else if (pixel != placeholder && pixel != kWhite) {
        std::printf("first-page %ld\n", Ms(start));
        code = 0;
        break;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  if (code != 0) std::printf("first-page never\n");
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
  XCloseDisplay(display);
  return code;
}
