// Plain X11: the picture stretched into a pixmap of the root window,
// published through _XROOTPMAP_ID and ESETROOT_PMAP_ID as X11 setters do.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdlib>
#include <cstring>

#include "wallpaper/Wallpaper.h"

namespace lumora::wallpaper {
namespace {

// Counts the zero bits below a mask's lowest set bit, e.g. 0xF800 gives 11; a zero mask returns 0
// instead of looping forever.
int ShiftOf(unsigned long mask) {
  int shift = 0;
  while (mask && !(mask & 1)) {
    mask >>= 1;
    ++shift;
  }
  return shift;
}

// Counts the set bits of a mask, e.g. 0xF800 gives 5.
int BitsOf(unsigned long mask) {
  int bits = 0;
  while (mask) {
    bits += mask & 1;
    mask >>= 1;
  }
  return bits;
}

// Fits an 8-bit value into a visual's colour mask: it shifts the value to the mask's width, then
// moves it to the mask's position. Example for the mask 0xF800: 5 bits, 200 >> 3 = 25, and 25 <<
// 11 = 0xC800.
unsigned long Channel(unsigned value, unsigned long mask) {
  int bits = BitsOf(mask);
  if (bits == 0) return 0;
  unsigned long v = bits >= 8 ? (static_cast<unsigned long>(value) << (bits - 8)) : (value >> (8 - bits));
  return (v << ShiftOf(mask)) & mask;
}

// Returns None unless the property holds exactly one 32-bit XA_PIXMAP item, so a property left by
// another setter in some other shape is ignored.
Pixmap ReadPixmapProperty(Display* dpy, Window root, Atom atom) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  Pixmap result = None;
  if (XGetWindowProperty(dpy, root, atom, 0, 1, False, AnyPropertyType, &type, &format, &count, &after, &data) ==
          Success &&
      type == XA_PIXMAP && format == 32 && count == 1 && data) {
    result = *reinterpret_cast<Pixmap*>(data);
  }
  if (data) XFree(data);
  return result;
}

int IgnoreErrors(Display*, XErrorEvent*) { return 0; }

}  // namespace

// Opens a connection of its own and closes it on every return path.
bool SetX11RootWallpaper(const std::string& path) {
  Display* dpy = XOpenDisplay(nullptr);
  if (!dpy) return false;
  int screen = DefaultScreen(dpy);
  Window root = RootWindow(dpy, screen);
  int width = DisplayWidth(dpy, screen);
  int height = DisplayHeight(dpy, screen);
  int depth = DefaultDepth(dpy, screen);
  Visual* visual = DefaultVisual(dpy, screen);
  // Pixels are built by shifting into the visual's red, green and blue masks, so palette visuals
  // and depths below 15 are refused.
  if (visual->c_class != TrueColor || depth < 15) {
    XCloseDisplay(dpy);
    return false;
  }

  // FALSE drops the aspect ratio, so the picture is stretched to the whole screen.
  GdkPixbuf* scaled = gdk_pixbuf_new_from_file_at_scale(path.c_str(), width, height, FALSE, nullptr);
  if (!scaled || gdk_pixbuf_get_width(scaled) != width || gdk_pixbuf_get_height(scaled) != height) {
    // Some loaders ignore the size request: scale once more to the screen.
    if (scaled) {
      GdkPixbuf* exact = gdk_pixbuf_scale_simple(scaled, width, height, GDK_INTERP_BILINEAR);
      g_object_unref(scaled);
      scaled = exact;
    }
  }
  if (!scaled) {
    XCloseDisplay(dpy);
    return false;
  }

  // A null data pointer and 0 bytes_per_line let Xlib compute the row size; the buffer is
  // allocated next, and XDestroyImage frees it.
  XImage* image = XCreateImage(dpy, visual, depth, ZPixmap, 0, nullptr, width, height, 32, 0);
  if (!image) {
    g_object_unref(scaled);
    XCloseDisplay(dpy);
    return false;
  }
  image->data = static_cast<char*>(std::malloc(static_cast<size_t>(image->bytes_per_line) * height));
  if (!image->data) {
    XDestroyImage(image);
    g_object_unref(scaled);
    XCloseDisplay(dpy);
    return false;
  }
  const guchar* pixels = gdk_pixbuf_get_pixels(scaled);
  const int stride = gdk_pixbuf_get_rowstride(scaled);
  const int channels = gdk_pixbuf_get_n_channels(scaled);
  for (int y = 0; y < height; ++y) {
    const guchar* row = pixels + static_cast<size_t>(y) * stride;
    for (int x = 0; x < width; ++x) {
      const guchar* p = row + x * channels;
      // Reads only the first three bytes of each pixel, whether the pixbuf has 3 or 4 channels.
      unsigned long pixel = Channel(p[0], visual->red_mask) | Channel(p[1], visual->green_mask) |
                            Channel(p[2], visual->blue_mask);
      XPutPixel(image, x, y, pixel);
    }
  }
  g_object_unref(scaled);

  // The pixmap must outlive this connection: the desktop shows it after we leave.
  XSetCloseDownMode(dpy, RetainPermanent);
  // Created after RetainPermanent, so the pixmap survives XCloseDisplay.
  Pixmap pixmap = XCreatePixmap(dpy, root, width, height, depth);
  GC gc = XCreateGC(dpy, pixmap, 0, nullptr);
  XPutImage(dpy, pixmap, gc, image, 0, 0, 0, 0, width, height);
  XFreeGC(dpy, gc);
  XDestroyImage(image);

  Atom rootAtom = XInternAtom(dpy, "_XROOTPMAP_ID", False);
  Atom esetAtom = XInternAtom(dpy, "ESETROOT_PMAP_ID", False);
  // Free the previous setter's retained pixmap, as Esetroot does.
  Pixmap oldRoot = ReadPixmapProperty(dpy, root, rootAtom);
  Pixmap oldEset = ReadPixmapProperty(dpy, root, esetAtom);
  // Only when both properties name the same pixmap is it taken as a retained root picture.
  // XKillClient then frees what its creating client left behind. The XSync makes errors from a
  // client that is already gone arrive while IgnoreErrors is installed.
  if (oldRoot != None && oldRoot == oldEset) {
    XErrorHandler previous = XSetErrorHandler(IgnoreErrors);
    XKillClient(dpy, oldRoot);
    XSync(dpy, False);
    XSetErrorHandler(previous);
  }
  XChangeProperty(dpy, root, rootAtom, XA_PIXMAP, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&pixmap), 1);
  XChangeProperty(dpy, root, esetAtom, XA_PIXMAP, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&pixmap), 1);
  // Setting the window background and clearing the root repaints it at once; the final XSync sends
  // everything before the connection closes.
  XSetWindowBackgroundPixmap(dpy, root, pixmap);
  XClearWindow(dpy, root);
  XSync(dpy, False);
  XCloseDisplay(dpy);
  return true;
}

}  // namespace lumora::wallpaper
