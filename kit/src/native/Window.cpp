/*
 * Implements a desktop-style window API on top of a replaceable backend. Each window is an HWND__
 * record allocated here and listed in g_live with a serial, so other threads can check a handle
 * and a reused address can be told apart from the original. Most calls check IsWindow, update the
 * record, pass the change to Backend() and send the matching message (WM_MOVE, WM_SIZE,
 * WM_SHOWWINDOW, WM_DESTROY) through SendMessage. Message-only windows keep their state but stay
 * off the screen. The backend is installed or created on first use, and the thread that does so
 * becomes the UI thread.
 */
#include "kit/native/Window.h"

#include <cairo.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "kit/core/Log.h"
#include "kit/native/Backend.h"
#include "kit/native/WindowRecord.h"
#include "kit/native/WindowWnd.h"
#include "MessageQueue.h"

namespace kit {
namespace {

// Windows alive, for the checks that other threads make before posting.
std::mutex g_liveLock;
// Maps each live record to its serial. A record is listed before its native window exists and is
// removed during destruction, before it is freed.
std::unordered_map<HWND, std::uint64_t> g_live;
// Starts at 1, so the serial 0 used for queued tasks never matches a window.
std::atomic<std::uint64_t> g_nextSerial{1};

std::mutex g_backendLock;
std::unique_ptr<IWindowBackend> g_backend;
// The default id means no UI thread yet, and IsUiThread then accepts every thread.
std::atomic<std::thread::id> g_uiThread{};

std::atomic<WORD> g_modifiers{0};

// The layout fixes the size (min = max).
bool IsFixedSize(HWND hWnd) {
  // Both axes must have equal, positive limits, e.g. min and max both 400x300. A zero in any of
  // them never counts as fixed.
  return hWnd->minSize.cx > 0 && hWnd->minSize.cx == hWnd->maxSize.cx && hWnd->minSize.cy > 0 &&
         hWnd->minSize.cy == hWnd->maxSize.cy;
}

}  // namespace

// Only tells whether the record is listed. A window in the middle of DestroyWindow is still Alive,
// unlike IsWindow.
bool Alive(HWND hWnd) {
  if (!hWnd) return false;
  std::lock_guard<std::mutex> lock(g_liveLock);
  return g_live.count(hWnd) != 0;
}

// The serial is read under the same lock as the lookup, so the caller can compare it with a serial
// it took earlier.
bool LiveSerial(HWND hWnd, std::uint64_t* serial) {
  std::lock_guard<std::mutex> lock(g_liveLock);
  auto it = g_live.find(hWnd);
  if (it == g_live.end()) return false;
  *serial = it->second;
  return true;
}

WORD GetModifierState() { return g_modifiers.load(); }
void SetModifierState(WORD state) { g_modifiers = state; }

// ---- backend selection ----

void InstallBackend(std::unique_ptr<IWindowBackend> backend) {
  std::lock_guard<std::mutex> lock(g_backendLock);
  g_backend = std::move(backend);
  // The installing thread becomes the UI thread, and the loop-ended flag is reset so cross-thread
  // requests are accepted again.
  g_uiThread = std::this_thread::get_id();
  ResetLoopEnded();
}

bool HasBackend() {
  std::lock_guard<std::mutex> lock(g_backendLock);
  return g_backend != nullptr;
}

IWindowBackend& Backend() {
  std::lock_guard<std::mutex> lock(g_backendLock);
  if (!g_backend) {
    // Without an installed backend, the first caller creates the default one and its thread
    // becomes the UI thread.
    g_backend = MakeDefaultBackend();
    g_uiThread = std::this_thread::get_id();
  }
  return *g_backend;
}

bool IsUiThread() {
  const std::thread::id ui = g_uiThread.load();
  return ui == std::thread::id() || ui == std::this_thread::get_id();
}

// ---- creation and destruction (used by CWindowWnd) ----

HWND CreateWindowRecord(CWindowWnd* window, HWND owner, LPCTSTR title, DWORD style, DWORD exStyle, const RECT& rc) {
  auto* record = new HWND__;
  record->window = window;
  record->serial = g_nextSerial++;
  // HWND_MESSAGE as owner makes a message-only window; any owner that is not a live record is
  // stored as null.
  record->messageOnly = owner == HWND_MESSAGE;
  record->owner = Alive(owner) ? owner : nullptr;
  record->style = style;
  record->exStyle = exStyle;
  record->rect = rc;
  record->title = title ? title : L"";
  if (window && window->GetWindowClassName()) record->className = window->GetWindowClassName();
  record->topmost = (exStyle & WS_EX_TOPMOST) != 0;
  {
    std::lock_guard<std::mutex> lock(g_liveLock);
    // Listed before CreateNative, so the backend and any messages it triggers see a live handle.
    // On failure the record is unlisted and freed, and null is returned.
    g_live[record] = record->serial;
  }
  if (!Backend().CreateNative(record)) {
    KitLog("the host could not create a window");
    std::lock_guard<std::mutex> lock(g_liveLock);
    g_live.erase(record);
    delete record;
    return nullptr;
  }
  return record;
}

bool DestroyWindow(HWND hWnd) {
  // A window already being destroyed is refused, which stops recursion through owned windows or
  // through WM_DESTROY handlers.
  if (!Alive(hWnd) || hWnd->destroying) return false;
  hWnd->destroying = true;
  // Owned windows go first, as on the desktop.
  std::vector<HWND> owned;
  {
    // Collected under the lock but destroyed after it is released, because DestroyWindow takes the
    // lock itself.
    std::lock_guard<std::mutex> lock(g_liveLock);
    for (const auto& [h, serial] : g_live)
      if (h->owner == hWnd) owned.push_back(h);
  }
  for (HWND h : owned) DestroyWindow(h);
  // WM_DESTROY is sent while the native window still exists and WM_NCDESTROY after it is gone.
  // Both still arrive because the record stays listed until the erase below.
  SendMessage(hWnd, WM_DESTROY, 0, 0);
  Backend().DestroyNative(hWnd);
  SendMessage(hWnd, WM_NCDESTROY, 0, 0);
  {
    std::lock_guard<std::mutex> lock(g_liveLock);
    g_live.erase(hWnd);
  }
  // The focus goes back to a shown owner; a hidden one (the tray, a hidden pendant) stays hidden.
  if (hWnd->owner && Alive(hWnd->owner) && hWnd->visible && hWnd->owner->visible) Backend().Focus(hWnd->owner);
  CWindowWnd* window = hWnd->window;
  // Taken and cleared before the hook, so the record no longer points at an object the hook may
  // delete.
  hWnd->window = nullptr;
  if (hWnd->layeredImage) cairo_surface_destroy(hWnd->layeredImage);
  hWnd->layeredImage = nullptr;
  // The hook gets the record while it still exists (no longer a window); it may delete the object.
  if (window) window->FinalMessage(hWnd);
  delete hWnd;
  return true;
}

std::vector<HWND> AllWindows() {
  std::lock_guard<std::mutex> lock(g_liveLock);
  std::vector<HWND> out;
  for (const auto& [h, serial] : g_live) out.push_back(h);
  return out;
}

// A record being destroyed is still Alive but no longer counts as a window.
bool IsWindow(HWND hWnd) { return Alive(hWnd) && !hWnd->destroying; }
bool IsMessageOnlyWindow(HWND hWnd) { return IsWindow(hWnd) && hWnd->messageOnly; }

// ---- messages ----

LRESULT DefWindowProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM) {
  // Closing a modal window stores wParam as its result before destroying it. Every other message
  // is ignored and returns 0.
  if (msg == WM_CLOSE && Alive(hWnd)) {
    if (hWnd->modalResult) *hWnd->modalResult = static_cast<UINT>(wParam);
    DestroyWindow(hWnd);
  }
  return 0;
}

