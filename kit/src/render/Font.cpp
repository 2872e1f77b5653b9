#include "kit/render/Font.h"

#include <pango/pango.h>

#include <algorithm>

namespace kit {
namespace {
// Families a desktop layout names that this system may not have: try the CJK
// families we ship with first, then whatever fontconfig offers.
constexpr const char* kFallbackFamilies = "WenQuanYi Micro Hei,Noto Sans CJK SC,Droid Sans Fallback,sans-serif";
// No layout needs letters taller than a screen; pango's units must not overflow.
constexpr int kMaxFontSize = 1000;
}  // namespace

TFontInfo::TFontInfo(const CDuiString& name, int size, bool bold, bool underline, bool italic)
    : sFontName(name),
      iSize(size <= 0 ? 12 : std::min(size, kMaxFontSize)),
      bBold(bold),
      bUnderline(underline),
      bItalic(italic) {
  m_desc = pango_font_description_new();
  std::string family = name.IsEmpty() ? std::string() : name.ToUtf8() + ",";
  family += kFallbackFamilies;
  pango_font_description_set_family(m_desc, family.c_str());
  pango_font_description_set_absolute_size(m_desc, iSize * PANGO_SCALE);
  pango_font_description_set_weight(m_desc, bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
  pango_font_description_set_style(m_desc, italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
}

TFontInfo::~TFontInfo() { pango_font_description_free(m_desc); }

}  // namespace kit
