/*
 * Wraps one native window handle in an object. Create makes the window record, then feeds it
 * WM_CREATE, one WM_SIZE, the icon and the first show. The other methods act on m_hWnd only while
 * IsWindow still accepts it. ShowModal and Close share the handle's modalResult pointer, so a
 * close code reaches the caller's local result. FinalMessage drops the handle before
 * OnFinalMessage runs.
 */
#include "kit/native/WindowWnd.h"

#include <algorithm>

#include "kit/native/Backend.h"
#include "kit/native/Window.h"
#include "kit/native/WindowRecord.h"

namespace kit {

CWindowWnd::CWindowWnd() = default;

CWindowWnd::~CWindowWnd() {
  // An object going away takes its window along; no message reaches the half-destroyed object.
  if (IsWindow(m_hWnd)) {
    HWND hWnd = m_hWnd;
    hWnd->window = nullptr;
    m_hWnd = nullptr;
    DestroyWindow(hWnd);
  }
}

HWND CWindowWnd::Create(HWND parent, LPCTSTR name, DWORD style, DWORD exStyle, const RECT& rc) {
  return Create(parent, name, style, exStyle, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top);
}

HWND CWindowWnd::Create(HWND parent, LPCTSTR name, DWORD style, DWORD exStyle, int x, int y, int cx, int cy) {
  // A second Create returns the window already made instead of making another.
  if (IsWindow(m_hWnd)) return m_hWnd;
  // CW_USEDEFAULT has no meaning here, so each defaulted coordinate or size becomes 0.
  if (x == CW_USEDEFAULT) x = 0;
  if (y == CW_USEDEFAULT) y = 0;
  if (cx == CW_USEDEFAULT) cx = 0;
  if (cy == CW_USEDEFAULT) cy = 0;
  m_hWnd = CreateWindowRecord(this, parent, name, style, exStyle, RECT{x, y, x + cx, y + cy});
  if (!m_hWnd) return nullptr;
  HWND hWnd = m_hWnd;
  // A WM_CREATE handler answering -1 refuses the window; it is destroyed and Create returns null.
  if (kit::SendMessage(hWnd, WM_CREATE, 0, 0) == -1) {
    DestroyWindow(hWnd);
    return nullptr;
  }
  // Each later step checks IsWindow again, because any handler run so far may have destroyed the
  // window.
  if (IsWindow(hWnd)) {
    // Tell the window its size once, as the desktop does after creation.
    RECT client{};
    GetClientRect(hWnd, &client);
    kit::SendMessage(hWnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(client.right, client.bottom));
  }
  if (IsWindow(hWnd) && m_nIcon) SetWindowIcon(hWnd, m_nIcon);
  if (IsWindow(hWnd) && (style & WS_VISIBLE)) kit::ShowWindow(hWnd, SW_SHOW);
  return IsWindow(hWnd) ? hWnd : nullptr;
}

void CWindowWnd::SetIcon(UINT resourceId) {
  m_nIcon = resourceId;
  if (IsWindow(m_hWnd)) SetWindowIcon(m_hWnd, resourceId);
}

void CWindowWnd::ShowWindow(bool show, bool takeFocus) {
  if (!IsWindow(m_hWnd)) return;
  kit::ShowWindow(m_hWnd, show ? (takeFocus ? SW_SHOWNORMAL : SW_SHOWNOACTIVATE) : SW_HIDE);
}

UINT CWindowWnd::ShowModal() {
  if (!IsWindow(m_hWnd)) return static_cast<UINT>(-1);
  HWND self = m_hWnd;
  // Stays IDCANCEL unless Close stores another code through modalResult before the window goes;
  // Close(IDOK) makes ShowModal return IDOK.
  UINT result = IDCANCEL;
  self->modalResult = &result;
  HWND owner = GetWindowOwner(self);
  if (owner) EnableWindow(owner, false);
  kit::ShowWindow(self, SW_SHOWNORMAL);
  RunLoopUntil([self] { return !IsWindow(self); });
  // Clearing the pointer stops a later Close from writing into result after this call has
  // returned.
  if (IsWindow(self)) self->modalResult = nullptr;  // ended by WM_QUIT
  if (owner && IsWindow(owner)) {
    EnableWindow(owner, true);
    SetForegroundWindow(owner);
  }
  return result;
}

void CWindowWnd::Close(UINT ret) {
  if (!IsWindow(m_hWnd)) return;
  // The code goes both into a waiting ShowModal's result and into the WM_CLOSE wParam.
  if (m_hWnd->modalResult) *m_hWnd->modalResult = ret;
  kit::PostMessage(m_hWnd, WM_CLOSE, ret, 0);
}

void CWindowWnd::CenterWindow() {
  if (!IsWindow(m_hWnd)) return;
  RECT rc{};
  GetWindowRect(m_hWnd, &rc);
  const int w = rc.right - rc.left, h = rc.bottom - rc.top;
  RECT center = GetWorkArea();
  HWND owner = GetWindowOwner(m_hWnd);
  if (owner && IsWindowVisible(owner) && !IsIconic(owner)) GetWindowRect(owner, &center);
  // Kept within the work area of the monitor it is centred on (the owner's).
  const RECT work = GetWorkAreaAt(POINT{(center.left + center.right) / 2, (center.top + center.bottom) / 2});
  // An owner spanning 100 to 900 and a 400-wide window give x = (100 + 900 - 400) / 2 = 300; a
  // work area ending at 1000 would allow x up to 600.
  int x = (center.left + center.right - w) / 2;
  int y = (center.top + center.bottom - h) / 2;
  // min is applied before max, so a window larger than the work area is pinned to its left or top
  // edge.
  x = std::max<int>(work.left, std::min<int>(x, work.right - w));
  y = std::max<int>(work.top, std::min<int>(y, work.bottom - h));
  SetWindowPos(m_hWnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CWindowWnd::ResizeClient(int cx, int cy) {
  if (!IsWindow(m_hWnd)) return;
  RECT rc{};
  GetClientRect(m_hWnd, &rc);
  // A negative size keeps the current client width or height, so ResizeClient(300, -1) changes
  // only the width.
  if (cx < 0) cx = rc.right;
  if (cy < 0) cy = rc.bottom;
  SetWindowPos(m_hWnd, nullptr, 0, 0, cx, cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

LRESULT CWindowWnd::SendMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  return kit::SendMessage(m_hWnd, msg, wParam, lParam);
}

bool CWindowWnd::PostMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  return kit::PostMessage(m_hWnd, msg, wParam, lParam);
}

LRESULT CWindowWnd::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  return DefWindowProc(m_hWnd, msg, wParam, lParam);
}

void CWindowWnd::FinalMessage(HWND hWnd) {
  // The handle is cleared first, so methods called from OnFinalMessage find no window and return
  // early.
  m_hWnd = nullptr;
  OnFinalMessage(hWnd);
}

}  // namespace kit