// ---- geometry and look ----

bool ShowWindow(HWND hWnd, int cmd) {
  if (!IsWindow(hWnd)) return false;
  // For example, min = max = 400x300 turns a maximize request into a plain show.
  if (cmd == SW_SHOWMAXIMIZED && IsFixedSize(hWnd)) cmd = SW_SHOW;  // a fixed size cannot grow
  const bool wasVisible = hWnd->visible;
  const bool show = cmd != SW_HIDE;
  // The minimized and maximized flags are updated even for message-only windows, which then return
  // false without being shown.
  hWnd->minimized = cmd == SW_SHOWMINIMIZED || cmd == SW_MINIMIZE;
  hWnd->maximized = cmd == SW_SHOWMAXIMIZED;
  if (hWnd->messageOnly) return false;  // never on the screen
  hWnd->visible = show;
  Backend().Show(hWnd, cmd);
  // WM_SHOWWINDOW is sent only on a real change, with 1 for shown and 0 for hidden. The return
  // value is the previous visibility.
  if (wasVisible != show) SendMessage(hWnd, WM_SHOWWINDOW, show ? 1 : 0, 0);
  return wasVisible;
}

bool IsWindowVisible(HWND hWnd) { return IsWindow(hWnd) && hWnd->visible; }
bool IsIconic(HWND hWnd) { return IsWindow(hWnd) && hWnd->minimized; }
bool IsZoomed(HWND hWnd) { return IsWindow(hWnd) && hWnd->maximized; }

