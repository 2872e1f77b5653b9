// CButtonGifUI: shows an animated GIF ("gif" = a resource number of type
// "GIF" or a file name), one frame per paint, advanced by control timer 15 at
// each frame's own delay. It does not react to the mouse.
#pragma once
#include "kit/controls/ButtonUI.h"
#include "kit/render/GifHandler.h"

namespace lumora {

class CButtonGifUI : public kit::CButtonUI {
 public:
  static constexpr UINT kFrameTimer = 15;

  ~CButtonGifUI() override;
  kit::LPCTSTR GetClass() const override { return L"ButtonGifUI"; }
  void* GetInterface(kit::LPCTSTR name) override;

  void SetGif(const kit::CDuiString& gif);
  const kit::CDuiString& GetGif() const { return m_gif; }
  int GetFrameCount() const { return m_frames.GetFrameCount(); }
  int GetCurrentFrame() const { return m_frames.GetCurrentFrameIndex(); }

  void SetManager(kit::CPaintManagerUI* manager, kit::CControlUI* parent, bool init = true) override;
  void SetVisible(bool visible = true) override;
  void SetInternVisible(bool visible = true) override;
  void DoEvent(kit::TEventUI& event) override;
  void SetAttribute(kit::LPCTSTR name, kit::LPCTSTR value) override;
  void PaintStatusImage(kit::HDC hDC) override;

 private:
  void LoadFrames();
  void StopAnimation();
  void StopTimer();

  kit::CDuiString m_gif;
  kit::CGifHandler m_frames;
  bool m_advance = false;
  int m_delay = 0;
  bool m_loaded = false;
  bool m_timerRunning = false;
};

}  // namespace lumora
