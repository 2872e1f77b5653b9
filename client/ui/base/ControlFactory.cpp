/*
 * Maps the custom tag names in layout files to their bit and to a function that allocates the
 * matching control. Both lookups walk one table in order and compare names exactly, case included,
 * with wcscmp. CreateClientControl also skips rows whose bit is not in the caller's mask, so a
 * window gets only the controls its layouts declare. A null tag gives 0 or null without touching
 * the table.
 */
#include "base/ControlFactory.h"

#include <cwchar>

#include "controls/AnimationPicUI.h"
#include "controls/AutoListUI.h"
#include "controls/ButtonExUI.h"
#include "controls/ButtonGifUI.h"
#include "controls/DragButtonUI.h"
#include "controls/HorizontalLayoutExUI.h"
#include "controls/ListExUI.h"
#include "controls/OptionExUI.h"
#include "controls/RichEditExUI.h"
#include "controls/SliderExUI.h"
#include "controls/TabLayoutExUI.h"
#include "controls/TextExUI.h"

namespace lumora {

namespace {

// One row per custom tag: the exact name used in layouts, its single bit, and a capture-free
// lambda turned into a plain function pointer that returns a control made with new.
struct TagEntry {
  const wchar_t* tag;
  ControlTag bit;
  kit::CControlUI* (*make)();
};

// Each name and bit appears once, so the first match is the only match. A new tag needs a row here
// and a new ControlTag bit.
const TagEntry kTags[] = {
    {L"TextEx", kTagTextEx, []() -> kit::CControlUI* { return new CTextExUI; }},
    {L"ListEx", kTagListEx, []() -> kit::CControlUI* { return new CListExUI; }},
    {L"TabLayoutEx", kTagTabLayoutEx, []() -> kit::CControlUI* { return new CTabLayoutExUI; }},
    {L"AnimationPic", kTagAnimationPic, []() -> kit::CControlUI* { return new CAnimationPicUI; }},
    {L"ListContainerElementEx", kTagListContainerElementEx,
     []() -> kit::CControlUI* { return new CListContainerElementExUI; }},
    {L"HorizontalLayoutEx", kTagHorizontalLayoutEx, []() -> kit::CControlUI* { return new CHorizontalLayoutExUI; }},
    {L"ButtonEx", kTagButtonEx,
     []() -> kit::CControlUI* {
       // This is the only row that sets up the control after construction, and SetFlag(true) runs
       // before the caller gets the pointer.
       auto* button = new CButtonExUI;
       button->SetFlag(true);
       return button;
     }},
    {L"RichEditEx", kTagRichEditEx, []() -> kit::CControlUI* { return new CRichEditExUI; }},
    {L"ButtonGif", kTagButtonGif, []() -> kit::CControlUI* { return new CButtonGifUI; }},
    {L"SliderEx", kTagSliderEx, []() -> kit::CControlUI* { return new CSliderExUI; }},
    {L"OptionEx", kTagOptionEx, []() -> kit::CControlUI* { return new COptionExUI; }},
    {L"AutoList", kTagAutoList, []() -> kit::CControlUI* { return new CAutoListUI; }},
    {L"DragButton", kTagDragButton, []() -> kit::CControlUI* { return new CDragButtonUI; }},
};

}  // namespace

ControlTag ControlTagOf(kit::LPCTSTR tag) {
  if (!tag) return static_cast<ControlTag>(0);
  for (const TagEntry& entry : kTags)
    if (wcscmp(entry.tag, tag) == 0) return entry.bit;
  return static_cast<ControlTag>(0);
}

// Example: "OptionEx" with WindowTags::kMainWindow finds its row, but bit 1u<<10 is not in that
// mask, so the result is null, the same as for an unknown tag.
kit::CControlUI* CreateClientControl(kit::LPCTSTR tag, ControlTags allowed) {
  if (!tag) return nullptr;
  for (const TagEntry& entry : kTags)
    if ((allowed & entry.bit) && wcscmp(entry.tag, tag) == 0) return entry.make();
  return nullptr;
}

}  // namespace lumora
