// Parsing of attribute values as layouts write them.
#pragma once
#include <string>
#include <utility>
#include <vector>

#include "kit/core/DuiString.h"

namespace kit {

// "l,t,r,b" (missing parts are 0).
RECT ParseRect(const wchar_t* value);
// "cx,cy".
SIZE ParseSize(const wchar_t* value);
// "#AARRGGBB", "#RRGGBB" (opaque), "0xAARRGGBB" or decimal.
DWORD ParseColor(const wchar_t* value);
bool ParseBool(const wchar_t* value);
int ParseInt(const wchar_t* value, int fallback = 0);
// A list written as  name="value" other='value'  (a "Default" element or a control's attribute text).
std::vector<std::pair<std::wstring, std::wstring>> ParseAttributeList(const wchar_t* list);

}  // namespace kit
