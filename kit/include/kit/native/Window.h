// Window operations on kit windows (HWND), the way the product's windows call
// them: create/destroy through CWindowWnd, then move, show, post messages,
// timers, regions, alpha. All calls are for the UI thread except PostMessage,
// SendMessage and PostQuitMessage, which any thread may use.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "kit/core/UIDefine.h"

typedef struct _cairo_surface cairo_surface_t;

namespace kit {

// Parent for CWindowWnd::Create that makes a message-only window: it gets
// messages and timers but never a native window on the screen.
inline HWND const HWND_MESSAGE = reinterpret_cast<HWND>(static_cast<std::intptr_t>(-3));
bool IsMessageOnlyWindow(HWND hWnd);
// insertAfter values of SetWindowPos that put a window above or back among the others.
inline HWND const HWND_TOPMOST = reinterpret_cast<HWND>(static_cast<std::intptr_t>(-1));
inline HWND const HWND_NOTOPMOST = reinterpret_cast<HWND>(static_cast<std::intptr_t>(-2));

bool IsWindow(HWND hWnd);
bool DestroyWindow(HWND hWnd);
bool ShowWindow(HWND hWnd, int cmd);
bool IsWindowVisible(HWND hWnd);
bool IsIconic(HWND hWnd);
bool IsZoomed(HWND hWnd);
bool EnableWindow(HWND hWnd, bool enable);
bool IsWindowEnabled(HWND hWnd);
bool MoveWindow(HWND hWnd, int x, int y, int cx, int cy, bool repaint = true);
// insertAfter HWND_TOPMOST / HWND_NOTOPMOST sets or clears keep-above unless SWP_NOZORDER.
bool SetWindowPos(HWND hWnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags);
bool GetWindowRect(HWND hWnd, RECT* rc);  // screen coordinates
bool GetClientRect(HWND hWnd, RECT* rc);  // (0, 0, width, height)
bool ClientToScreen(HWND hWnd, POINT* pt);
bool ScreenToClient(HWND hWnd, POINT* pt);
bool SetWindowText(HWND hWnd, LPCTSTR text);
// What the desktop shows while the pointer rests on the window (empty = nothing);
// the paint manager sets it to the hovered control's tooltip.
bool SetWindowToolTip(HWND hWnd, const std::wstring& text);
HWND GetWindowOwner(HWND hWnd);
DWORD GetWindowStyle(HWND hWnd);
DWORD GetWindowExStyle(HWND hWnd);
bool SetWindowExStyle(HWND hWnd, DWORD exStyle);
bool SetForegroundWindow(HWND hWnd);
// Raises and focuses the window as the answer to a request made at eventTime
// (X server time; 0 = now), so the desktop does not keep it behind others.
bool ActivateWindow(HWND hWnd, DWORD eventTime = 0);
// The window's icon: a compiled resource of type "PNG" (or "ICO") by number.
// The GTK host prefers the icon theme's icon named by SetWindowIconName.
bool SetWindowIcon(HWND hWnd, UINT resourceId);
UINT GetWindowIcon(HWND hWnd);
void SetWindowIconName(const std::string& themeName);
std::string GetWindowIconName();
// The sizes the user may give the window (0 = no limit); min = max fixes it,
// so the window manager neither resizes nor maximises it.
bool SetWindowSizeLimits(HWND hWnd, SIZE minSize, SIZE maxSize);
bool GetWindowSizeLimits(HWND hWnd, SIZE* minSize, SIZE* maxSize);
bool SetFocus(HWND hWnd);
void SetCapture(HWND hWnd);
void ReleaseCapture();

// Messages. PostMessage queues in order (per thread) for the UI thread and
// fails for a window that no longer exists. SendMessage from another thread
// waits until the UI thread has handled the message.
bool PostMessage(HWND hWnd, UINT msg, WPARAM wParam = 0, LPARAM lParam = 0);
// Once the message loop has ended a cross-thread SendMessage no longer waits: it returns 0.
LRESULT SendMessage(HWND hWnd, UINT msg, WPARAM wParam = 0, LPARAM lParam = 0);
// The same with a limit: false (and *result untouched) when the UI thread did
// not take the message within timeoutMs or the loop has ended.
bool SendMessageTimeout(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam, int timeoutMs, LRESULT* result);
// Runs task on the UI thread and waits for it (for code that has no window yet,
// such as a worker that shows a tip). On the UI thread it runs at once. False
// when the task did not run: the loop has ended, or timeoutMs (-1 = no limit)
// passed first (the task is then dropped, never run late).
bool RunOnUiThread(const std::function<void()>& task, int timeoutMs = -1);
LRESULT DefWindowProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam);
void PostQuitMessage(int exitCode);
// Runs the message loop until WM_QUIT; returns its exit code.
int RunMessageLoop();
// Runs the loop until done() is true (modal runs) or WM_QUIT arrives; false on WM_QUIT.
bool RunLoopUntil(const std::function<bool()>& done);

// Window timers: WM_TIMER with wParam = id, every `elapse` ms.
bool SetTimer(HWND hWnd, UINT_PTR id, UINT elapse);
bool KillTimer(HWND hWnd, UINT_PTR id);

void InvalidateRect(HWND hWnd, const RECT* rc);
// Painting happens on WM_PAINT; during it this is the context to draw into.
HDC GetPaintContext(HWND hWnd);

// Shape and translucency.
// A window region as one polygon in window coordinates; empty = the whole window.
bool SetWindowRgn(HWND hWnd, const std::vector<POINT>& polygon);
std::vector<POINT> GetWindowRgn(HWND hWnd);
bool PtInWindowRgn(HWND hWnd, POINT pt);  // window coordinates; true everywhere without a region
// Rounded rectangle as a polygon (for rounded window corners).
std::vector<POINT> MakeRoundRectPolygon(int width, int height, int roundX, int roundY);
bool SetLayeredWindowAlpha(HWND hWnd, BYTE alpha);  // whole-window opacity
BYTE GetLayeredWindowAlpha(HWND hWnd);
bool SetWindowTopmost(HWND hWnd, bool topmost);
// Per-pixel alpha: the window shows this premultiplied picture at (x, y) screen,
// sized to the picture, instead of its controls (drop shadows).
bool UpdateLayeredWindow(HWND hWnd, cairo_surface_t* image, int x, int y);

// The desktop. The work area and the screen are the primary monitor's (a
// window placed by them lands on the primary monitor).
bool GetCursorPos(POINT* pt);
RECT GetWorkArea();
SIZE GetScreenSize();
// The work area of the monitor under the point (or nearest to it): where a
// window the user moved there is kept.
RECT GetWorkAreaAt(POINT pt);
// Device pixels per layout pixel of the window (2 at GDK_SCALE=2): pictures
// for it are best fetched and decoded at that many times their layout size.
int GetWindowScaleFactor(HWND hWnd);
// Whether a compositing manager runs: soft shadows are left out without one.
bool IsDesktopComposited();
// wParam and lParam of WM_DISPLAYCHANGE as the hosts send it: bits per pixel
// and MAKELPARAM(width, height) of the primary monitor.
WPARAM DisplayChangeWParam();
LPARAM DisplayChangeLParam();
// Tells every window that the screens changed (the hosts call it).
void BroadcastDisplayChange();
// Keyboard modifiers (MK_SHIFT, MK_CONTROL, MK_ALT) as the host last saw them.
WORD GetModifierState();
// Clipboard text.
void SetClipboardText(const std::wstring& text);
std::wstring GetClipboardText();

// Whether the caller is the thread that runs the windows.
bool IsUiThread();

}  // namespace kit
