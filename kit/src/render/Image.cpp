/*
 * Turns decoded pixels into cairo ARGB32 surfaces held by shared TImageInfo records. DecodeImage
 * feeds bytes to a gdk-pixbuf loader and refuses oversized pictures before their pixels are
 * allocated. It then hands the pixbuf to ImageFromPixbuf for conversion. The TImageInfo destructor
 * frees the surface and every cached scaled part.
 */
#include "kit/render/Image.h"

#include <cairo.h>
#include <gdk-pixbuf/gdk-pixbuf.h>

#include "kit/core/Log.h"

namespace kit {

TImageInfo::~TImageInfo() {
  for (const ScaledPart& part : scaledParts) cairo_surface_destroy(part.surface);
  if (surface) cairo_surface_destroy(surface);
}

ImagePtr ImageFromPixbuf(GdkPixbuf* pixbuf, DWORD mask) {
  if (!pixbuf) return nullptr;
  const int w = gdk_pixbuf_get_width(pixbuf), h = gdk_pixbuf_get_height(pixbuf);
  const int channels = gdk_pixbuf_get_n_channels(pixbuf);
  const bool hasAlpha = gdk_pixbuf_get_has_alpha(pixbuf);
  const int srcStride = gdk_pixbuf_get_rowstride(pixbuf);
  const guchar* src = gdk_pixbuf_read_pixels(pixbuf);
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return nullptr;
  }
  // Flushing before writing the data directly, and marking it dirty afterwards, keeps cairo in
  // step with the new pixels.
  cairo_surface_flush(surface);
  unsigned char* dst = cairo_image_surface_get_data(surface);
  const int dstStride = cairo_image_surface_get_stride(surface);
  // A nonzero mask makes every pixel whose RGB equals its low 24 bits fully transparent; a mask of
  // 0 keys nothing.
  const DWORD maskRgb = mask & 0x00FFFFFF;
  bool anyAlpha = false;
  for (int y = 0; y < h; ++y) {
    const guchar* s = src + y * srcStride;
    uint32_t* d = reinterpret_cast<uint32_t*>(dst + y * dstStride);
    // Stepping by the channel count reads both 3-byte RGB and 4-byte RGBA pixels.
    for (int x = 0; x < w; ++x, s += channels) {
      uint32_t r = s[0], g = s[1], b = s[2], a = hasAlpha ? s[3] : 255;
      if (mask && ((r << 16) | (g << 8) | b) == maskRgb) a = 0;
      if (a != 255) {
        anyAlpha = true;
        // cairo expects premultiplied colour: r = 200 at a = 128 is stored as 200 * 128 / 255 =
        // 100.
        r = r * a / 255;
        g = g * a / 255;
        b = b * a / 255;
      }
      d[x] = (a << 24) | (r << 16) | (g << 8) | b;
    }
  }
  cairo_surface_mark_dirty(surface);
  auto info = std::make_shared<TImageInfo>();
  info->surface = surface;
  info->nX = w;
  info->nY = h;
  // bAlpha is set only when some pixel is not fully opaque.
  info->bAlpha = anyAlpha;
  info->dwMask = mask;
  return info;
}

ImagePtr DecodeImage(const std::string& bytes, DWORD mask, const std::string& what) {
  if (bytes.empty()) {
    KitLog("image %s is empty", what.c_str());
    return nullptr;
  }
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
  // The size is known from the header: a size of 0 x 0 stops the loader
  // before it allocates the pixels.
  struct Size {
    int width = 0, height = 0;
    bool refused = false;
  } size;
  g_signal_connect(loader, "size-prepared", G_CALLBACK(+[](GdkPixbufLoader* l, int w, int h, gpointer data) {
                     auto* s = static_cast<Size*>(data);
                     s->width = w;
                     s->height = h;
                     if (!ImageSizeAllowed(w, h)) {
                       s->refused = true;
                       gdk_pixbuf_loader_set_size(l, 0, 0);
                     }
                   }),
                   &size);
  GError* error = nullptr;
  bool ok = gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(bytes.data()), bytes.size(), &error);
  // close must run even after a failed write, or the loader complains when freed
  ok = gdk_pixbuf_loader_close(loader, ok ? &error : nullptr) && ok;
  ImagePtr image;
  // A refused picture yields no image even when the loader reports success.
  if (ok && !size.refused) image = ImageFromPixbuf(gdk_pixbuf_loader_get_pixbuf(loader), mask);
  if (size.refused) KitLog("image %s is too large to show (%dx%d)", what.c_str(), size.width, size.height);
  else if (!image) KitLog("cannot decode image %s: %s", what.c_str(), error ? error->message : "no picture");
  if (error) g_error_free(error);
  g_object_unref(loader);
  return image;
}

}  // namespace kit
