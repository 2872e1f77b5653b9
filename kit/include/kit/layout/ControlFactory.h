// The registry of control tags: "Button" -> new CButtonUI, and so on. The
// layout builder asks here first and hands tags it does not find to the
// window's CreateControl callback.
#pragma once
#include <functional>

#include "kit/core/UIDefine.h"

namespace kit {

using ControlCreator = std::function<CControlUI*()>;

// A new control for a tag the kit knows, or null.
CControlUI* CreateKitControl(LPCTSTR tag);
// Adds (or replaces) a tag for every window of the process.
void RegisterControl(LPCTSTR tag, ControlCreator creator);

}  // namespace kit
