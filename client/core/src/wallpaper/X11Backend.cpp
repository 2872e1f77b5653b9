// Plain X11: each RandR monitor covered by its own picture, centred there,
// composed into one pixmap of the root window and published through
// _XROOTPMAP_ID and ESETROOT_PMAP_ID as X11 setters do.
// Works on a private XCB connection: X errors come back to this code with the
// request that caused them and never reach the process-wide Xlib error handler,
// which the UI thread's toolkit owns.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <xcb/randr.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/wallpaper/Wallpaper.h"

namespace lumora::wallpaper {
namespace {

struct ConnectionCloser {
  void operator()(xcb_connection_t* c) const { xcb_disconnect(c); }
};
using Connection = std::unique_ptr<xcb_connection_t, ConnectionCloser>;

template <typename Reply>
using ReplyPtr = std::unique_ptr<Reply, decltype(&std::free)>;

template <typename Reply>
ReplyPtr<Reply> Owned(Reply* reply) {
  return ReplyPtr<Reply>(reply, &std::free);
}

xcb_screen_t* ScreenOf(xcb_connection_t* c, int number) {
  xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
  for (int i = 0; it.rem > 0; ++i, xcb_screen_next(&it))
    if (i == number) return it.data;
  return nullptr;
}

xcb_visualtype_t* VisualOf(xcb_screen_t* screen) {
  for (xcb_depth_iterator_t d = xcb_screen_allowed_depths_iterator(screen); d.rem > 0; xcb_depth_next(&d))
    for (xcb_visualtype_iterator_t v = xcb_depth_visuals_iterator(d.data); v.rem > 0; xcb_visualtype_next(&v))
      if (v.data->visual_id == screen->root_visual) return v.data;
  return nullptr;
}

const xcb_format_t* PixmapFormatOf(xcb_connection_t* c, std::uint8_t depth) {
  const xcb_setup_t* setup = xcb_get_setup(c);
  const xcb_format_t* formats = xcb_setup_pixmap_formats(setup);
  for (int i = 0; i < xcb_setup_pixmap_formats_length(setup); ++i)
    if (formats[i].depth == depth) return &formats[i];
  return nullptr;
}

int ShiftOf(std::uint32_t mask) {
  int shift = 0;
  while (mask && !(mask & 1)) {
    mask >>= 1;
    ++shift;
  }
  return shift;
}

int BitsOf(std::uint32_t mask) {
  int bits = 0;
  for (; mask; mask >>= 1) bits += mask & 1;
  return bits;
}

std::uint32_t Channel(unsigned value, std::uint32_t mask) {
  int bits = BitsOf(mask);
  if (bits == 0) return 0;
  std::uint32_t v = bits >= 8 ? (static_cast<std::uint32_t>(value) << (bits - 8)) : (value >> (8 - bits));
  return (v << ShiftOf(mask)) & mask;
}

struct Area {
  int x, y, width, height;
};

// The RandR monitors inside the screen; the whole screen when there are none.
std::vector<Area> MonitorsOf(xcb_connection_t* c, xcb_window_t root, int screenWidth, int screenHeight) {
  std::vector<Area> out;
  const xcb_query_extension_reply_t* randr = xcb_get_extension_data(c, &xcb_randr_id);
  if (randr && randr->present) {
    auto version = Owned(xcb_randr_query_version_reply(c, xcb_randr_query_version(c, 1, 5), nullptr));
    if (version && (version->major_version > 1 || version->minor_version >= 5)) {
      auto reply = Owned(xcb_randr_get_monitors_reply(c, xcb_randr_get_monitors(c, root, 1), nullptr));
      if (reply) {
        for (auto it = xcb_randr_get_monitors_monitors_iterator(reply.get()); it.rem > 0;
             xcb_randr_monitor_info_next(&it)) {
          const int x = std::max<int>(0, it.data->x), y = std::max<int>(0, it.data->y);
          const int right = std::min<int>(screenWidth, it.data->x + it.data->width);
          const int bottom = std::min<int>(screenHeight, it.data->y + it.data->height);
          if (right > x && bottom > y) out.push_back({x, y, right - x, bottom - y});
        }
      }
    }
  }
  if (out.empty()) out.push_back({0, 0, screenWidth, screenHeight});
  return out;
}

// The picture decoded no larger than the largest of its monitors needs it.
GdkPixbuf* LoadForMonitors(const std::string& path, const std::vector<Area>& monitors) {
  int width = 0, height = 0;
  if (!gdk_pixbuf_get_file_info(path.c_str(), &width, &height) || width <= 0 || height <= 0) return nullptr;
  double scale = 0;
  for (const Area& m : monitors) scale = std::max(scale, CoverArea(width, height, m.width, m.height).scale);
  if (scale >= 1) return gdk_pixbuf_new_from_file(path.c_str(), nullptr);
  return gdk_pixbuf_new_from_file_at_scale(path.c_str(), std::max(1, static_cast<int>(std::ceil(width * scale))),
                                           std::max(1, static_cast<int>(std::ceil(height * scale))), TRUE, nullptr);
}

// The picture covering the monitor, centred. Opaque pictures are scaled
// straight into the opaque screen; only a picture with alpha is blended onto
// black.
void CoverMonitor(GdkPixbuf* picture, GdkPixbuf* screen, const Area& m) {
  const bool alpha = gdk_pixbuf_get_has_alpha(picture);
  const int pw = gdk_pixbuf_get_width(picture), ph = gdk_pixbuf_get_height(picture);
  const CoverPlacement place = CoverArea(pw, ph, m.width, m.height);
  if (!alpha && pw == m.width && ph == m.height) {
    gdk_pixbuf_copy_area(picture, 0, 0, pw, ph, screen, m.x, m.y);  // the picture made for this monitor
  } else if (!alpha) {
    gdk_pixbuf_scale(picture, screen, m.x, m.y, m.width, m.height, m.x + place.offsetX, m.y + place.offsetY,
                     place.scale, place.scale, GDK_INTERP_BILINEAR);
  } else {
    gdk_pixbuf_composite(picture, screen, m.x, m.y, m.width, m.height, m.x + place.offsetX, m.y + place.offsetY,
                         place.scale, place.scale, GDK_INTERP_BILINEAR, 255);
  }
}

// The screen with each monitor covered by its picture, as ZPixmap rows in the
// server's layout; outside the monitors it is black.
bool BuildImage(const std::vector<MonitorPicture>& pictures, int width, int height, const std::vector<Area>& monitors,
                const xcb_visualtype_t& visual, const xcb_format_t& format, bool msbFirst,
                std::vector<std::uint8_t>* data, size_t* stride) {
  const int bytesPerPixel = format.bits_per_pixel / 8;
  if (bytesPerPixel != 2 && bytesPerPixel != 3 && bytesPerPixel != 4) return false;
  // Each picture is decoded once, for the monitors that show it.
  std::vector<std::pair<std::string, std::vector<Area>>> uses;
  for (const Area& m : monitors) {
    const std::string& path = PictureForMonitor(pictures, m.x, m.y, m.width, m.height).path;
    auto it = std::find_if(uses.begin(), uses.end(), [&](const auto& u) { return u.first == path; });
    if (it == uses.end()) uses.push_back({path, {m}});
    else it->second.push_back(m);
  }
  GdkPixbuf* screen = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, width, height);
  if (!screen) return false;
  gdk_pixbuf_fill(screen, 0x000000ff);
  for (const auto& use : uses) {
    GdkPixbuf* picture = LoadForMonitors(use.first, use.second);
    if (!picture) {
      g_object_unref(screen);
      return false;
    }
    for (const Area& m : use.second) CoverMonitor(picture, screen, m);
    g_object_unref(picture);
  }
  const size_t pad = format.scanline_pad / 8 ? format.scanline_pad / 8 : 1;
  *stride = (static_cast<size_t>(width) * bytesPerPixel + pad - 1) / pad * pad;
  data->assign(*stride * height, 0);
  const guchar* pixels = gdk_pixbuf_get_pixels(screen);
  const int rowstride = gdk_pixbuf_get_rowstride(screen);
  const int channels = gdk_pixbuf_get_n_channels(screen);
  // Each channel's 256 values in the server's pixel layout, worked out once.
  std::uint32_t red[256], green[256], blue[256];
  for (unsigned v = 0; v < 256; ++v) {
    red[v] = Channel(v, visual.red_mask);
    green[v] = Channel(v, visual.green_mask);
    blue[v] = Channel(v, visual.blue_mask);
  }
  for (int y = 0; y < height; ++y) {
    const guchar* row = pixels + static_cast<size_t>(y) * rowstride;
    std::uint8_t* out = data->data() + static_cast<size_t>(y) * *stride;
    if (bytesPerPixel == 4 && !msbFirst) {  // the usual 24-bit server on a little-endian machine
      for (int x = 0; x < width; ++x, out += 4) {
        const guchar* p = row + x * channels;
        const std::uint32_t pixel = red[p[0]] | green[p[1]] | blue[p[2]];
        const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(pixel), static_cast<std::uint8_t>(pixel >> 8),
                                       static_cast<std::uint8_t>(pixel >> 16), static_cast<std::uint8_t>(pixel >> 24)};
        std::memcpy(out, bytes, 4);
      }
      continue;
    }
    for (int x = 0; x < width; ++x, out += bytesPerPixel) {
      const guchar* p = row + x * channels;
      const std::uint32_t pixel = red[p[0]] | green[p[1]] | blue[p[2]];
      for (int b = 0; b < bytesPerPixel; ++b) {
        int shift = 8 * (msbFirst ? bytesPerPixel - 1 - b : b);
        out[b] = static_cast<std::uint8_t>(pixel >> shift);
      }
    }
  }
  g_object_unref(screen);
  return true;
}

