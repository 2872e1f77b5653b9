/*
 * Decodes GIF bytes with gdk-pixbuf into a list of frames, each an image with its delay. Frames
 * are stepped through with an index that wraps. CountGifFrames walks the GIF block structure
 * itself and tells Load how many frames to pull from the animation iterator, which bounds that
 * loop. Load clears first, so a failed load leaves no frames.
 */
#include "kit/render/GifHandler.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include "kit/core/Log.h"
#include "kit/render/WindowResources.h"

namespace kit {

int CountGifFrames(const std::string& bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const size_t n = bytes.size();
  // 13 bytes cover the signature, version and logical screen descriptor; anything shorter, or not
  // starting with GIF, counts as no frames.
  if (n < 13 || bytes.compare(0, 3, "GIF") != 0) return 0;
  size_t at = 13;
  // A colour table holds 3 bytes for each of 2^(k+1) entries, k being the low three flag bits: k =
  // 7 skips 3 * 256 = 768 bytes.
  if (p[10] & 0x80) at += 3u * (1u << ((p[10] & 7) + 1));  // global colour table
  auto skipSubBlocks = [&]() -> bool {
    while (at < n) {
      const size_t len = p[at++];
      if (len == 0) return true;
      at += len;
    }
    return false;
  };
  int frames = 0;
  while (at < n) {
    const unsigned char kind = p[at++];
    if (kind == 0x3B) break;  // trailer
    if (kind == 0x21) {       // extension: label, then sub-blocks
      if (at >= n) break;
      ++at;
      if (!skipSubBlocks()) break;
    } else if (kind == 0x2C) {  // image descriptor
      if (at + 9 > n) break;
      const unsigned char flags = p[at + 8];
      at += 9;
      if (flags & 0x80) at += 3u * (1u << ((flags & 7) + 1));
      ++at;  // LZW minimum code size
      // A frame whose data runs past the end still counts, so a truncated file keeps its partly
      // stored last frame.
      if (at > n || !skipSubBlocks()) {
        ++frames;
        break;
      }
      ++frames;
    } else {
      break;  // damaged: keep the frames found so far
    }
  }
  return frames;
}

void CGifHandler::Clear() {
  m_frames.clear();
  m_current = 0;
}

bool CGifHandler::Load(const std::string& bytes, const std::string& what) {
  Clear();
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
  GError* error = nullptr;
  bool ok = gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(bytes.data()), bytes.size(), &error);
  // The error is passed to close only when write left it unset, since a GError may be set only
  // once.
  ok = gdk_pixbuf_loader_close(loader, ok ? &error : nullptr) && ok;
  GdkPixbufAnimation* animation = ok ? gdk_pixbuf_loader_get_animation(loader) : nullptr;
  if (!animation) {
    KitLog("cannot decode animation %s: %s", what.c_str(), error ? error->message : "no picture");
    if (error) g_error_free(error);
    g_object_unref(loader);
    return false;
  }
  if (gdk_pixbuf_animation_is_static_image(animation)) {
    if (ImagePtr image = ImageFromPixbuf(gdk_pixbuf_animation_get_static_image(animation), 0))
      m_frames.push_back(Frame{image, 0});
  } else {
    // At least one frame is read even when the byte walk finds none.
    const int count = std::max(1, CountGifFrames(bytes));
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    GTimeVal time{0, 0};
    GdkPixbufAnimationIter* iter = gdk_pixbuf_animation_get_iter(animation, &time);
    for (int i = 0; i < count; ++i) {
      int delay = gdk_pixbuf_animation_iter_get_delay_time(iter);
      ImagePtr image = ImageFromPixbuf(gdk_pixbuf_animation_iter_get_pixbuf(iter), 0);
      if (!image) break;
      // A negative delay marks a frame that is shown for good; it is stored with 100 ms and ends
      // the loop.
      m_frames.push_back(Frame{image, delay < 0 ? 100 : delay});
      if (delay < 0) break;  // the last frame stays
      // g_time_val_add takes microseconds, so a 40 ms delay advances the clock by 40000.
      g_time_val_add(&time, static_cast<glong>(delay) * 1000);
      gdk_pixbuf_animation_iter_advance(iter, &time);
    }
    g_object_unref(iter);
    G_GNUC_END_IGNORE_DEPRECATIONS
  }
  if (error) g_error_free(error);
  g_object_unref(loader);
  return !m_frames.empty();
}

bool CGifHandler::Load(CWindowResources* resources, const CDuiString& name, const CDuiString& type) {
  std::string bytes;
  if (!resources || !resources->LoadResource(name, type, bytes)) {
    KitLog("animation '%s' not found", name.ToUtf8().c_str());
    Clear();
    return false;
  }
  return Load(bytes, name.ToUtf8());
}

TImageInfo* CGifHandler::GetFrameInfoAt(int index) const {
  return index >= 0 && index < GetFrameCount() ? m_frames[static_cast<size_t>(index)].image.get() : nullptr;
}

int CGifHandler::GetFrameDelay(int index) const {
  return index >= 0 && index < GetFrameCount() ? m_frames[static_cast<size_t>(index)].delay : 0;
}

TImageInfo* CGifHandler::GetNextFrameInfo() {
  if (m_frames.empty()) return nullptr;
  // With 3 frames, index 2 wraps to 0.
  m_current = (m_current + 1) % GetFrameCount();
  return GetCurrentFrameInfo();
}

}  // namespace kit
