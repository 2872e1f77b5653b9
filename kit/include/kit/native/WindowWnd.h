// CWindowWnd: a kit window object. Create makes the native window (through the
// host), messages arrive in HandleMessage, and OnFinalMessage runs once the
// window is gone (a heap window may delete itself there).
#pragma once
#include "kit/core/UIDefine.h"

namespace kit {

constexpr int CW_USEDEFAULT = static_cast<int>(0x80000000);

class CWindowWnd {
 public:
  CWindowWnd();
  virtual ~CWindowWnd();
  CWindowWnd(const CWindowWnd&) = delete;
  CWindowWnd& operator=(const CWindowWnd&) = delete;

  HWND GetHWND() const { return m_hWnd; }
  operator HWND() const { return m_hWnd; }

  virtual LPCTSTR GetWindowClassName() const = 0;

  HWND Create(HWND parent, LPCTSTR name, DWORD style, DWORD exStyle, const RECT& rc);
  HWND Create(HWND parent, LPCTSTR name, DWORD style, DWORD exStyle, int x = CW_USEDEFAULT, int y = CW_USEDEFAULT,
              int cx = CW_USEDEFAULT, int cy = CW_USEDEFAULT);
  void ShowWindow(bool show = true, bool takeFocus = true);
  // Shows the window and runs the loop until it is closed; returns the value
  // given to Close. The owner does not take input meanwhile.
  UINT ShowModal();
  // Closes the window (posted), ending a modal run with `ret`.
  void Close(UINT ret = IDOK);
  // Centres over the owner, or over the work area without one.
  void CenterWindow();
  // The window icon (a compiled "PNG" resource by number), applied now or at creation.
  void SetIcon(UINT resourceId);
  UINT GetIcon() const { return m_nIcon; }
  void ResizeClient(int cx = -1, int cy = -1);
  LRESULT SendMessage(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0);
  bool PostMessage(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0);

  virtual LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam);
  // Where the part of the window named `name` is on show, in client coordinates
  // (tools and tests drive windows by these names); false when there is none.
  virtual bool LocatePart(LPCTSTR name, RECT* rc) {
    (void)name;
    (void)rc;
    return false;
  }
  // Called by the kit when the native window is gone.
  void FinalMessage(HWND hWnd);

 protected:
  virtual void OnFinalMessage(HWND hWnd) { (void)hWnd; }

  HWND m_hWnd = nullptr;
  UINT m_nIcon = 0;
};

}  // namespace kit
