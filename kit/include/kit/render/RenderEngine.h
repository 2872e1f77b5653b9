// Drawing primitives of the kit over cairo and pango. Every function takes the
// cairo context of the surface being painted (HDC) and window coordinates.
#pragma once
#include <vector>

#include "kit/core/DuiString.h"
#include "kit/render/Image.h"
#include "kit/render/ImageString.h"

namespace kit {

class CWindowResources;

class CRenderEngine {
 public:
  static void DrawColor(HDC hDC, const RECT& rc, DWORD color);
  // A frame `size` pixels wide inside rc; with round > 0 the corners are rounded.
  static void DrawRect(HDC hDC, const RECT& rc, int size, DWORD color);
  static void DrawRoundRect(HDC hDC, const RECT& rc, int size, int roundX, int roundY, DWORD color);
  static void DrawLine(HDC hDC, const RECT& rc, int size, DWORD color);

  // Draws `image` from rcSource into rcDest; with a corner the picture is cut
  // in nine parts whose corners keep their size.
  static void DrawImage(HDC hDC, const TImageInfo& image, const RECT& rcDest, const RECT& rcPaint, const RECT& rcSource,
                        const RECT& rcCorner, BYTE fade, bool hole);
  // Draws an image string for a control whose rectangle is rcItem. `modify` is
  // a second image string whose attributes override the first (for example "dest='0,0,10,10'").
  // Returns false when the image cannot be had (the control then draws without it).
  static bool DrawImageString(HDC hDC, CWindowResources* resources, const RECT& rcItem, const RECT& rcPaint,
                              const wchar_t* image, const wchar_t* modify = nullptr);

  static void DrawText(HDC hDC, CWindowResources* resources, const RECT& rc, const wchar_t* text, DWORD color,
                       int iFont, UINT style);
  // Size of the text in the font; with maxWidth > 0 and DT_WORDBREAK the text wraps.
  static SIZE GetTextSize(CWindowResources* resources, const wchar_t* text, int iFont, UINT style, int maxWidth = -1);
  // x offset (pixels from the text start) of each character boundary 0..length (for carets).
  static std::vector<int> GetCaretOffsets(CWindowResources* resources, const wchar_t* text, int iFont);
};

}  // namespace kit