xcb_atom_t Atom(xcb_connection_t* c, const char* name) {
  auto reply = Owned(
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr));
  return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

xcb_pixmap_t ReadPixmapProperty(xcb_connection_t* c, xcb_window_t root, xcb_atom_t atom) {
  auto reply = Owned(xcb_get_property_reply(c, xcb_get_property(c, 0, root, atom, XCB_ATOM_PIXMAP, 0, 1), nullptr));
  if (!reply || reply->type != XCB_ATOM_PIXMAP || reply->format != 32 ||
      xcb_get_property_value_length(reply.get()) != 4)
    return XCB_NONE;
  return *static_cast<xcb_pixmap_t*>(xcb_get_property_value(reply.get()));
}

// True when the server took the request; its error, if any, is dropped here.
bool Succeeded(xcb_connection_t* c, xcb_void_cookie_t cookie) {
  xcb_generic_error_t* error = xcb_request_check(c, cookie);
  std::free(error);
  return error == nullptr;
}

void PutImage(xcb_connection_t* c, xcb_pixmap_t pixmap, xcb_gcontext_t gc, int width, int height, std::uint8_t depth,
              const std::vector<std::uint8_t>& data, size_t stride) {
  // Requests are limited in size (BIG-REQUESTS raises the limit): send bands of rows.
  const size_t maxBytes = static_cast<size_t>(xcb_get_maximum_request_length(c)) * 4 - 64;
  const int rowsPerBand = std::max<int>(1, static_cast<int>(maxBytes / stride));
  for (int y = 0; y < height; y += rowsPerBand) {
    int rows = std::min(rowsPerBand, height - y);
    xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, gc, static_cast<std::uint16_t>(width),
                  static_cast<std::uint16_t>(rows), 0, static_cast<std::int16_t>(y), 0, depth,
                  static_cast<std::uint32_t>(stride * rows), data.data() + stride * y);
  }
}

}  // namespace

