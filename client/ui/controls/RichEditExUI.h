// CRichEditExUI: the search box. A "hotbordercolor" frame while the pointer is
// over it. ("setfocus" and "killfocus" reach the window from the kit, as for
// every control.)
#pragma once
#include "kit/controls/RichEditUI.h"

namespace lumora {

class CRichEditExUI : public kit::CRichEditUI {
 public:
  kit::LPCTSTR GetClass() const override { return L"RichEditExUI"; }
  void* GetInterface(kit::LPCTSTR name) override;
  DWORD GetHotBorderColor() const { return m_hotBorderColor; }
  bool IsPointerOutside() const { return m_pointerOutside; }

  void DoEvent(kit::TEventUI& event) override;
  void SetAttribute(kit::LPCTSTR name, kit::LPCTSTR value) override;
  void PaintBorder(kit::HDC hDC) override;

 private:
  DWORD m_hotBorderColor = 0;
  bool m_pointerOutside = true;
};

}  // namespace lumora
