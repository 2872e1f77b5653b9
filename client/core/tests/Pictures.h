// Test pictures: four solid quadrants, red, green, blue and white.
#pragma once
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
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

// The signature and header chunk of a PNG of width x height and nothing else:
// a file that promises a picture no program should try to decode. Written by
// hand, since image tools refuse to make one.
inline bool WriteHugePngHeader(const std::string& path, std::uint32_t width, std::uint32_t height) {
  auto crc32 = [](const unsigned char* data, size_t size) {
    std::uint32_t crc = 0xffffffffu;
    for (size_t i = 0; i < size; ++i) {
      crc ^= data[i];
      for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return crc ^ 0xffffffffu;
  };
  auto put32 = [](unsigned char* p, std::uint32_t v) {
    p[0] = static_cast<unsigned char>(v >> 24);
    p[1] = static_cast<unsigned char>(v >> 16);
    p[2] = static_cast<unsigned char>(v >> 8);
    p[3] = static_cast<unsigned char>(v);
  };
  unsigned char file[8 + 25] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  unsigned char* chunk = file + 8;
  put32(chunk, 13);
  std::memcpy(chunk + 4, "IHDR", 4);
  put32(chunk + 8, width);
  put32(chunk + 12, height);
  chunk[16] = 8;  // bits per channel
  chunk[17] = 2;  // RGB
  put32(chunk + 21, crc32(chunk + 4, 17));
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(file, 1, sizeof file, f) == sizeof file;
  return std::fclose(f) == 0 && ok;
}

}  // namespace lumora::testing
