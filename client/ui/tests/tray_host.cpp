// A minimal notification area for X tests: owns the system tray selection of
// screen 0, docks the icons that ask (XEmbed), lays them out in a strip at
// the bottom-right corner and prints "docked <window id>" for each.
// Runs until killed.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Opcode of a dock request in the system tray protocol, compared with data.l[1] of a
// _NET_SYSTEM_TRAY_OPCODE message.
constexpr long kRequestDock = 0;
// XEmbed message number for XEMBED_EMBEDDED_NOTIFY, sent to an icon once it has been reparented
// into the strip.
constexpr long kEmbeddedNotify = 0;
// Each icon gets a square slot of this size, and the strip is eight slots wide (8 * 24 = 192
// pixels).
constexpr int kIconSize = 24;

// Fills the XEmbed layout: time, message, detail, data1, data2. An empty event mask sends the
// message only to the client that created the window `to`.
void SendXEmbed(Display* dpy, Window to, long message, long detail, long data1, long data2) {
  XEvent ev;
  // Zeroing clears the fields that are not set below before the event goes out.
  std::memset(&ev, 0, sizeof ev);
  ev.xclient.type = ClientMessage;
  ev.xclient.window = to;
  ev.xclient.message_type = XInternAtom(dpy, "_XEMBED", False);
  ev.xclient.format = 32;
  ev.xclient.data.l[0] = CurrentTime;
  ev.xclient.data.l[1] = message;
  ev.xclient.data.l[2] = detail;
  ev.xclient.data.l[3] = data1;
  ev.xclient.data.l[4] = data2;
  XSendEvent(dpy, to, False, NoEventMask, &ev);
}

// An icon may go before it is docked: report the error and go on.
int OnXError(Display* dpy, XErrorEvent* error) {
  char text[128] = "";
  XGetErrorText(dpy, error->error_code, text, sizeof text);
  std::printf("x error: %s (request %d) on 0x%lx\n", text, error->request_code, error->resourceid);
  std::fflush(stdout);
  // Returning makes Xlib carry on; the default handler would end the process on the first
  // BadWindow.
  return 0;
}

}  // namespace

int main() {
  Display* dpy = XOpenDisplay(nullptr);
  if (!dpy) {
    std::fprintf(stderr, "tray_host: no display\n");
    return 1;
  }
  // Installed before any icon is touched, so an icon that vanishes mid-dock cannot end the host.
  XSetErrorHandler(OnXError);
  const int screen = DefaultScreen(dpy);
  const Window root = RootWindow(dpy, screen);
  const int width = DisplayWidth(dpy, screen), height = DisplayHeight(dpy, screen);
  const Atom selection = XInternAtom(dpy, "_NET_SYSTEM_TRAY_S0", False);
  const Atom opcode = XInternAtom(dpy, "_NET_SYSTEM_TRAY_OPCODE", False);
  const Atom orientation = XInternAtom(dpy, "_NET_SYSTEM_TRAY_ORIENTATION", False);

  XSetWindowAttributes attrs;
  attrs.override_redirect = True;
  attrs.background_pixel = 0x303030;
  // On a 1920 x 1080 screen the strip is 192 x 24 at (1728, 1056).
  Window strip = XCreateWindow(dpy, root, width - 8 * kIconSize, height - kIconSize, 8 * kIconSize, kIconSize, 0,
                               CopyFromParent, InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel, &attrs);
  // Orientation 0 means horizontal; it is set on the window that will own the selection, where
  // icons read it.
  long horizontal = 0;
  XChangeProperty(dpy, strip, orientation, XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(&horizontal), 1);
  XSelectInput(dpy, strip, SubstructureNotifyMask);
  XMapRaised(dpy, strip);
  XSetSelectionOwner(dpy, selection, strip, CurrentTime);
  // Setting the owner reports no failure, so ownership is confirmed by reading it back.
  if (XGetSelectionOwner(dpy, selection) != strip) {
    std::fprintf(stderr, "tray_host: another tray owns the selection\n");
    return 1;
  }
  // The MANAGER broadcast names the selection and its owner window, so icons that were already
  // running can dock now.
  XEvent manager;
  std::memset(&manager, 0, sizeof manager);
  manager.xclient.type = ClientMessage;
  manager.xclient.window = root;
  manager.xclient.message_type = XInternAtom(dpy, "MANAGER", False);
  manager.xclient.format = 32;
  manager.xclient.data.l[0] = CurrentTime;
  manager.xclient.data.l[1] = static_cast<long>(selection);
  manager.xclient.data.l[2] = static_cast<long>(strip);
  XSendEvent(dpy, root, False, StructureNotifyMask, &manager);
  // Flushed before "tray ready" is printed, so the broadcast has been sent by the time that line
  // appears.
  XFlush(dpy);
  std::printf("tray ready\n");
  std::fflush(stdout);

  // Docked icons in docking order; the index is the slot. Nothing removes entries, so a slot is
  // never reused.
  std::vector<Window> icons;
  for (;;) {
    XEvent ev;
    XNextEvent(dpy, &ev);
    if (ev.type == ClientMessage && std::getenv("LUMORA_TRAY_TRACE")) {
      char* name = XGetAtomName(dpy, ev.xclient.message_type);
      std::printf("message %s %ld 0x%lx\n", name ? name : "?", ev.xclient.data.l[1], ev.xclient.data.l[2]);
      if (name) XFree(name);
    }
    // Dock requests carry the icon window in data.l[2].
    if (ev.type == ClientMessage && ev.xclient.message_type == opcode && ev.xclient.data.l[1] == kRequestDock) {
      const Window icon = static_cast<Window>(ev.xclient.data.l[2]);
      // The slot is the count before the append: the first icon sits at x 0 and the third at x 48.
      const int slot = static_cast<int>(icons.size());
      icons.push_back(icon);
      XReparentWindow(dpy, icon, strip, slot * kIconSize, 0);
      XMoveResizeWindow(dpy, icon, slot * kIconSize, 0, kIconSize, kIconSize);
      SendXEmbed(dpy, icon, kEmbeddedNotify, 0, static_cast<long>(strip), 0);
      XMapRaised(dpy, icon);
      // Syncing reports any error from a vanished icon through OnXError before the "docked" line
      // is printed.
      XSync(dpy, False);
      // Prints screen coordinates: on 1920 x 1080, slot 1 prints 1752 1056.
      std::printf("docked 0x%lx at %d %d\n", icon, width - 8 * kIconSize + slot * kIconSize, height - kIconSize);
      std::fflush(stdout);
    }
  }
}
