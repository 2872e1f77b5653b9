#include "controls/ButtonGifUI.h"

#include <cwchar>
#include <cwctype>

#include "kit/controls/PaintManagerUI.h"
#include "kit/render/RenderEngine.h"

namespace lumora {

namespace {
// Browsers show frames without a usable delay at this pace.
constexpr int kFallbackDelayMs = 100;
constexpr int kShortestDelayMs = 20;
}  // namespace

CButtonGifUI::~CButtonGifUI() { StopAnimation(); }

void* CButtonGifUI::GetInterface(kit::LPCTSTR name) {
  return wcscmp(name, L"ButtonGif") == 0 ? this : CButtonUI::GetInterface(name);
}

void CButtonGifUI::StopTimer() {
  if (m_pManager) m_pManager->KillTimer(this, kFrameTimer);
  m_timerRunning = false;
}

void CButtonGifUI::StopAnimation() {
  StopTimer();
  m_frames.Clear();
  m_loaded = false;
  m_advance = false;
  m_delay = 0;
}

void CButtonGifUI::SetGif(const kit::CDuiString& gif) {
  StopAnimation();
  m_gif = gif;
  LoadFrames();
  Invalidate();
}

void CButtonGifUI::LoadFrames() {
  if (m_loaded || m_gif.IsEmpty() || !m_pManager) return;
  m_loaded = true;  // one try per value: a broken picture is logged once
  // "204" is the compiled GIF resource 204; anything else names a file.
  const bool resource = std::iswdigit(m_gif[0]) != 0;
  m_frames.Load(m_pManager, m_gif, resource ? kit::CDuiString(L"GIF") : kit::CDuiString());
}

void CButtonGifUI::SetManager(kit::CPaintManagerUI* manager, kit::CControlUI* parent, bool init) {
  if (m_pManager && manager != m_pManager) StopTimer();
  CButtonUI::SetManager(manager, parent, init);
  LoadFrames();
}

void CButtonGifUI::SetVisible(bool visible) {
  CButtonUI::SetVisible(visible);
  if (!IsVisible()) StopTimer();
}

void CButtonGifUI::SetInternVisible(bool visible) {
  CButtonUI::SetInternVisible(visible);
  if (!IsVisible()) StopTimer();
}

void CButtonGifUI::DoEvent(kit::TEventUI& event) {
  // Only the frame timer: the picture does not react to the mouse.
  if (event.Type == kit::UIEVENT_TIMER && event.wParam == kFrameTimer) {
    m_advance = true;
    Invalidate();
  }
}

void CButtonGifUI::SetAttribute(kit::LPCTSTR name, kit::LPCTSTR value) {
  if (wcscmp(name, L"gif") == 0) SetGif(value);
  else CButtonUI::SetAttribute(name, value);
}

void CButtonGifUI::PaintStatusImage(kit::HDC hDC) {
  LoadFrames();
  if (m_frames.GetFrameCount() == 0) {
    CButtonUI::PaintStatusImage(hDC);
    return;
  }
  bool advanced = false;
  if (m_advance) {
    m_advance = false;
    m_frames.GetNextFrameInfo();
    advanced = true;
  }
  const int index = m_frames.GetCurrentFrameIndex();
  if (kit::TImageInfo* frame = m_frames.GetFrameInfoAt(index)) {
    const RECT whole{0, 0, frame->nX, frame->nY};
    const RECT noCorner{0, 0, 0, 0};
    kit::CRenderEngine::DrawImage(hDC, *frame, m_rcItem, m_rcPaint, whole, noCorner, 255, false);
  }
  // The timer is set again for each new frame only: other repaints must not hold the animation back.
  if (m_frames.GetFrameCount() > 1 && m_pManager && (advanced || !m_timerRunning)) {
    int delay = m_frames.GetFrameDelay(index);
    if (delay < kShortestDelayMs) delay = kFallbackDelayMs;
    m_delay = delay;
    m_timerRunning = m_pManager->SetTimer(this, kFrameTimer, static_cast<UINT>(delay));
  }
}

}  // namespace lumora