bool EnableWindow(HWND hWnd, bool enable) {
  if (!IsWindow(hWnd)) return false;
  const bool was = hWnd->enabled;
  hWnd->enabled = enable;
  // Returns true when the window was disabled before the call.
  return !was;
}

bool IsWindowEnabled(HWND hWnd) { return IsWindow(hWnd) && hWnd->enabled; }

bool SetWindowPos(HWND hWnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
  if (!IsWindow(hWnd)) return false;
  RECT rc = hWnd->rect;
  const int oldW = rc.right - rc.left, oldH = rc.bottom - rc.top;
  // A move keeps the current size: left 10 with width 200 moved to x = 50 gives 50..250.
  if (!(flags & SWP_NOMOVE)) {
    rc.right = x + (rc.right - rc.left);
    rc.bottom = y + (rc.bottom - rc.top);
    rc.left = x;
    rc.top = y;
  }
  if (!(flags & SWP_NOSIZE)) {
    // Negative sizes are clamped to 0.
    rc.right = rc.left + std::max(0, cx);
    rc.bottom = rc.top + std::max(0, cy);
  }
  const bool moved = rc.left != hWnd->rect.left || rc.top != hWnd->rect.top;
  const bool sized = (rc.right - rc.left) != oldW || (rc.bottom - rc.top) != oldH;
  hWnd->rect = rc;
  // The backend is told only about an actual change, and never for a message-only window.
  if ((moved || sized) && !hWnd->messageOnly) Backend().SetRect(hWnd, rc);
  if (moved) SendMessage(hWnd, WM_MOVE, 0, MAKELPARAM(rc.left, rc.top));
  // A WM_MOVE handler can destroy the window, so IsWindow is checked again before WM_SIZE and
  // before the steps after it.
  if (sized && IsWindow(hWnd))
    SendMessage(hWnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(rc.right - rc.left, rc.bottom - rc.top));
  if (!IsWindow(hWnd)) return true;
  // Only HWND_TOPMOST and HWND_NOTOPMOST change the topmost state; any other insertAfter is
  // ignored.
  if (!(flags & SWP_NOZORDER) && (insertAfter == HWND_TOPMOST || insertAfter == HWND_NOTOPMOST))
    SetWindowTopmost(hWnd, insertAfter == HWND_TOPMOST);
  if (flags & SWP_SHOWWINDOW) ShowWindow(hWnd, (flags & SWP_NOACTIVATE) ? SW_SHOWNOACTIVATE : SW_SHOW);
  if (flags & SWP_HIDEWINDOW) ShowWindow(hWnd, SW_HIDE);
  return true;
}

bool MoveWindow(HWND hWnd, int x, int y, int cx, int cy, bool) {
  // The repaint flag is ignored. The window is always moved and sized, and its topmost state is
  // left alone.
  return SetWindowPos(hWnd, nullptr, x, y, cx, cy, SWP_NOZORDER);
}

bool GetWindowRect(HWND hWnd, RECT* rc) {
  if (!IsWindow(hWnd) || !rc) return false;
  *rc = hWnd->rect;
  return true;
}

