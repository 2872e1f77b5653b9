// A font as layouts declare it (<Font id="0" name="微软雅黑" size="12" bold="true"/>),
// turned into a pango description. Sizes are pixel heights (0 or less gives
// 12, more than 1000 gives 1000). Desktop family
// names resolve through fontconfig; CJK text falls back to an installed CJK font.
#pragma once
#include "kit/core/DuiString.h"

typedef struct _PangoFontDescription PangoFontDescription;

namespace kit {

class TFontInfo {
 public:
  TFontInfo(const CDuiString& name, int size, bool bold, bool underline, bool italic);
  ~TFontInfo();
  TFontInfo(const TFontInfo&) = delete;
  TFontInfo& operator=(const TFontInfo&) = delete;

  CDuiString sFontName;
  int iSize;
  bool bBold;
  bool bUnderline;
  bool bItalic;
  PangoFontDescription* desc() const { return m_desc; }

 private:
  PangoFontDescription* m_desc;
};

}  // namespace kit
