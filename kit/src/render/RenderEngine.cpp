/*
 * Paints colours, outlines, lines, images and text onto a cairo context passed as HDC, and
 * measures text. For images, DrawImageString resolves a draw string to a picture and rectangles,
 * and DrawImage splits the picture into up to nine parts painted by PaintPart. Parts drawn at a
 * new size are scaled once and kept in the image's scaledParts. Text is laid out by pango.
 * Laid-out texts are kept in a per-thread cache keyed by font, style, width and text, so a
 * returned layout is good only until the next layout call on that thread.
 */
#include "kit/render/RenderEngine.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>

#include "kit/render/WindowResources.h"
#include "kit/core/UIRect.h"
#include "kit/render/Font.h"

namespace kit {
namespace {

// Colours are 0xAARRGGBB: 0x80FF0000 is red at alpha 128/255, about 0.5.
void SetColor(cairo_t* cr, DWORD argb) {
  cairo_set_source_rgba(cr, ((argb >> 16) & 0xFF) / 255.0, ((argb >> 8) & 0xFF) / 255.0, (argb & 0xFF) / 255.0,
                        ((argb >> 24) & 0xFF) / 255.0);
}

// Either radius at 0, after clamping to half the box, gives a plain rectangle. Otherwise each
// corner is a quarter of a unit circle scaled to rx by ry, drawn clockwise from the top right.
void RoundedPath(cairo_t* cr, double x, double y, double w, double h, double rx, double ry) {
  rx = std::min(rx, w / 2);
  ry = std::min(ry, h / 2);
  if (rx <= 0 || ry <= 0) {
    cairo_rectangle(cr, x, y, w, h);
    return;
  }
  cairo_new_sub_path(cr);
  // save and restore undo the scale after each arc, so the path keeps the arc but later
  // coordinates are not scaled.
  cairo_save(cr);
  cairo_translate(cr, x + w - rx, y + ry);
  cairo_scale(cr, rx, ry);
  cairo_arc(cr, 0, 0, 1, -G_PI / 2, 0);
  cairo_restore(cr);
  cairo_save(cr);
  cairo_translate(cr, x + w - rx, y + h - ry);
  cairo_scale(cr, rx, ry);
  cairo_arc(cr, 0, 0, 1, 0, G_PI / 2);
  cairo_restore(cr);
  cairo_save(cr);
  cairo_translate(cr, x + rx, y + h - ry);
  cairo_scale(cr, rx, ry);
  cairo_arc(cr, 0, 0, 1, G_PI / 2, G_PI);
  cairo_restore(cr);
  cairo_save(cr);
  cairo_translate(cr, x + rx, y + ry);
  cairo_scale(cr, rx, ry);
  cairo_arc(cr, 0, 0, 1, G_PI, 3 * G_PI / 2);
  cairo_restore(cr);
  cairo_close_path(cr);
}

// Draws src (image pixels) stretched over a dw x dh area at the origin of cr,
// as a piece of its own, so smoothing never pulls in its neighbours.
void PaintStretched(cairo_t* cr, cairo_surface_t* surface, const RECT& src, int dw, int dh) {
  const int sw = src.right - src.left, sh = src.bottom - src.top;
  double scaleX = 1, scaleY = 1;
  cairo_surface_get_device_scale(surface, &scaleX, &scaleY);
  // A picture drawn at twice its size keeps its pixels.
  cairo_surface_t* piece = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(std::lround(sw * scaleX)),
                                                      static_cast<int>(std::lround(sh * scaleY)));
  cairo_surface_set_device_scale(piece, scaleX, scaleY);
  cairo_t* copy = cairo_create(piece);
  cairo_set_operator(copy, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_surface(copy, surface, -src.left, -src.top);
  cairo_paint(copy);
  cairo_destroy(copy);
  // This changes the matrix and source of cr; callers wrap it in save and restore or use a fresh
  // context.
  cairo_scale(cr, static_cast<double>(dw) / sw, static_cast<double>(dh) / sh);
  cairo_set_source_surface(cr, piece, 0, 0);
  // Padding repeats the piece's edge pixels beyond its border, so smoothing at the edges does not
  // blend toward transparent.
  cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
  cairo_surface_destroy(piece);  // the pattern holds it
}

// Within 1e-6 of an integer, to accept floating-point noise in device offsets.
bool Whole(double v) { return std::fabs(v - std::round(v)) < 1e-6; }

bool SameRect(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// The device pixels kept scaled per picture (1 MB); the oldest part goes first.
constexpr double kMaxScaledPartPixels = 512.0 * 512.0;

// The part of the image as the window shows it at dst, scaled once and kept
// with the image; null when it cannot be kept (the window is drawn turned or
// zoomed, off the device pixel grid, or the part is large).
cairo_surface_t* ScaledPartOf(cairo_t* cr, const TImageInfo& image, const RECT& src, const RECT& dst, bool exact) {
  const int dw = dst.right - dst.left, dh = dst.bottom - dst.top;
  double scale = 1, scaleY = 1;
  cairo_surface_get_device_scale(cairo_get_target(cr), &scale, &scaleY);
  cairo_matrix_t m;
  cairo_get_matrix(cr, &m);
  // Caching needs several things: equal x and y scale, no zoom, turn or skew in cr, and a
  // destination starting on a device pixel. The part must also fit the budget: at scale 2 a 100 x
  // 50 part costs 200 x 100 = 20000 of the 262144 device pixels.
  if (scale != scaleY || m.xx != 1 || m.yy != 1 || m.xy != 0 || m.yx != 0 || !Whole((m.x0 + dst.left) * scale) ||
      !Whole((m.y0 + dst.top) * scale) || dw * scale * dh * scale > kMaxScaledPartPixels)
    return nullptr;
  // A hit needs the same size, scale and source rectangle; a hit does not move the part within the
  // list.
  for (const TImageInfo::ScaledPart& part : image.scaledParts)
    if (part.width == dw && part.height == dh && part.scale == scale && SameRect(part.source, src)) return part.surface;
  // kept starts at the new part's cost plus every kept part. The front parts, the earliest added,
  // are freed until the total fits.
  double kept = dw * scale * dh * scale;
  for (const TImageInfo::ScaledPart& part : image.scaledParts)
    kept += part.width * part.scale * part.height * part.scale;
  while (kept > kMaxScaledPartPixels && !image.scaledParts.empty()) {
    const TImageInfo::ScaledPart& oldest = image.scaledParts.front();
    kept -= oldest.width * oldest.scale * oldest.height * oldest.scale;
    cairo_surface_destroy(oldest.surface);
    image.scaledParts.erase(image.scaledParts.begin());
  }
  cairo_surface_t* part = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(std::lround(dw * scale)),
                                                     static_cast<int>(std::lround(dh * scale)));
  cairo_surface_set_device_scale(part, scale, scale);
  cairo_t* pc = cairo_create(part);
  cairo_set_operator(pc, CAIRO_OPERATOR_SOURCE);
  // A same-size part is copied without stretching, only re-rendered at the target's device scale.
  if (exact) cairo_set_source_surface(pc, image.surface, -src.left, -src.top);
  else PaintStretched(pc, image.surface, src, dw, dh);
  cairo_paint(pc);
  cairo_destroy(pc);
  image.scaledParts.push_back({src, dw, dh, scale, part});
  return part;
}

// One piece of an image: src (image pixels) stretched over dst (window pixels).
void PaintPart(cairo_t* cr, const TImageInfo& image, const RECT& src, const RECT& dst, BYTE fade) {
  const int sw = src.right - src.left, sh = src.bottom - src.top;
  const int dw = dst.right - dst.left, dh = dst.bottom - dst.top;
  // An empty or inverted source or destination draws nothing.
  if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0) return;
  double windowScale = 1, imageScale = 1, unused = 1;
  cairo_surface_get_device_scale(cairo_get_target(cr), &windowScale, &unused);
  cairo_surface_get_device_scale(image.surface, &imageScale, &unused);
  const bool sameSize = sw == dw && sh == dh;
  cairo_save(cr);
  cairo_rectangle(cr, dst.left, dst.top, dw, dh);
  cairo_clip(cr);
  // Same size at the same scale needs no resampling, so the image is painted directly.
  if (sameSize && windowScale == imageScale) {
    cairo_set_source_surface(cr, image.surface, dst.left - src.left, dst.top - src.top);  // pixel for pixel
  } else if (cairo_surface_t* part = ScaledPartOf(cr, image, src, dst, sameSize)) {
    cairo_set_source_surface(cr, part, dst.left, dst.top);
  } else if (sameSize) {
    cairo_set_source_surface(cr, image.surface, dst.left - src.left, dst.top - src.top);
  } else {
    cairo_translate(cr, dst.left, dst.top);
    PaintStretched(cr, image.surface, src, dw, dh);
  }
  // A fade of 128 paints at about half opacity.
  if (fade == 255) cairo_paint(cr);
  else cairo_paint_with_alpha(cr, fade / 255.0);
  cairo_restore(cr);
}

// A layout for measuring when no surface is being painted.
cairo_t* MeasureContext() {
  // Each thread gets its own 1 x 1 surface and context, made on first use and freed at thread
  // exit.
  thread_local struct Holder {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
    cairo_t* cr = cairo_create(surface);
    ~Holder() {
      cairo_destroy(cr);
      cairo_surface_destroy(surface);
    }
  } holder;
  return holder.cr;
}

PangoLayout* NewLayout(cairo_t* cr, const TFontInfo* font, const std::string& utf8, UINT style, int width) {
  PangoLayout* layout = pango_cairo_create_layout(cr);
  pango_layout_set_font_description(layout, font->desc());
  pango_layout_set_text(layout, utf8.data(), static_cast<int>(utf8.size()));
  if (font->bUnderline) {
    PangoAttrList* attrs = pango_attr_list_new();
    pango_attr_list_insert(attrs, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
    pango_layout_set_attributes(layout, attrs);
    pango_attr_list_unref(attrs);
  }
  // A width bounds the layout only for wrapping or end ellipsis; otherwise the text keeps its
  // natural width.
  if (width > 0) {
    if ((style & DT_WORDBREAK) && !(style & DT_SINGLELINE)) {
      pango_layout_set_width(layout, width * PANGO_SCALE);
      pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
      // Alignment is set only for wrapped text, where pango places each line; DrawText positions
      // single lines itself.
      pango_layout_set_alignment(layout, (style & DT_CENTER)  ? PANGO_ALIGN_CENTER
                                         : (style & DT_RIGHT) ? PANGO_ALIGN_RIGHT
                                                              : PANGO_ALIGN_LEFT);
    } else if (style & DT_END_ELLIPSIS) {
      pango_layout_set_width(layout, width * PANGO_SCALE);
      pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
    }
  }
  return layout;
}

// Shaping text is the costly part of painting, and windows draw the same
// texts again and again: laid-out texts are kept (per thread, the most
// recent ones) and only handed the context they are drawn into.
class LayoutCache {
 public:
  ~LayoutCache() {
    for (auto& entry : m_entries) g_object_unref(entry.second.layout);
  }
  PangoLayout* Get(cairo_t* cr, const TFontInfo* font, const wchar_t* text, UINT style, int width) {
    std::string utf8 = WideToUtf8(text ? text : L"");
    // DT_SINGLELINE turns line breaks into spaces, so the text lays out on one line.
    if (style & DT_SINGLELINE) std::replace(utf8.begin(), utf8.end(), '\n', ' ');
    // Only what changes the shape is part of the key.
    const bool widthMatters = (style & (DT_WORDBREAK | DT_END_ELLIPSIS)) != 0;
    char head[160];
    // Width is -1 in the key when it does not shape the text, so a plain label drawn at 80 and at
    // 120 pixels shares one entry.
    snprintf(head, sizeof head, "%s|%d|%d%d%d|%u|%d|", font->sFontName.ToUtf8().c_str(), font->iSize, font->bBold,
             font->bUnderline, font->bItalic,
             style & (DT_WORDBREAK | DT_SINGLELINE | DT_END_ELLIPSIS | DT_CENTER | DT_RIGHT),
             widthMatters ? width : -1);
    std::string key = head + utf8;
    auto it = m_entries.find(key);
    if (it != m_entries.end()) {
      // m_clock only grows, so used orders entries by last use.
      it->second.used = ++m_clock;
      // A cached layout is refreshed for the context it is now drawn into.
      pango_cairo_update_layout(cr, it->second.layout);
      return it->second.layout;
    }
    // A full cache drops its older half before adding.
    if (m_entries.size() >= kCapacity) Evict();
    PangoLayout* layout = NewLayout(cr, font, utf8, style, widthMatters ? width : -1);
    m_entries.emplace(std::move(key), Entry{layout, ++m_clock});
    return layout;
  }

 private:
  static constexpr size_t kCapacity = 2048;
  struct Entry {
    PangoLayout* layout;
    unsigned long used;
  };
  // Drops the older half.
  void Evict() {
    std::vector<unsigned long> ages;
    for (auto& e : m_entries) ages.push_back(e.second.used);
    // nth_element finds the median use; entries used before it go, so 2048 entries fall to about
    // 1024, and entries equal to the median stay.
    std::nth_element(ages.begin(), ages.begin() + ages.size() / 2, ages.end());
    const unsigned long cut = ages[ages.size() / 2];
    for (auto it = m_entries.begin(); it != m_entries.end();) {
      if (it->second.used < cut) {
        g_object_unref(it->second.layout);
        it = m_entries.erase(it);
      } else {
        ++it;
      }
    }
  }
  std::unordered_map<std::string, Entry> m_entries;
  unsigned long m_clock = 0;
};

// The returned layout belongs to the cache; it is valid until the next call.
PangoLayout* MakeLayout(cairo_t* cr, CWindowResources* resources, const wchar_t* text, int iFont, UINT style,
                        int width) {
  thread_local LayoutCache cache;
  const TFontInfo* font = resources ? resources->GetFont(iFont) : nullptr;
  // When there are no resources, or GetFont returns null, a default size-12 font is used.
  static TFontInfo fallback(L"", 12, false, false, false);
  return cache.Get(cr, font ? font : &fallback, text, style, width);
}

}  // namespace

void CRenderEngine::DrawColor(HDC hDC, const RECT& rc, DWORD color) {
  // A colour with zero alpha paints nothing and is skipped.
  if (!hDC || (color & 0xFF000000) == 0) return;
  SetColor(hDC, color);
  cairo_rectangle(hDC, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top);
  cairo_fill(hDC);
}

void CRenderEngine::DrawRect(HDC hDC, const RECT& rc, int size, DWORD color) {
  // A plain rectangle is a rounded one with zero radii.
  DrawRoundRect(hDC, rc, size, 0, 0, color);
}

void CRenderEngine::DrawRoundRect(HDC hDC, const RECT& rc, int size, int roundX, int roundY, DWORD color) {
  if (!hDC || size <= 0 || (color & 0xFF000000) == 0) return;
  SetColor(hDC, color);
  cairo_set_line_width(hDC, size);
  // The stroke straddles its path, so insetting by half the line width keeps it inside rc. For rc
  // 0..10 with size 2, the path runs from 1 to 9 and the stroke covers 0 to 10.
  const double half = size / 2.0;
  // roundX and roundY are corner diameters; halved, they become radii.
  RoundedPath(hDC, rc.left + half, rc.top + half, rc.right - rc.left - size, rc.bottom - rc.top - size, roundX / 2.0,
              roundY / 2.0);
  cairo_stroke(hDC);
}

void CRenderEngine::DrawLine(HDC hDC, const RECT& rc, int size, DWORD color) {
  if (!hDC || size <= 0 || (color & 0xFF000000) == 0) return;
  SetColor(hDC, color);
  cairo_set_line_width(hDC, size);
  // Half-pixel offsets centre a 1-pixel line on a pixel row or column instead of splitting it
  // across two.
  cairo_move_to(hDC, rc.left + 0.5, rc.top + 0.5);
  cairo_line_to(hDC, rc.right + 0.5, rc.bottom + 0.5);
  cairo_stroke(hDC);
}

void CRenderEngine::DrawImage(HDC hDC, const TImageInfo& image, const RECT& rcDest, const RECT& rcPaint,
                              const RECT& rcSource, const RECT& rc, BYTE fade, bool hole) {
  if (!hDC || !image.surface) return;
  CDuiRect visible;
  // Only the part of rcDest inside rcPaint is painted; no overlap means nothing to do.
  if (!IntersectRect(&visible, rcDest, rcPaint)) return;
  cairo_save(hDC);
  cairo_rectangle(hDC, visible.left, visible.top, visible.GetWidth(), visible.GetHeight());
  cairo_clip(hDC);
  const RECT& s = rcSource;
  const RECT& d = rcDest;
  // An all-zero rc means no corners: the source is stretched over the destination as one part.
  if (rc.left == 0 && rc.top == 0 && rc.right == 0 && rc.bottom == 0) {
    PaintPart(hDC, image, s, d, fade);
  } else {
    // Columns and rows of the nine parts, in source and destination pixels.
    const LONG sx[4] = {s.left, s.left + rc.left, s.right - rc.right, s.right};
    const LONG sy[4] = {s.top, s.top + rc.top, s.bottom - rc.bottom, s.bottom};
    const LONG dx[4] = {d.left, d.left + rc.left, d.right - rc.right, d.right};
    const LONG dy[4] = {d.top, d.top + rc.top, d.bottom - rc.bottom, d.bottom};
    for (int row = 0; row < 3; ++row) {
      for (int col = 0; col < 3; ++col) {
        // hole leaves the centre part unpainted, keeping only the frame.
        if (hole && row == 1 && col == 1) continue;
        PaintPart(hDC, image, RECT{sx[col], sy[row], sx[col + 1], sy[row + 1]},
                  RECT{dx[col], dy[row], dx[col + 1], dy[row + 1]}, fade);
      }
    }
  }
  cairo_restore(hDC);
}

bool CRenderEngine::DrawImageString(HDC hDC, CWindowResources* resources, const RECT& rcItem, const RECT& rcPaint,
                                    const wchar_t* image, const wchar_t* modify) {
  if (!resources || !image || !*image) return false;
  TDrawInfo info = resources->GetDrawInfo(image);
  // modify overrides only rectangles that are not null and a fade other than 255; its other fields
  // are ignored.
  if (modify && *modify) {
    TDrawInfo over = TDrawInfo::Parse(modify);
    if (!CDuiRect(over.rcDest).IsNull()) info.rcDest = over.rcDest;
    if (!CDuiRect(over.rcSource).IsNull()) info.rcSource = over.rcSource;
    if (!CDuiRect(over.rcCorner).IsNull()) info.rcCorner = over.rcCorner;
    if (over.uFade != 255) info.uFade = over.uFade;
  }
  if (info.sFile.IsEmpty()) return false;
  // The window's scale: the device pixels per layout pixel of the surface painted.
  double scaleX = 1, scaleY = 1;
  cairo_surface_get_device_scale(cairo_get_target(hDC), &scaleX, &scaleY);
  // The picture is requested for the target's scale rounded to a whole number; a scale of 1.5 asks
  // for 2.
  ImagePtr img =
      resources->GetImageForScale(info.sFile, info.sResType, info.dwMask, static_cast<int>(std::lround(scaleX)));
  if (!img) return false;

  CDuiRect dest(rcItem);
  // dest offsets are relative to rcItem, and its right and bottom are cut to the item. Item
  // 10..110 with dest 0,0,200,20 gives 10..110 across.
  if (!CDuiRect(info.rcDest).IsNull()) {
    dest = CDuiRect(rcItem.left + info.rcDest.left, rcItem.top + info.rcDest.top, rcItem.left + info.rcDest.right,
                    rcItem.top + info.rcDest.bottom);
    dest.right = std::min(dest.right, rcItem.right);
    dest.bottom = std::min(dest.bottom, rcItem.bottom);
  }
  // An empty destination counts as drawn and returns true.
  if (dest.IsEmpty()) return true;
  CDuiRect source(0, 0, img->nX, img->nY);
  if (!CDuiRect(info.rcSource).IsNull()) {
    source = info.rcSource;
    // Source edges are clamped into the picture, and right and bottom never fall before left and
    // top.
    source.left = std::clamp<LONG>(source.left, 0, img->nX);
    source.right = std::clamp<LONG>(source.right, source.left, img->nX);
    source.top = std::clamp<LONG>(source.top, 0, img->nY);
    source.bottom = std::clamp<LONG>(source.bottom, source.top, img->nY);
  }
  RECT corner = info.rcCorner;
  // Corners larger than the source or destination would turn parts inside out.
  if (corner.left + corner.right > std::min(source.GetWidth(), dest.GetWidth()) ||
      corner.top + corner.bottom > std::min(source.GetHeight(), dest.GetHeight()))
    corner = RECT{0, 0, 0, 0};
  DrawImage(hDC, *img, dest, rcPaint, source, corner, info.uFade, info.bHole);
  return true;
}

void CRenderEngine::DrawText(HDC hDC, CWindowResources* resources, const RECT& rc, const wchar_t* text, DWORD color,
                             int iFont, UINT style) {
  if (!hDC || !text || !*text || (color & 0xFF000000) == 0) return;
  const int width = rc.right - rc.left, height = rc.bottom - rc.top;
  if (width <= 0 || height <= 0) return;
  PangoLayout* layout = MakeLayout(hDC, resources, text, iFont, style, width);
  PangoRectangle logical;
  pango_layout_get_pixel_extents(layout, nullptr, &logical);
  const bool wraps = (style & DT_WORDBREAK) && !(style & DT_SINGLELINE);
  if (!wraps && !(style & DT_END_ELLIPSIS) && logical.width > width) {
    // A line longer than its control (a translation, say) ends in "…" instead of being cut.
    style |= DT_END_ELLIPSIS;
    layout = MakeLayout(hDC, resources, text, iFont, style, width);
    pango_layout_get_pixel_extents(layout, nullptr, &logical);
  }
  double x = rc.left, y = rc.top;
  if (!wraps) {
    // Integer division centres the text: width 100 and text 45 give x = rc.left + 27.
    if (style & DT_CENTER) x = rc.left + (width - logical.width) / 2;
    else if (style & DT_RIGHT) x = rc.right - logical.width;
  }
  if (style & DT_VCENTER) y = rc.top + (height - logical.height) / 2;
  else if (style & DT_BOTTOM) y = rc.bottom - logical.height;
  cairo_save(hDC);
  cairo_rectangle(hDC, rc.left, rc.top, width, height);
  cairo_clip(hDC);
  SetColor(hDC, color);
  // For single lines the logical x offset is removed so the text starts at x; wrapped layouts keep
  // pango's alignment within the width.
  cairo_move_to(hDC, x - (wraps ? 0 : logical.x), y);
  pango_cairo_show_layout(hDC, layout);
  cairo_restore(hDC);
}

SIZE CRenderEngine::GetTextSize(CWindowResources* resources, const wchar_t* text, int iFont, UINT style, int maxWidth) {
  if (!text || !*text) return SIZE{0, 0};
  // The thread's measuring context lets text be measured without a paint target; maxWidth bounds
  // it only for wrap or ellipsis styles.
  PangoLayout* layout = MakeLayout(MeasureContext(), resources, text, iFont, style, maxWidth);
  PangoRectangle logical;
  pango_layout_get_pixel_extents(layout, nullptr, &logical);
  return SIZE{logical.width, logical.height};
}

std::vector<int> CRenderEngine::GetCaretOffsets(CWindowResources* resources, const wchar_t* text, int iFont) {
  std::wstring wide(text ? text : L"");
  // offsets[i] is the x of the caret before character i, so there are size + 1 entries and the
  // last is the full width.
  std::vector<int> offsets(wide.size() + 1, 0);
  if (wide.empty()) return offsets;
  PangoLayout* layout = MakeLayout(MeasureContext(), resources, wide.c_str(), iFont, DT_SINGLELINE, -1);
  const std::string utf8 = WideToUtf8(wide);
  // Walk characters in step with their UTF-8 byte index.
  int byteIndex = 0;
  for (size_t i = 0; i <= wide.size(); ++i) {
    PangoRectangle pos;
    pango_layout_index_to_pos(layout, byteIndex, &pos);
    offsets[i] = PANGO_PIXELS(pos.x);
    // Each character's UTF-8 length advances the byte index: for "aé" the indexes are 0, 1 and 3.
    if (i < wide.size()) byteIndex += static_cast<int>(WideToUtf8(std::wstring(1, wide[i])).size());
  }
  return offsets;
}

}  // namespace kit
