// A decoded picture: a premultiplied ARGB cairo surface made from any format
// gdk-pixbuf reads (PNG, JPEG, BMP, GIF first frame, ...).
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "kit/core/UIDefine.h"
#include "platform/picture_limits.h"

typedef struct _cairo_surface cairo_surface_t;
typedef struct _GdkPixbuf GdkPixbuf;

namespace kit {

struct TImageInfo {
  cairo_surface_t* surface = nullptr;
  int nX = 0;
  int nY = 0;
  bool bAlpha = false;
  DWORD dwMask = 0;
  // Parts of the picture already scaled to the size a window shows them at
  // (in its device pixels): a repaint copies them instead of scaling again.
  struct ScaledPart {
    RECT source;
    int width, height;  // layout pixels
    double scale;       // device pixels per layout pixel
    cairo_surface_t* surface;
  };
  mutable std::vector<ScaledPart> scaledParts;
  TImageInfo() = default;
  TImageInfo(const TImageInfo&) = delete;
  TImageInfo& operator=(const TImageInfo&) = delete;
  ~TImageInfo();
};
using ImagePtr = std::shared_ptr<TImageInfo>;

// The largest picture the kit decodes (the product's one limit, see
// platform/picture_limits.h). A bigger one would take gigabytes for a thumbnail.
using platform::ImageSizeAllowed;
using platform::kMaxImagePixels;
using platform::kMaxImageSide;

// Decodes bytes; returns null (and logs `what`) when they are no picture or a
// picture over the size limit, which is refused before it is decoded.
ImagePtr DecodeImage(const std::string& bytes, DWORD mask, const std::string& what);
// Copies a pixbuf into a premultiplied surface, making `mask` pixels transparent.
ImagePtr ImageFromPixbuf(GdkPixbuf* pixbuf, DWORD mask);

}  // namespace kit
