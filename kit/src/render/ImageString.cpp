/*
 * Parses a draw string into TDrawInfo. The string is either a bare file name or a list of
 * name=value attributes such as file, dest, source, corner, mask and fade.
 */
#include "kit/render/ImageString.h"

#include <cwchar>

#include "kit/core/Attributes.h"

namespace kit {

TDrawInfo TDrawInfo::Parse(const wchar_t* text) {
  TDrawInfo info;
  if (!text || !*text) return info;
  // Text without '=' is taken as a file name, with surrounding space trimmed.
  if (!wcschr(text, L'=')) {  // a plain name
    info.sFile = CDuiString(text).Trim();
    return info;
  }
  // Attribute names not matched below are ignored.
  for (const auto& [name, value] : ParseAttributeList(text)) {
    const wchar_t* v = value.c_str();
    if (name == L"file" || name == L"res") info.sFile = v;
    else if (name == L"restype") info.sResType = v;
    else if (name == L"dest") info.rcDest = ParseRect(v);
    else if (name == L"source") info.rcSource = ParseRect(v);
    else if (name == L"corner") info.rcCorner = ParseRect(v);
    else if (name == L"mask") info.dwMask = ParseColor(v);
    else if (name == L"fade") {
      int fade = ParseInt(v, 255);
      // Fade is clamped into 0..255, so 300 becomes 255 and -5 becomes 0.
      info.uFade = static_cast<BYTE>(fade < 0 ? 0 : fade > 255 ? 255 : fade);
    } else if (name == L"hole") info.bHole = ParseBool(v);
    else if (name == L"xtiled") info.bTiledX = ParseBool(v);
    else if (name == L"ytiled") info.bTiledY = ParseBool(v);
  }
  return info;
}

}  // namespace kit
