// CProgress: the preview's loading bar, made in code: a floating horizontal
// bar on a dark translucent background with the picture 216 as its fill.
#pragma once
#include "kit/controls/ProgressUI.h"

namespace lumora {

class CProgress : public kit::CProgressUI {
 public:
  CProgress();
};

}  // namespace lumora
