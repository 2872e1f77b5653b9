// Draws plain stand-in pictures for the upgrade skin (names and sizes the
// artwork will have), so the windows look finished before the art lands.
//   upgrade_placeholder_art OUTPUT_FOLDER
#include <cairo.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>

namespace {

// A colour with channels in cairo's 0..1 range.
struct Rgb {
  double r, g, b;
};
// Base, hover and pressed blues shared by the title band, buttons, logo, progress fill and info
// icon.
constexpr Rgb kBlue{0.176, 0.549, 0.941};
constexpr Rgb kBlueHot{0.361, 0.678, 1.0};
constexpr Rgb kBluePushed{0.106, 0.420, 0.776};

// Adds a closed rounded rectangle, tracing corners clockwise from the top right. Callers keep r at
// most half the shorter side, as in the 12x8 progress bar with r 4.
void RoundRect(cairo_t* cr, double x, double y, double w, double h, double r) {
  // Starting a new sub-path stops the first arc from being joined by a line to any current point.
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
  cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
  cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
  cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
  cairo_close_path(cr);
}

// Renders one w x h ARGB PNG into folder/name; paint draws on a transparent surface. A failed
// write is logged and returns false, so main can carry on and report it.
bool Draw(const std::string& folder, const char* name, int w, int h, const std::function<void(cairo_t*)>& paint) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  cairo_t* cr = cairo_create(surface);
  paint(cr);
  cairo_destroy(cr);
  const std::string path = folder + "/" + name;
  const bool ok = cairo_surface_write_to_png(surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(surface);
  if (!ok) std::fprintf(stderr, "upgrade_placeholder_art: cannot write %s\n", path.c_str());
  return ok;
}

// White body, blue title band, thin frame.
void Background(cairo_t* cr, int w, int h, int title) {
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  cairo_set_source_rgb(cr, kBlue.r, kBlue.g, kBlue.b);
  cairo_rectangle(cr, 0, 0, w, title);
  cairo_fill(cr);
  cairo_set_source_rgb(cr, 0.80, 0.84, 0.89);
  cairo_set_line_width(cr, 1);
  // The half-pixel offset centres the 1 px line on pixel centres, so the frame is crisp instead of
  // blurred across two pixels.
  cairo_rectangle(cr, 0.5, 0.5, w - 1, h - 1);
  cairo_stroke(cr);
}

// Three 24x24 cells: normal, hot, pushed; `glyph` draws in one cell.
void TitleButton(cairo_t* cr, Rgb hot, Rgb pushed, const std::function<void(cairo_t*)>& glyph) {
  // A negative red in the first cell marks no background, so only the hot and pushed cells get a
  // filled rounded square.
  const Rgb back[3] = {{-1, 0, 0}, hot, pushed};
  for (int i = 0; i < 3; ++i) {
    cairo_save(cr);
    // save, translate and restore shift each cell 24 px right, so glyph coordinates stay local to
    // the cell (0..24).
    cairo_translate(cr, i * 24, 0);
    if (back[i].r >= 0) {
      cairo_set_source_rgba(cr, back[i].r, back[i].g, back[i].b, 1);
      RoundRect(cr, 1, 1, 22, 22, 3);
      cairo_fill(cr);
    }
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_set_line_width(cr, 1.6);
    glyph(cr);
    cairo_restore(cr);
  }
}

// Three 110x32 cells of a button.
void WideButton(cairo_t* cr, const Rgb fill[3], const Rgb& border) {
  // Each cell is 110 px wide, so three span the 330 px image width. fill_preserve keeps the path
  // for the border stroke.
  for (int i = 0; i < 3; ++i) {
    RoundRect(cr, i * 110 + 0.5, 0.5, 109, 31, 4);
    cairo_set_source_rgb(cr, fill[i].r, fill[i].g, fill[i].b);
    cairo_fill_preserve(cr);
    cairo_set_source_rgb(cr, border.r, border.g, border.b);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
  }
}

// Draws a filled 44 px circle centred in the 48x48 image; the glyph then strokes white, 4 px wide
// with round caps.
void Icon(cairo_t* cr, Rgb colour, const std::function<void(cairo_t*)>& glyph) {
  cairo_arc(cr, 24, 24, 22, 0, 2 * M_PI);
  cairo_set_source_rgb(cr, colour.r, colour.g, colour.b);
  cairo_fill(cr);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_set_line_width(cr, 4);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  glyph(cr);
}

void Line(cairo_t* cr, double x1, double y1, double x2, double y2) {
  cairo_move_to(cr, x1, y1);
  cairo_line_to(cr, x2, y2);
  cairo_stroke(cr);
}

}  // namespace

