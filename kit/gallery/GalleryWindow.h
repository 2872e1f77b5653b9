// The gallery: one window with every control of the kit, a modal box and a
// balloon-shaped popup. Every notification is written to the log as
// "notify <control> <type>", so a test can follow what the user did.
#pragma once
#include <cstdio>
#include <memory>

#include "kit/UIlib.h"

namespace gallery {

using namespace kit;

// Resident memory of this process in KiB (VmRSS).
long ResidentKb();

// Writes one line to standard output and, when given, the log file.
void Log(const char* format, ...) __attribute__((format(printf, 1, 2)));
void OpenLog(const char* path);

// An animated GIF drawn frame by frame on a control timer.
class CAnimatedGifUI : public CControlUI {
 public:
  LPCTSTR GetClass() const override { return L"AnimatedGifUI"; }
  void SetAttribute(LPCTSTR name, LPCTSTR value) override;
  void DoInit() override;
  void DoEvent(TEventUI& event) override;
  void PaintStatusImage(HDC hDC) override;
  int Frame() const { return m_gif.GetCurrentFrameIndex(); }

 private:
  static constexpr UINT kFrameTimer = 15;
  CGifHandler m_gif;
  CDuiString m_sGif;
};

class GalleryWindow : public WindowImplBase {
 public:
  explicit GalleryWindow(CDuiString folder) : m_folder(std::move(folder)) {}
  LPCTSTR GetWindowClassName() const override { return L"KitGallery"; }
  CDuiString GetSkinFolder() override { return m_folder; }
  CDuiString GetSkinFile() override { return L"gallery.xml"; }
  void InitWindow() override;
  void Notify(TNotifyUI& msg) override;
  CControlUI* CreateControl(LPCTSTR pstrClass) override;
  LRESULT ResponseDefaultKeyEvent(WPARAM key) override;
  // Prints where the controls a test clicks are (screen coordinates).
  void ReportLayout();
  LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
  static constexpr UINT_PTR kReadyTimer = 77;

 protected:
  void OnFinalMessage(HWND hWnd) override;

 private:
  void ShowModalBox();
  void ShowPopup();
  CDuiString m_folder;
  std::unique_ptr<ITrayIcon> m_tray;
};

}  // namespace gallery