bool SetX11RootWallpaper(const std::vector<MonitorPicture>& pictures) {
  if (pictures.empty()) return false;
  int screenNumber = 0;
  Connection c(xcb_connect(nullptr, &screenNumber));
  if (!c || xcb_connection_has_error(c.get())) return false;
  xcb_screen_t* screen = ScreenOf(c.get(), screenNumber);
  if (!screen) return false;
  const xcb_window_t root = screen->root;
  const int width = screen->width_in_pixels, height = screen->height_in_pixels;
  const std::uint8_t depth = screen->root_depth;
  const xcb_visualtype_t* visual = VisualOf(screen);
  const xcb_format_t* format = PixmapFormatOf(c.get(), depth);
  if (!visual || visual->_class != XCB_VISUAL_CLASS_TRUE_COLOR || depth < 15 || !format) return false;

  std::vector<std::uint8_t> image;
  size_t stride = 0;
  const bool msbFirst = xcb_get_setup(c.get())->image_byte_order == XCB_IMAGE_ORDER_MSB_FIRST;
  const std::vector<Area> monitors = MonitorsOf(c.get(), root, width, height);
  if (!BuildImage(pictures, width, height, monitors, *visual, *format, msbFirst, &image, &stride)) return false;

  // The pixmap must outlive this connection: the desktop shows it after we leave.
  xcb_set_close_down_mode(c.get(), XCB_CLOSE_DOWN_RETAIN_PERMANENT);
  const xcb_pixmap_t pixmap = xcb_generate_id(c.get());
  if (!Succeeded(c.get(), xcb_create_pixmap_checked(c.get(), depth, pixmap, root, static_cast<std::uint16_t>(width),
                                                    static_cast<std::uint16_t>(height))))
    return false;
  const xcb_gcontext_t gc = xcb_generate_id(c.get());
  xcb_create_gc(c.get(), gc, pixmap, 0, nullptr);
  PutImage(c.get(), pixmap, gc, width, height, depth, image, stride);
  xcb_free_gc(c.get(), gc);

  const xcb_atom_t rootAtom = Atom(c.get(), "_XROOTPMAP_ID");
  const xcb_atom_t esetAtom = Atom(c.get(), "ESETROOT_PMAP_ID");
  if (rootAtom == XCB_ATOM_NONE || esetAtom == XCB_ATOM_NONE) {
    xcb_free_pixmap(c.get(), pixmap);
    return false;
  }
  // Free the previous setter's retained pixmap, as Esetroot does. It may be
  // gone already; that error is ours and is dropped.
  const xcb_pixmap_t oldRoot = ReadPixmapProperty(c.get(), root, rootAtom);
  const xcb_pixmap_t oldEset = ReadPixmapProperty(c.get(), root, esetAtom);
  if (oldRoot != XCB_NONE && oldRoot == oldEset) Succeeded(c.get(), xcb_kill_client_checked(c.get(), oldRoot));

  xcb_change_property(c.get(), XCB_PROP_MODE_REPLACE, root, rootAtom, XCB_ATOM_PIXMAP, 32, 1, &pixmap);
  xcb_change_property(c.get(), XCB_PROP_MODE_REPLACE, root, esetAtom, XCB_ATOM_PIXMAP, 32, 1, &pixmap);
  const std::uint32_t background[] = {pixmap};
  xcb_change_window_attributes(c.get(), root, XCB_CW_BACK_PIXMAP, background);
  // The last request checked: the server has handled all of them when it answers.
  return Succeeded(c.get(), xcb_clear_area_checked(c.get(), 0, root, 0, 0, 0, 0));
}

}  // namespace lumora::wallpaper
