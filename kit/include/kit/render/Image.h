// A decoded picture: a premultiplied ARGB cairo surface made from any format
// gdk-pixbuf reads (PNG, JPEG, BMP, GIF first frame, ...).
#pragma once
#include <memory>
#include <string>

#include "kit/core/UIDefine.h"

typedef struct _cairo_surface cairo_surface_t;
typedef struct _GdkPixbuf GdkPixbuf;

namespace kit {

struct TImageInfo {
  cairo_surface_t* surface = nullptr;
  int nX = 0;
  int nY = 0;
  bool bAlpha = false;
  DWORD dwMask = 0;
  ~TImageInfo();
};
using ImagePtr = std::shared_ptr<TImageInfo>;

// Decodes bytes; returns null (and logs `what`) when they are no picture.
ImagePtr DecodeImage(const std::string& bytes, DWORD mask, const std::string& what);
// Copies a pixbuf into a premultiplied surface, making `mask` pixels transparent.
ImagePtr ImageFromPixbuf(GdkPixbuf* pixbuf, DWORD mask);

}  // namespace kit
