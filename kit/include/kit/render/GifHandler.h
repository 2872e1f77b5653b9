// CGifHandler: the frames of an animated picture with their delays, decoded
// with gdk-pixbuf, for a control that draws frame by frame on a timer.
#pragma once
#include <string>
#include <vector>

#include "kit/core/DuiString.h"
#include "kit/render/Image.h"

namespace kit {

class CWindowResources;

class CGifHandler {
 public:
  // Decodes all frames; false (and logged) for bytes that are no picture.
  bool Load(const std::string& bytes, const std::string& what);
  // `name` is a resource number with `type` ("GIF"), or a file found through the window's resources.
  bool Load(CWindowResources* resources, const CDuiString& name, const CDuiString& type);
  void Clear();

  int GetFrameCount() const { return static_cast<int>(m_frames.size()); }
  TImageInfo* GetFrameInfoAt(int index) const;
  // Delay of a frame in ms (a still picture gives 0).
  int GetFrameDelay(int index) const;
  int GetCurrentFrameIndex() const { return m_current; }
  TImageInfo* GetCurrentFrameInfo() const { return GetFrameInfoAt(m_current); }
  // Moves on to the next frame (wrapping) and returns it.
  TImageInfo* GetNextFrameInfo();

 private:
  struct Frame {
    ImagePtr image;
    int delay;
  };
  std::vector<Frame> m_frames;
  int m_current = 0;
};

// Counts the images in GIF data by walking its blocks (gdk-pixbuf does not
// tell how many frames an animation has). 0 for data that is no GIF.
int CountGifFrames(const std::string& bytes);

}  // namespace kit
