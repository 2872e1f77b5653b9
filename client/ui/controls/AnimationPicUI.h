// CAnimationPicUI: a picture cell that grows from its centre when its picture
// arrives (control timer 2000, 50 ms, 20 px more half-width per tick) and shows
// the hover strip of its cell ("horizontal" / "horizontal1") while hovered.
#pragma once
#include "kit/controls/OptionUI.h"

namespace lumora {

class CAnimationPicUI : public kit::COptionUI {
 public:
  static constexpr UINT kGrowTimer = 2000;
  static constexpr UINT kGrowPeriodMs = 50;
  static constexpr int kGrowStep = 20;

  void* GetInterface(kit::LPCTSTR name) override;

  // Starts the grow animation with the picture file.
  void StartGrow(const kit::CDuiString& file);
  bool IsGrowing() const { return m_growing; }
  int GetHalfWidth() const { return m_halfWidth; }
  int GetHalfHeight() const { return m_halfHeight; }
  const kit::CDuiString& GetPictureFile() const { return m_file; }

  void DoEvent(kit::TEventUI& event) override;

 private:
  void GrowStep();
  void ShowStrips(bool show);

  int m_halfWidth = 0;
  int m_halfHeight = 0;
  kit::CDuiString m_file;
  bool m_growing = false;
};

}  // namespace lumora
