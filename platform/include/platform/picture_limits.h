// The largest picture any part of the product decodes: 16384 px a side and
// 64 million pixels (256 MB once decoded). Checked on the picture's header,
// before anything is decoded: a bigger one would take gigabytes.
#pragma once

namespace platform {

constexpr int kMaxImageSide = 16384;
constexpr long long kMaxImagePixels = 64LL * 1024 * 1024;

inline bool ImageSizeAllowed(int width, int height) {
  return width > 0 && height > 0 && width <= kMaxImageSide && height <= kMaxImageSide &&
         static_cast<long long>(width) * height <= kMaxImagePixels;
}

}  // namespace platform
