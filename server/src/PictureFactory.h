// Draws a wallpaper picture (gradient, shapes, its id and category) with cairo
// and encodes it as JPEG. The same recipe always gives the same bytes.
#pragma once
#include <cstdint>
#include <string>

namespace lumora::server {

struct PictureRecipe {
  int width = 0;
  int height = 0;
  uint32_t seed = 0;                          // drives the shapes
  double red = 0.5, green = 0.5, blue = 0.5;  // dominant colour, 0..1
  std::string title;                          // e.g. "#0042"
  std::string subtitle;                       // e.g. "风景 · 山川"
  int quality = 82;
};

// Throws std::runtime_error when drawing or encoding fails.
std::string RenderJpeg(const PictureRecipe& recipe);

// Frees the font caches behind the drawing; call once at exit, after the last picture.
void ReleasePictureResources();

}  // namespace lumora::server
