// Image strings as layouts and code write them:
//   "bg.png"                                   a plain file name
//   "file='bg.png' source='0,0,24,24' dest='5,3,29,27' corner='4,4,4,4' mask='#FFFF00FF' fade='200' hole='true'"
//   "res='133' restype='png' ..."             a compiled resource by number and type
#pragma once
#include "kit/core/DuiString.h"

namespace kit {

struct TDrawInfo {
  CDuiString sFile;           // file name or resource name
  CDuiString sResType;        // empty for files
  RECT rcDest{0, 0, 0, 0};    // relative to the control; all zero = the whole control
  RECT rcSource{0, 0, 0, 0};  // all zero = the whole image
  RECT rcCorner{0, 0, 0, 0};  // nine-part margins in image pixels
  DWORD dwMask = 0;           // colour drawn transparent; 0 = none
  BYTE uFade = 255;           // constant alpha
  bool bHole = false;         // nine-part without its centre
  bool bTiledX = false, bTiledY = false;

  // Parses an image string; an empty or unusable string gives an empty sFile.
  static TDrawInfo Parse(const wchar_t* text);
};

}  // namespace kit
