// Base of the upgrade program's windows: names the skin folder, layout file
// and window class, and routes control notifications through a table keyed
// "<control>_<type>" (for example "BtnClose_click").
#pragma once
#include <functional>
#include <map>
#include <string>

#include "kit/UIlib.h"

namespace upgrade {

using kit::IDCANCEL;
using kit::IDOK;
using kit::LPCTSTR;
using kit::UINT_PTR;

class IWindow : public kit::WindowImplBase {
 public:
  using Handler = std::function<void(kit::TNotifyUI&)>;
  // Window styles used at creation.
  static constexpr DWORD kOverlappedStyle = 0x10CF0000;  // visible overlapped window
  static constexpr DWORD kOverlappedExStyle = 0x100;     // window edge

  // An empty skin folder means "skin/" next to the program.
  IWindow(std::wstring skinFolder, std::wstring skinFile, std::wstring className);

  LPCTSTR GetWindowClassName() const override { return className_.c_str(); }
  void Notify(kit::TNotifyUI& msg) override;
  // Binding a pair again replaces the handler.
  void BindNotify(const std::wstring& control, const std::wstring& type, Handler handler);

  // The way a worker thread hands a text to the window: the text travels as
  // an owned buffer in lParam (wParam 1); the receiver takes it with TakeText.
  bool PostTextMessage(UINT msg, const std::wstring& text);
  static std::wstring TakeText(LPARAM lParam);

  // Moves (and, with a positive width or height, resizes) the window to the
  // work area's bottom-right corner, shifted by (dx, dy).
  static void PlaceAtWorkAreaCorner(HWND hWnd, int width, int height, int dx, int dy);

  // UI test mode: creates the window without an owner, centres it and runs it modally.
  UINT ShowForTest();

  bool IsCreated() const { return m_hWnd != nullptr && kit::IsWindow(m_hWnd); }
  kit::CControlUI* Find(LPCTSTR name) { return IsCreated() ? m_PaintManager.FindControl(name) : nullptr; }

 protected:
  kit::CDuiString GetSkinFolder() override { return skinFolder_.c_str(); }
  kit::CDuiString GetSkinFile() override { return skinFile_.c_str(); }
  // Swallows double clicks on the frame (no maximising).
  LRESULT HandleCustomMessage(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;

 private:
  std::wstring skinFolder_;
  std::wstring skinFile_;
  std::wstring className_;
  std::map<std::wstring, Handler> handlers_;
};

}  // namespace upgrade
