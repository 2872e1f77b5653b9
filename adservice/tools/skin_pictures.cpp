// Puts the ad skin's pictures into a folder: the artwork's when it has been
// rendered (a PNG of the right size), else plain placeholders drawn here.
// The close strip carries its text, so it comes also in English (en/ad_close.png,
// the placeholder again when the artwork has none).
//   adservice_skin_pictures OUT_DIR [ART_DIR]
#include <cairo.h>
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <string>

namespace {

bool CopyArt(const std::string& art, const std::string& out, int w, int h) {
  if (art.empty()) return false;
  cairo_surface_t* s = cairo_image_surface_create_from_png(art.c_str());
  const bool fits = cairo_surface_status(s) == CAIRO_STATUS_SUCCESS && cairo_image_surface_get_width(s) == w &&
                    cairo_image_surface_get_height(s) == h;
  if (!fits && cairo_surface_status(s) == CAIRO_STATUS_SUCCESS)
    std::fprintf(stderr, "%s is not %dx%d; using a placeholder\n", art.c_str(), w, h);
  cairo_surface_destroy(s);
  if (!fits) return false;
  // The artwork's own bytes go into the archive.
  std::ifstream in(art, std::ios::binary);
  std::ofstream to(out, std::ios::binary | std::ios::trunc);
  to << in.rdbuf();
  return in.good() && to.good();
}

// Three states side by side: a dark tab with a white cross, lighter when hot, darker when pushed.
bool DrawClose(const std::string& out) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 183, 20);
  cairo_t* cr = cairo_create(s);
  const double shade[3] = {0.25, 0.40, 0.15};
  for (int i = 0; i < 3; ++i) {
    const double x = i * 61.0;
    cairo_set_source_rgba(cr, shade[i], shade[i], shade[i], 0.85);
    cairo_rectangle(cr, x, 0, 61, 20);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_set_line_width(cr, 1.6);
    const double cx = x + 30.5, cy = 10;
    cairo_move_to(cr, cx - 4.5, cy - 4.5);
    cairo_line_to(cr, cx + 4.5, cy + 4.5);
    cairo_move_to(cr, cx + 4.5, cy - 4.5);
    cairo_line_to(cr, cx - 4.5, cy + 4.5);
    cairo_stroke(cr);
  }
  cairo_destroy(cr);
  const bool ok = cairo_surface_write_to_png(s, out.c_str()) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(s);
  return ok;
}

// A nine-part frame: a grey one-pixel line around white.
bool DrawFrame(const std::string& out) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 20, 20);
  cairo_t* cr = cairo_create(s);
  cairo_set_source_rgb(cr, 0.72, 0.74, 0.78);
  cairo_paint(cr);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_rectangle(cr, 1, 1, 18, 18);
  cairo_fill(cr);
  cairo_destroy(cr);
  const bool ok = cairo_surface_write_to_png(s, out.c_str()) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(s);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s OUT_DIR [ART_DIR]\n", argv[0]);
    return 2;
  }
  const std::string out = argv[1];
  const std::string art = argc > 2 && argv[2][0] ? argv[2] : "";
  bool ok = CopyArt(art.empty() ? "" : art + "/ad_close.png", out + "/ad_close.png", 183, 20) ||
            DrawClose(out + "/ad_close.png");
  mkdir((out + "/en").c_str(), 0755);
  ok = (CopyArt(art.empty() ? "" : art + "/en/ad_close.png", out + "/en/ad_close.png", 183, 20) ||
        CopyArt(out + "/ad_close.png", out + "/en/ad_close.png", 183, 20)) &&
       ok;
  ok = (CopyArt(art.empty() ? "" : art + "/ad_frame.png", out + "/ad_frame.png", 20, 20) ||
        DrawFrame(out + "/ad_frame.png")) &&
       ok;
  return ok ? 0 : 1;
}