// Returns 2 on wrong usage, 1 if any image failed and 0 otherwise. Every image is attempted even
// after a failure, because &= does not short-circuit.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: upgrade_placeholder_art OUTPUT_FOLDER\n");
    return 2;
  }
  const std::string out = argv[1];
  bool ok = true;
  ok &= Draw(out, "bg_main.png", 480, 320, [](cairo_t* cr) { Background(cr, 480, 320, 40); });
  ok &= Draw(out, "bg_dialog.png", 360, 200, [](cairo_t* cr) { Background(cr, 360, 200, 36); });
  ok &= Draw(out, "bg_tip.png", 260, 120, [](cairo_t* cr) { Background(cr, 260, 120, 28); });
  ok &= Draw(out, "logo.png", 32, 32, [](cairo_t* cr) {
    RoundRect(cr, 1, 1, 30, 30, 7);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, kBlue.r, kBlue.g, kBlue.b);
    cairo_set_line_width(cr, 4);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_move_to(cr, 11, 8);
    cairo_line_to(cr, 11, 23);
    cairo_line_to(cr, 22, 23);
    cairo_stroke(cr);
  });
  ok &= Draw(out, "btn_close.png", 72, 24, [](cairo_t* cr) {
    // The close button uses red hot and pushed backgrounds instead of the blues.
    TitleButton(cr, {0.91, 0.07, 0.14}, {0.70, 0.05, 0.10}, [](cairo_t* c) {
      Line(c, 8, 8, 16, 16);
      Line(c, 16, 8, 8, 16);
    });
  });
  ok &= Draw(out, "btn_min.png", 72, 24, [](cairo_t* cr) {
    TitleButton(cr, kBlueHot, kBluePushed, [](cairo_t* c) { Line(c, 7, 12.5, 17, 12.5); });
  });
  ok &= Draw(out, "btn_primary.png", 330, 32, [](cairo_t* cr) {
    const Rgb fill[3] = {kBlue, kBlueHot, kBluePushed};
    WideButton(cr, fill, kBluePushed);
  });
  ok &= Draw(out, "btn_secondary.png", 330, 32, [](cairo_t* cr) {
    const Rgb fill[3] = {{1, 1, 1}, {0.94, 0.96, 0.98}, {0.86, 0.89, 0.93}};
    WideButton(cr, fill, {0.75, 0.79, 0.84});
  });
  ok &= Draw(out, "progress_bg.png", 12, 8, [](cairo_t* cr) {
    RoundRect(cr, 0, 0, 12, 8, 4);
    cairo_set_source_rgb(cr, 0.90, 0.92, 0.95);
    cairo_fill(cr);
  });
  ok &= Draw(out, "progress_fg.png", 12, 8, [](cairo_t* cr) {
    RoundRect(cr, 0, 0, 12, 8, 4);
    cairo_set_source_rgb(cr, kBlue.r, kBlue.g, kBlue.b);
    cairo_fill(cr);
  });
  ok &= Draw(out, "icon_info.png", 48, 48, [](cairo_t* cr) {
    Icon(cr, kBlue, [](cairo_t* c) {
      Line(c, 24, 21, 24, 34);
      // A half-pixel segment with round caps draws as a dot.
      Line(c, 24, 14, 24, 14.5);
    });
  });
  ok &= Draw(out, "icon_warn.png", 48, 48, [](cairo_t* cr) {
    Icon(cr, {0.98, 0.62, 0.10}, [](cairo_t* c) {
      Line(c, 24, 13, 24, 27);
      Line(c, 24, 34, 24, 34.5);
    });
  });
  ok &= Draw(out, "icon_error.png", 48, 48, [](cairo_t* cr) {
    Icon(cr, {0.93, 0.25, 0.21}, [](cairo_t* c) {
      Line(c, 17, 17, 31, 31);
      Line(c, 31, 17, 17, 31);
    });
  });
  ok &= Draw(out, "icon_ok.png", 48, 48, [](cairo_t* cr) {
    Icon(cr, {0.10, 0.75, 0.42}, [](cairo_t* c) {
      cairo_move_to(c, 15, 25);
      cairo_line_to(c, 21, 31);
      cairo_line_to(c, 33, 18);
      cairo_stroke(c);
    });
  });
  // Draws twelve nested 1 px rings whose radius shrinks with the inset. Alpha grows from 0.02 on
  // the outer ring to 0.24 on the inner (0.02 * 12), so the edge fades outwards.
  ok &= Draw(out, "shadow.png", 40, 40, [](cairo_t* cr) {
    for (int i = 0; i < 12; ++i) {
      RoundRect(cr, i, i, 40 - 2 * i, 40 - 2 * i, 12 - i);
      cairo_set_source_rgba(cr, 0, 0, 0, 0.02 * (i + 1));
      cairo_set_line_width(cr, 1);
      cairo_stroke(cr);
    }
  });
  return ok ? 0 : 1;
}
