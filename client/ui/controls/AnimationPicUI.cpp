/*
 * Grows a cell's picture out from its centre on a control timer, and shows or hides the cell's
 * hover strips as the mouse comes and goes. StartGrow resets the half sizes, stores the file and
 * arms the timer. Each tick comes through DoEvent to GrowStep, which widens the picture's dest
 * rectangle until it fills the control and then stops the timer. Events that are not handled here
 * go on to COptionUI.
 */
#include "controls/AnimationPicUI.h"

#include <algorithm>
#include <cwchar>

#include "controls/ControlUtil.h"
#include "kit/controls/ContainerUI.h"

namespace lumora {

void* CAnimationPicUI::GetInterface(kit::LPCTSTR name) {
  return wcscmp(name, L"AnimationPic") == 0 ? this : COptionUI::GetInterface(name);
}

void CAnimationPicUI::StartGrow(const kit::CDuiString& file) {
  m_halfWidth = 0;
  m_halfHeight = 0;
  m_file = file;
  // m_growing is true only when a manager exists and accepted the timer; without one, no tick ever
  // arrives.
  m_growing = m_pManager && m_pManager->SetTimer(this, kGrowTimer, kGrowPeriodMs);
}

void CAnimationPicUI::GrowStep() {
  const int w = GetWidth(), h = GetHeight();
  if (w <= 0 || h <= 0) return;  // not laid out yet: try on the next tick
  m_halfWidth += kGrowStep;
  // Height grows in proportion to width. For a 200x100 control, each tick adds 20 to the
  // half-width and 10 to the half-height, so after 5 ticks the rectangle is 0,0,200,100.
  m_halfHeight += static_cast<int>(static_cast<float>(kGrowStep) * (static_cast<float>(h) / static_cast<float>(w)));
  const int left = std::max(0, w / 2 - m_halfWidth), top = std::max(0, h / 2 - m_halfHeight);
  const int right = std::min(w, w / 2 + m_halfWidth), bottom = std::min(h, h / 2 + m_halfHeight);
  kit::CDuiString image;
  image.Format(L"file='%s' dest='%d,%d,%d,%d'", m_file.GetData(), left, top, right, bottom);
  SetForeImage(image);
  SetHotImage(image);
  SetSelectedImage(image);
  // The timer is killed only once the clamped rectangle equals the whole control.
  if (left == 0 && top == 0 && right == w && bottom == h) {
    if (m_pManager) m_pManager->KillTimer(this, kGrowTimer);
    m_growing = false;
  }
}

void CAnimationPicUI::ShowStrips(bool show) {
  auto* cell = m_pParent ? static_cast<kit::CContainerUI*>(m_pParent->GetInterface(L"Container")) : nullptr;
  if (!cell) return;
  for (const wchar_t* name : {L"horizontal", L"horizontal1"})
    if (kit::CControlUI* strip = cell->FindSubControl(name)) strip->SetVisible(show);
}

void CAnimationPicUI::DoEvent(kit::TEventUI& event) {
  switch (event.Type) {
    case kit::UIEVENT_TIMER:
      if (event.wParam == kGrowTimer) {
        GrowStep();
        return;
      }
      // Other timers fall through to the base class.
      break;
    case kit::UIEVENT_MOUSEENTER:
      if (IsEnabled()) ShowStrips(true);
      break;
    case kit::UIEVENT_MOUSELEAVE:
      // The pointer is still over our rectangle, on a strip that lies above us: the strips stay
      // visible and the base class gets no leave event.
      if (StrictlyInside(m_rcItem, event.ptMouse)) return;  // onto the strip over us
      ShowStrips(false);
      break;
    default: break;
  }
  COptionUI::DoEvent(event);
}

}  // namespace lumora