bool GetClientRect(HWND hWnd, RECT* rc) {
  if (!IsWindow(hWnd) || !rc) return false;
  *rc = RECT{0, 0, hWnd->rect.right - hWnd->rect.left, hWnd->rect.bottom - hWnd->rect.top};
  return true;
}

bool ClientToScreen(HWND hWnd, POINT* pt) {
  if (!IsWindow(hWnd) || !pt) return false;
  // Offsets by the window's top-left: with the window at 100,50, the client point 10,10 becomes
  // 110,60.
  pt->x += hWnd->rect.left;
  pt->y += hWnd->rect.top;
  return true;
}

bool ScreenToClient(HWND hWnd, POINT* pt) {
  if (!IsWindow(hWnd) || !pt) return false;
  pt->x -= hWnd->rect.left;
  pt->y -= hWnd->rect.top;
  return true;
}

bool SetWindowText(HWND hWnd, LPCTSTR text) {
  if (!IsWindow(hWnd)) return false;
  hWnd->title = text ? text : L"";
  if (!hWnd->messageOnly) Backend().SetTitle(hWnd, hWnd->title);
  return true;
}

bool SetWindowToolTip(HWND hWnd, const std::wstring& text) {
  if (!IsWindow(hWnd) || hWnd->messageOnly) return false;
  Backend().SetToolTip(hWnd, text);
  return true;
}

HWND GetWindowOwner(HWND hWnd) { return IsWindow(hWnd) ? hWnd->owner : nullptr; }
DWORD GetWindowStyle(HWND hWnd) { return IsWindow(hWnd) ? hWnd->style : 0; }
DWORD GetWindowExStyle(HWND hWnd) { return IsWindow(hWnd) ? hWnd->exStyle : 0; }

bool SetWindowExStyle(HWND hWnd, DWORD exStyle) {
  if (!IsWindow(hWnd)) return false;
  hWnd->exStyle = exStyle;
  // The topmost flag follows the WS_EX_TOPMOST bit of the new style.
  hWnd->topmost = (exStyle & WS_EX_TOPMOST) != 0;
  Backend().ApplyLook(hWnd);
  return true;
}

bool SetForegroundWindow(HWND hWnd) {
  // Bringing a window forward never shows it (ActivateWindow does that).
  if (!IsWindow(hWnd) || hWnd->messageOnly || !hWnd->visible) return false;
  Backend().Focus(hWnd);
  return true;
}

// Same as SetForegroundWindow, so a hidden window cannot take the focus this way.
bool SetFocus(HWND hWnd) { return SetForegroundWindow(hWnd); }

bool ActivateWindow(HWND hWnd, DWORD eventTime) {
  if (!IsWindow(hWnd) || hWnd->messageOnly) return false;
  // The event time stays on the record only while the window is shown and focused, and is then
  // cleared to 0.
  hWnd->activationTime = eventTime;
  // A minimized window is restored and a hidden one is shown. Either step can destroy it, hence
  // the recheck before focusing.
  if (hWnd->minimized) ShowWindow(hWnd, SW_RESTORE);
  else if (!hWnd->visible) ShowWindow(hWnd, SW_SHOW);
  if (IsWindow(hWnd)) {
    Backend().Focus(hWnd);
    hWnd->activationTime = 0;
  }
  return true;
}

namespace {
std::mutex g_iconNameLock;
// One theme icon name for the whole process, guarded by its own lock.
std::string g_iconName;
}  // namespace

bool SetWindowIcon(HWND hWnd, UINT resourceId) {
  if (!IsWindow(hWnd)) return false;
  hWnd->icon = resourceId;
  if (!hWnd->messageOnly) Backend().ApplyLook(hWnd);
  return true;
}

UINT GetWindowIcon(HWND hWnd) { return IsWindow(hWnd) ? hWnd->icon : 0; }

void SetWindowIconName(const std::string& themeName) {
  std::lock_guard<std::mutex> lock(g_iconNameLock);
  g_iconName = themeName;
}

std::string GetWindowIconName() {
  std::lock_guard<std::mutex> lock(g_iconNameLock);
  return g_iconName;
}

