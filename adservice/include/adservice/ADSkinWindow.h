// What the ad windows share: their class name and the skin archive
// "Skin/OrinAD.zip" beside the program.
#pragma once
#include "kit/window/WindowImplBase.h"

namespace orinad {

class CADSkinWindow : public kit::WindowImplBase {
 public:
  kit::LPCTSTR GetWindowClassName() const override { return L"OrinADPopupWindowClass"; }

 protected:
  kit::CDuiString GetSkinFolder() override { return L"Skin"; }
  kit::UILIB_RESOURCETYPE GetResourceType() const override { return kit::UILIB_ZIP; }
  kit::CDuiString GetZIPFileName() const override { return L"OrinAD.zip"; }
};

}  // namespace orinad
