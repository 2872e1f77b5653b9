// Test pictures: four solid quadrants, red, green, blue and white.
#pragma once
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <string>

namespace lumora::testing {

struct Rgb {
  int r, g, b;
};
constexpr Rgb kQuadrants[4] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};  // TL, TR, BL, BR

inline bool WriteQuadrantPicture(const std::string& path, int width = 64, int height = 64, const char* type = "png") {
  GdkPixbuf* pb = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, width, height);
  if (!pb) return false;
  guchar* px = gdk_pixbuf_get_pixels(pb);
  int stride = gdk_pixbuf_get_rowstride(pb);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const Rgb& c = kQuadrants[(y >= height / 2 ? 2 : 0) + (x >= width / 2 ? 1 : 0)];
      guchar* p = px + y * stride + x * 3;
      p[0] = c.r;
      p[1] = c.g;
      p[2] = c.b;
    }
  gboolean ok = gdk_pixbuf_save(pb, path.c_str(), type, nullptr, NULL);
  g_object_unref(pb);
  return ok;
}

}  // namespace lumora::testing