bool SetWindowSizeLimits(HWND hWnd, SIZE minSize, SIZE maxSize) {
  if (!IsWindow(hWnd)) return false;
  // Negative limits are clamped to 0.
  hWnd->minSize = SIZE{std::max<LONG>(0, minSize.cx), std::max<LONG>(0, minSize.cy)};
  hWnd->maxSize = SIZE{std::max<LONG>(0, maxSize.cx), std::max<LONG>(0, maxSize.cy)};
  if (!hWnd->messageOnly) Backend().ApplyLook(hWnd);
  return true;
}

bool GetWindowSizeLimits(HWND hWnd, SIZE* minSize, SIZE* maxSize) {
  if (!IsWindow(hWnd)) return false;
  if (minSize) *minSize = hWnd->minSize;
  if (maxSize) *maxSize = hWnd->maxSize;
  return true;
}

void SetCapture(HWND hWnd) {
  if (IsWindow(hWnd)) Backend().SetCapture(hWnd);
}

void ReleaseCapture() {
  if (HasBackend()) Backend().ReleaseCapture();
}

bool SetTimer(HWND hWnd, UINT_PTR id, UINT elapse) {
  if (!IsWindow(hWnd)) return false;
  // An interval of 0 becomes 1.
  Backend().SetTimer(hWnd, id, std::max<UINT>(elapse, 1));
  return true;
}

bool KillTimer(HWND hWnd, UINT_PTR id) {
  // Uses Alive rather than IsWindow, so timers can still be killed while the window is being
  // destroyed.
  if (!Alive(hWnd)) return false;
  Backend().KillTimer(hWnd, id);
  return true;
}

void InvalidateRect(HWND hWnd, const RECT* rc) {
  if (IsWindow(hWnd) && !hWnd->messageOnly) Backend().Invalidate(hWnd, rc);
}

// Uses Alive, so the context is still returned while the window is being destroyed.
HDC GetPaintContext(HWND hWnd) { return Alive(hWnd) ? hWnd->paintContext : nullptr; }

bool SetWindowRgn(HWND hWnd, const std::vector<POINT>& polygon) {
  if (!IsWindow(hWnd)) return false;
  // Fewer than three points cannot enclose an area and clear the region, which brings back the
  // plain rectangle.
  hWnd->region = polygon.size() >= 3 ? polygon : std::vector<POINT>();
  Backend().ApplyLook(hWnd);
  return true;
}

std::vector<POINT> GetWindowRgn(HWND hWnd) { return IsWindow(hWnd) ? hWnd->region : std::vector<POINT>(); }

bool PtInWindowRgn(HWND hWnd, POINT pt) {
  if (!IsWindow(hWnd)) return false;
  const auto& poly = hWnd->region;
  if (poly.empty()) {
    // Without a region, the client rectangle is used: a 200x100 window contains 199,99 but not
    // 200,99.
    return pt.x >= 0 && pt.y >= 0 && pt.x < hWnd->rect.right - hWnd->rect.left &&
           pt.y < hWnd->rect.bottom - hWnd->rect.top;
  }
  // Even-odd rule at the pixel centre.
  const double px = pt.x + 0.5, py = pt.y + 0.5;
  bool inside = false;
  // j trails i, so each edge runs from the previous vertex to the current one and wraps from the
  // last to the first. Each edge that crosses the horizontal line through the point on its right
  // flips inside.
  for (size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
    const double xi = poly[i].x, yi = poly[i].y, xj = poly[j].x, yj = poly[j].y;
    // The division is reached only when yi and yj lie on opposite sides of py, so yj - yi is never
    // 0.
    if ((yi > py) != (yj > py) && px < (xj - xi) * (py - yi) / (yj - yi) + xi) inside = !inside;
  }
  return inside;
}

