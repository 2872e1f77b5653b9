/*
 * Renders a placeholder JPEG from a recipe: cairo paints a gradient, random translucent shapes and
 * text into an RGB image surface, and libjpeg compresses its rows into memory. The random choices
 * come from a seeded xorshift generator rather than the C library. RenderJpeg checks the size,
 * owns the surface and drawing context through unique_ptr deleters, and destroys the context
 * before flushing and encoding.
 */
#include "PictureFactory.h"

#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <jpeglib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <stdexcept>

namespace lumora::server {
namespace {

// Small deterministic generator (xorshift32) so pictures do not depend on the C library.
class Random {
 public:
  // An xorshift state of zero would stay zero forever, so a zero seed is replaced by a fixed
  // nonzero one.
  explicit Random(uint32_t seed) : state_(seed ? seed : 0x9e3779b9u) {}
  uint32_t Next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return state_;
  }
  // Takes the low 24 bits divided by 2^24, giving a value in [0, 1).
  double Unit() { return (Next() & 0xffffff) / double(0x1000000); }

 private:
  uint32_t state_;
};

struct SurfaceDeleter {
  void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct ContextDeleter {
  void operator()(cairo_t* c) const { cairo_destroy(c); }
};

double Clamp(double v) { return std::min(1.0, std::max(0.0, v)); }

void Draw(cairo_t* cr, const PictureRecipe& recipe) {
  const double w = recipe.width, h = recipe.height;
  Random rnd(recipe.seed);
  cairo_pattern_t* bg = cairo_pattern_create_linear(0, 0, w, h);
  cairo_pattern_add_color_stop_rgb(bg, 0, Clamp(recipe.red * 1.2), Clamp(recipe.green * 1.2), Clamp(recipe.blue * 1.2));
  // The gradient runs from the recipe colour brightened by 1.2 (clamped to 1) at the top left to
  // 0.35 of it at the bottom right.
  cairo_pattern_add_color_stop_rgb(bg, 1, recipe.red * 0.35, recipe.green * 0.35, recipe.blue * 0.35);
  cairo_set_source(cr, bg);
  cairo_paint(cr);
  cairo_pattern_destroy(bg);

  const double unit = std::min(w, h);
  // Between 6 and 13 shapes, each sized 8% to 43% of the shorter side with opacity 0.25 to 0.65.
  int shapes = 6 + static_cast<int>(rnd.Next() % 8);
  for (int i = 0; i < shapes; ++i) {
    double x = rnd.Unit() * w, y = rnd.Unit() * h, size = (0.08 + rnd.Unit() * 0.35) * unit;
    double shade = 0.6 + rnd.Unit() * 0.8;
    cairo_set_source_rgba(cr, Clamp(recipe.red * shade + rnd.Unit() * 0.2),
                          Clamp(recipe.green * shade + rnd.Unit() * 0.2), Clamp(recipe.blue * shade + rnd.Unit() * 0.2),
                          0.25 + rnd.Unit() * 0.4);
    switch (rnd.Next() % 3) {
      case 0: cairo_arc(cr, x, y, size / 2, 0, 2 * M_PI); break;
      case 1: cairo_rectangle(cr, x - size / 2, y - size / 3, size, size * 2 / 3); break;
      default:
        cairo_move_to(cr, x, y - size / 2);
        cairo_line_to(cr, x + size / 2, y + size / 2);
        cairo_line_to(cr, x - size / 2, y + size / 2);
        cairo_close_path(cr);
        break;
    }
    cairo_fill(cr);
  }

  cairo_select_font_face(cr, "WenQuanYi Micro Hei", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
  // For 640x480 the unit is 480, so the title is 76.8 px, the subtitle 33.6 px and the size label
  // 19.2 px at y = 456.
  double titleSize = std::max(10.0, unit * 0.16);
  cairo_set_font_size(cr, titleSize);
  // A black copy 3 px lower and to the right at 45% opacity gives the white title a shadow.
  cairo_set_source_rgba(cr, 0, 0, 0, 0.45);
  cairo_move_to(cr, unit * 0.06 + 3, h * 0.5 + 3);
  cairo_show_text(cr, recipe.title.c_str());
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_move_to(cr, unit * 0.06, h * 0.5);
  cairo_show_text(cr, recipe.title.c_str());
  cairo_set_font_size(cr, std::max(8.0, unit * 0.07));
  cairo_move_to(cr, unit * 0.06, h * 0.5 + titleSize * 0.75);
  cairo_show_text(cr, recipe.subtitle.c_str());
  char size[32];
  std::snprintf(size, sizeof size, "%dx%d", recipe.width, recipe.height);
  cairo_set_font_size(cr, std::max(7.0, unit * 0.04));
  cairo_move_to(cr, unit * 0.06, h - unit * 0.05);
  cairo_show_text(cr, size);
}

std::string Encode(cairo_surface_t* surface, int quality) {
  const int width = cairo_image_surface_get_width(surface);
  const int height = cairo_image_surface_get_height(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  unsigned char* pixels = cairo_image_surface_get_data(surface);

  jpeg_compress_struct cinfo{};
  jpeg_error_mgr jerr{};
  cinfo.err = jpeg_std_error(&jerr);
  // libjpeg reports errors by calling exit() unless told otherwise; throw instead.
  jerr.error_exit = [](j_common_ptr info) {
    char message[JMSG_LENGTH_MAX];
    (*info->err->format_message)(info, message);
    throw std::runtime_error(std::string("jpeg: ") + message);
  };
  unsigned char* out = nullptr;
  unsigned long outSize = 0;
  std::string result;
  try {
    jpeg_create_compress(&cinfo);
    // jpeg_mem_dest allocates the output buffer itself, so it is freed on both the success and the
    // failure path.
    jpeg_mem_dest(&cinfo, &out, &outSize);
    cinfo.image_width = static_cast<JDIMENSION>(width);
    cinfo.image_height = static_cast<JDIMENSION>(height);
    // The RGB24 surface stores each pixel in 32 bits with one byte unused, hence four input
    // components per pixel.
    cinfo.input_components = 4;
    cinfo.in_color_space = JCS_EXT_BGRX;  // cairo's ARGB32 on little-endian
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
      // Rows are stepped by cairo's stride, which may be wider than width * 4.
      JSAMPROW row = pixels + static_cast<size_t>(cinfo.next_scanline) * stride;
      jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    result.assign(reinterpret_cast<char*>(out), outSize);
  } catch (...) {
    jpeg_destroy_compress(&cinfo);
    free(out);
    throw;
  }
  jpeg_destroy_compress(&cinfo);
  free(out);
  return result;
}

}  // namespace

std::string RenderJpeg(const PictureRecipe& recipe) {
  // Both sides must lie between 1 and 8192 pixels.
  if (recipe.width <= 0 || recipe.height <= 0 || recipe.width > 8192 || recipe.height > 8192)
    throw std::runtime_error("bad picture size");
  std::unique_ptr<cairo_surface_t, SurfaceDeleter> surface(
      cairo_image_surface_create(CAIRO_FORMAT_RGB24, recipe.width, recipe.height));
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) throw std::runtime_error("cairo surface failed");
  {
    // The inner scope destroys the context before the surface is flushed and encoded.
    std::unique_ptr<cairo_t, ContextDeleter> cr(cairo_create(surface.get()));
    Draw(cr.get(), recipe);
    // cairo records an error in the context instead of reporting it from each call, so one check
    // after drawing catches any failure.
    if (cairo_status(cr.get()) != CAIRO_STATUS_SUCCESS) throw std::runtime_error("cairo drawing failed");
  }
  cairo_surface_flush(surface.get());
  return Encode(surface.get(), recipe.quality);
}

}  // namespace lumora::server

namespace lumora::server {

// Clears cairo's and fontconfig's global caches; cairo requires every cairo object to be destroyed
// before this runs.
void ReleasePictureResources() {
  cairo_debug_reset_static_data();
  FcFini();
}

}  // namespace lumora::server
