// Rectangle, size and point helpers over the shared RECT/SIZE/POINT records.
#pragma once
#include <algorithm>

#include "kit/core/UIDefine.h"

namespace kit {

// Adds helpers to RECT; every test here treats right and bottom as just outside the rectangle.
class CDuiRect : public RECT {
 public:
  CDuiRect() : RECT{0, 0, 0, 0} {}
  CDuiRect(const RECT& rc) : RECT(rc) {}
  CDuiRect(LONG l, LONG t, LONG r, LONG b) : RECT{l, t, r, b} {}
  int GetWidth() const { return right - left; }
  int GetHeight() const { return bottom - top; }
  bool IsEmpty() const { return right <= left || bottom <= top; }
  bool IsNull() const { return left == 0 && top == 0 && right == 0 && bottom == 0; }
  void Empty() { left = top = right = bottom = 0; }
  void Offset(int dx, int dy) {
    left += dx;
    right += dx;
    top += dy;
    bottom += dy;
  }
  void Inflate(int dx, int dy) {
    left -= dx;
    right += dx;
    top -= dy;
    bottom += dy;
  }
  void Deflate(int dx, int dy) { Inflate(-dx, -dy); }
  void Deflate(const RECT& inset) {
    left += inset.left;
    top += inset.top;
    right -= inset.right;
    bottom -= inset.bottom;
  }
  // Half-open, so {0,0,10,10} contains (9,9) but not (10,5).
  bool Contains(POINT pt) const { return pt.x >= left && pt.x < right && pt.y >= top && pt.y < bottom; }
  // Intersection; returns false (and leaves an empty rect) when they do not meet.
  bool Intersect(const RECT& other) {
    // Example: {0,0,10,10} with {5,5,20,20} gives {5,5,10,10}.
    left = std::max(left, other.left);
    top = std::max(top, other.top);
    right = std::min(right, other.right);
    bottom = std::min(bottom, other.bottom);
    if (IsEmpty()) {
      Empty();
      return false;
    }
    return true;
  }
  void Union(const RECT& other) {
    // An empty other adds nothing, and an empty this is replaced whole, so a zero rect never
    // stretches the union back to the origin.
    if (CDuiRect(other).IsEmpty()) return;
    if (IsEmpty()) {
      *this = other;
      return;
    }
    left = std::min(left, other.left);
    top = std::min(top, other.top);
    right = std::max(right, other.right);
    bottom = std::max(bottom, other.bottom);
  }
};

inline bool PtInRect(const RECT& rc, POINT pt) { return CDuiRect(rc).Contains(pt); }
// Writes out even when the rectangles do not meet, so out then holds the all-zero rect.
inline bool IntersectRect(RECT* out, const RECT& a, const RECT& b) {
  CDuiRect r(a);
  bool met = r.Intersect(b);
  *out = r;
  return met;
}
// Zero or negative width or height counts as empty, e.g. {5,0,5,10}.
inline bool IsRectEmpty(const RECT& rc) { return CDuiRect(rc).IsEmpty(); }

}  // namespace kit