std::vector<POINT> MakeRoundRectPolygon(int width, int height, int roundX, int roundY) {
  std::vector<POINT> poly;
  // Each radius is half the given rounding, capped at half the side. For example, rounding 20x10
  // on a 100x8 window gives rx 10 and ry 4.
  const double rx = std::min(roundX / 2.0, width / 2.0), ry = std::min(roundY / 2.0, height / 2.0);
  // With no rounding, the result is the plain four-corner rectangle.
  if (rx <= 0 || ry <= 0) return {POINT{0, 0}, POINT{width, 0}, POINT{width, height}, POINT{0, height}};
  const int steps = 6;
  // Corner centres run top-right, bottom-right, bottom-left, top-left. Each arc starts 90 degrees
  // further on and takes steps + 1 = 7 points, 28 in all.
  const double cx[4] = {width - rx, width - rx, rx, rx};
  const double cy[4] = {ry, height - ry, height - ry, ry};
  for (int corner = 0; corner < 4; ++corner) {
    const double start = -M_PI / 2 + corner * M_PI / 2;
    for (int s = 0; s <= steps; ++s) {
      const double a = start + (M_PI / 2) * s / steps;
      poly.push_back(POINT{static_cast<LONG>(std::lround(cx[corner] + rx * std::cos(a))),
                           static_cast<LONG>(std::lround(cy[corner] + ry * std::sin(a)))});
    }
  }
  return poly;
}

bool SetLayeredWindowAlpha(HWND hWnd, BYTE alpha) {
  if (!IsWindow(hWnd)) return false;
  // Setting an alpha also marks the window layered.
  hWnd->exStyle |= WS_EX_LAYERED;
  hWnd->alpha = alpha;
  Backend().ApplyLook(hWnd);
  return true;
}

BYTE GetLayeredWindowAlpha(HWND hWnd) { return IsWindow(hWnd) ? hWnd->alpha : 0; }

bool SetWindowTopmost(HWND hWnd, bool topmost) {
  if (!IsWindow(hWnd)) return false;
  hWnd->topmost = topmost;
  if (topmost) hWnd->exStyle |= WS_EX_TOPMOST;
  else hWnd->exStyle &= ~WS_EX_TOPMOST;
  Backend().ApplyLook(hWnd);
  return true;
}

bool UpdateLayeredWindow(HWND hWnd, cairo_surface_t* image, int x, int y) {
  if (!IsWindow(hWnd) || !image) return false;
  if (hWnd->layeredImage) cairo_surface_destroy(hWnd->layeredImage);
  // The record holds its own reference and drops the previous one; DestroyWindow releases the last
  // one.
  hWnd->layeredImage = cairo_surface_reference(image);
  hWnd->exStyle |= WS_EX_LAYERED;
  const int w = cairo_image_surface_get_width(image), h = cairo_image_surface_get_height(image);
  // The window takes the image's size at x,y.
  SetWindowPos(hWnd, nullptr, x, y, w, h, SWP_NOZORDER | SWP_NOACTIVATE);
  Backend().ApplyLook(hWnd);
  Backend().Invalidate(hWnd, nullptr);
  return true;
}

bool GetCursorPos(POINT* pt) { return pt && Backend().GetCursorPos(pt); }
RECT GetWorkArea() { return Backend().GetWorkArea(); }
RECT GetWorkAreaAt(POINT pt) { return Backend().GetWorkAreaAt(pt); }
bool IsDesktopComposited() { return Backend().IsComposited(); }
// Never below 1, and 1 for anything that is not a window.
int GetWindowScaleFactor(HWND hWnd) { return IsWindow(hWnd) ? std::max(1, Backend().GetScaleFactor(hWnd)) : 1; }
SIZE GetScreenSize() { return Backend().GetScreenSize(); }
WPARAM DisplayChangeWParam() { return 32; }
LPARAM DisplayChangeLParam() {
  // The screen size packed into one LPARAM, with the width in the low word and the height in the
  // high word.
  const SIZE screen = GetScreenSize();
  return MAKELPARAM(screen.cx, screen.cy);
}

void BroadcastDisplayChange() {
  const WPARAM bits = DisplayChangeWParam();
  const LPARAM size = DisplayChangeLParam();
  // Iterates over a snapshot, since a handler may create or destroy windows, and each handle is
  // rechecked before sending.
  for (HWND hWnd : AllWindows())
    if (IsWindow(hWnd)) SendMessage(hWnd, WM_DISPLAYCHANGE, bits, size);
}
void SetClipboardText(const std::wstring& text) { Backend().SetClipboardText(text); }
std::wstring GetClipboardText() { return Backend().GetClipboardText(); }

}  // namespace kit
