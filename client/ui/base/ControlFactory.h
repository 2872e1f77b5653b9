// The client's control factory: the layout builder hands it every tag the kit
// does not know; it answers only the tags the asking window's layouts use.
#pragma once
#include "kit/core/UIDefine.h"

namespace kit {
class CControlUI;
}

namespace lumora {

// One bit per custom tag.
enum ControlTag : unsigned {
  kTagTextEx = 1u << 0,
  kTagListEx = 1u << 1,
  kTagTabLayoutEx = 1u << 2,
  kTagAnimationPic = 1u << 3,
  kTagListContainerElementEx = 1u << 4,
  kTagHorizontalLayoutEx = 1u << 5,
  kTagButtonEx = 1u << 6,
  kTagRichEditEx = 1u << 7,
  kTagButtonGif = 1u << 8,
  kTagSliderEx = 1u << 9,
  kTagOptionEx = 1u << 10,
  kTagAutoList = 1u << 11,
  kTagDragButton = 1u << 12,
};
using ControlTags = unsigned;

// The tags of each window's layouts.
namespace WindowTags {
constexpr ControlTags kNone = 0;
constexpr ControlTags kMainWindow = kTagTextEx | kTagListEx | kTagTabLayoutEx | kTagAnimationPic |
                                    kTagListContainerElementEx | kTagHorizontalLayoutEx | kTagButtonEx |
                                    kTagRichEditEx | kTagButtonGif | kTagSliderEx;
constexpr ControlTags kSettings = kTagOptionEx | kTagAutoList | kTagRichEditEx | kTagTextEx | kTagButtonGif;
constexpr ControlTags kPreview = kTagTabLayoutEx | kTagAnimationPic | kTagOptionEx;
constexpr ControlTags kClearPrompt = kTagButtonGif;
constexpr ControlTags kPendant = kTagDragButton;
constexpr ControlTags kMessageBox = kTagTextEx;
}  // namespace WindowTags

// A new control for `tag` (compared exactly) when `allowed` has it, else null.
// A "ButtonEx" made here starts with its "flag" set.
kit::CControlUI* CreateClientControl(kit::LPCTSTR tag, ControlTags allowed);
// The bit of a tag, or 0 for a tag that is not one of ours.
ControlTag ControlTagOf(kit::LPCTSTR tag);

}  // namespace lumora
