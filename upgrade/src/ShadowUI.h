// A soft drop shadow behind a skinned window: a click-through layered window
// owned by it, redrawn when the window moves, grows or shrinks. The shadowed
// window passes every message to OnParentMessage first.
//
//   shadow.SetShowShadow(true);
//   shadow.SetSize(8);
//   shadow.Attach(&paintManager);   // after the window exists
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "kit/UIlib.h"

typedef struct _cairo_surface cairo_surface_t;

namespace upgrade {

class CShadowUI {
 public:
  enum Status : unsigned { kEnabled = 1, kVisible = 2, kParentVisible = 4 };

  CShadowUI();
  ~CShadowUI();
  CShadowUI(const CShadowUI&) = delete;
  CShadowUI& operator=(const CShadowUI&) = delete;

  void SetShowShadow(bool show) { showShadow_ = show; }
  bool IsShowShadow() const { return showShadow_; }
  // Each setter refuses a value outside its range (false, nothing changed).
  bool SetSize(int size);             // -20..20
  bool SetSharpness(unsigned value);  // 0..20
  bool SetDarkness(unsigned value);   // 0..255
  bool SetOffset(int x, int y);       // -20..20 each
  bool SetColor(std::uint32_t rgb);   // 0x00RRGGBB
  bool SetImage(const std::wstring& name);
  bool SetImageCorners(int left, int top, int right, int bottom);
  void CopySettingsTo(CShadowUI* other) const;

  int Size() const { return size_; }
  unsigned Sharpness() const { return sharpness_; }
  unsigned Darkness() const { return darkness_; }
  unsigned Status() const { return status_; }
  HWND ShadowWindow() const;

  // Creates the shadow window for the paint manager's window.
  void Attach(kit::CPaintManagerUI* manager);
  // Redraws the shadow for the parent's current shape and place.
  void Refresh(HWND parent);
  // The parent's messages, before the parent handles them.
  void OnParentMessage(UINT msg, WPARAM wParam, LPARAM lParam);

  // The shadow picture for a parent of this size and shape (empty polygon =
  // no window region = no shadow); premultiplied ARGB, caller destroys.
  cairo_surface_t* BuildShadow(int width, int height, const std::vector<POINT>& region) const;

  // The shadow of a shadowed window, or null.
  static CShadowUI* ForWindow(HWND parent);

 private:
  class ShadowWnd;
  void Redraw();
  void Detach();

  kit::CPaintManagerUI* manager_ = nullptr;
  HWND parent_ = nullptr;
  std::unique_ptr<ShadowWnd> window_;
  unsigned status_ = 0;
  bool imageMode_ = false;
  bool showShadow_ = false;
  unsigned darkness_ = 150;
  unsigned sharpness_ = 5;
  int size_ = 0;
  int offsetX_ = 0;
  int offsetY_ = 0;
  std::uint32_t lastSize_ = 0;
  bool updatePending_ = false;
  std::uint32_t color_ = 0;
  std::wstring image_;
  RECT corners_{0, 0, 0, 0};
};

}  // namespace upgrade
