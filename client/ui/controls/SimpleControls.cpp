// The controls that only add a name or a fixed configuration.
#include <cwchar>

#include "controls/Progress.h"
#include "controls/TextExUI.h"

namespace lumora {

void* CTextExUI::GetInterface(kit::LPCTSTR name) {
  return wcscmp(name, L"TextEx") == 0 ? this : CTextUI::GetInterface(name);
}

CProgress::CProgress() {
  SetBkColor(0x99515151);
  SetHorizontal(true);
  SetAttribute(L"foreimage", L"res='216' restype='png'");
  SetFloat(true);
}

}  // namespace lumora
