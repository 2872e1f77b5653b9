// CTextExUI: a text control with a name of its own (message box texts).
#pragma once
#include "kit/controls/LabelUI.h"

namespace lumora {

class CTextExUI : public kit::CTextUI {
 public:
  kit::LPCTSTR GetClass() const override { return L"TextExUI"; }
  void* GetInterface(kit::LPCTSTR name) override;
};

}  // namespace lumora
