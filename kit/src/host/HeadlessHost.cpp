/*
 * A window backend with no display, for driving windows in tests. Time is a simulated clock in
 * milliseconds that moves only through AdvanceClock, FireNextTimer or RunLoop, and each due timer
 * is delivered as WM_TIMER. The input methods send mouse and keyboard messages straight to a
 * window, then dispatch whatever was posted, so each call returns with its effects already
 * handled. Render paints a window into a cairo image, and GetWorkAreaAt answers from configured
 * work areas.
 */
#include "kit/host/HeadlessHost.h"

#include <cairo.h>

#include <algorithm>
#include <chrono>

#include "kit/native/Window.h"
#include "kit/native/WindowRecord.h"
#include "kit/native/WindowWnd.h"

namespace kit {
namespace {

// The host most recently made by MakeHeadlessBackend or Install; TrackedWebView touches the host's
// list only while it is set.
HeadlessHost* g_current = nullptr;

// A web view that tells the host when it goes away.
class TrackedWebView : public HeadlessWebView {
 public:
  TrackedWebView(IWebViewEvents* events, std::vector<HeadlessWebView*>* list) : HeadlessWebView(events), m_list(list) {
    m_list->push_back(this);
  }
  ~TrackedWebView() override {
    // Removes every entry for this view, so a later scan of the list never meets a destroyed view.
    if (g_current) m_list->erase(std::remove(m_list->begin(), m_list->end(), this), m_list->end());
  }

 private:
  std::vector<HeadlessWebView*>* m_list;
};

}  // namespace

std::unique_ptr<IWindowBackend> MakeHeadlessBackend() {
  auto host = std::make_unique<HeadlessHost>();
  g_current = host.get();
  return host;
}

HeadlessHost& HeadlessHost::Install() {
  auto host = std::make_unique<HeadlessHost>();
  HeadlessHost& ref = *host;
  InstallBackend(std::move(host));
  g_current = &ref;
  return ref;
}

HeadlessHost* HeadlessHost::Current() { return g_current; }

void HeadlessHost::DestroyNative(HWND hWnd) {
  for (auto it = m_timers.begin(); it != m_timers.end();) {
    if (it->first.first == hWnd) it = m_timers.erase(it);
    else ++it;
  }
  if (m_capture == hWnd) m_capture = nullptr;
  if (m_focus == hWnd) m_focus = nullptr;
  m_toolTips.erase(hWnd);
}

void HeadlessHost::SetTimer(HWND hWnd, UINT_PTR id, UINT elapse) {
  // The key is the (window, id) pair, so setting it again replaces the timer and restarts it from
  // the current clock: at m_now 1000 with elapse 250 it falls due at 1250.
  m_timers[{hWnd, id}] = Timer{m_now + elapse, elapse};
}

void HeadlessHost::KillTimer(HWND hWnd, UINT_PTR id) { m_timers.erase({hWnd, id}); }

bool HeadlessHost::FireNextTimer(DWORD limit) {
  auto next = m_timers.end();
  for (auto it = m_timers.begin(); it != m_timers.end(); ++it) {
    // The strict comparison keeps the first timer in map order when two fall due together.
    if (it->second.due <= limit && (next == m_timers.end() || it->second.due < next->second.due)) next = it;
  }
  if (next == m_timers.end()) return false;
  const auto key = next->first;
  // The clock never goes backwards, even for an overdue timer.
  m_now = std::max(m_now, next->second.due);
  // The timer is rescheduled before sending, so a KillTimer or SetTimer from the handler takes
  // precedence; with due 1250 and elapse 250 the next due time is 1500.
  next->second.due = m_now + next->second.elapse;
  SendMessage(key.first, WM_TIMER, key.second, 0);
  return true;
}

void HeadlessHost::AdvanceClock(DWORD ms) {
  // A repeating timer may fire several times here: from m_now 1000, ms 600 and a timer due at 1250
  // every 250, it fires at 1250 and 1500, then the clock stops at 1600 with 1750 due next. The
  // loop also stops once a quit is requested.
  const DWORD target = m_now + ms;
  DispatchPosted();
  while (!QuitRequested() && FireNextTimer(target)) DispatchPosted();
  m_now = target;
  DispatchPosted();
}

void HeadlessHost::Wake() {
  std::lock_guard<std::mutex> lock(m_wakeLock);
  m_woken = true;
  m_wake.notify_all();
}

void HeadlessHost::RunLoop(const std::function<bool()>& done) {
  while (!done()) {
    if (DispatchPosted() > 0) continue;
    if (done()) break;
    {
      // Give other threads a moment to post before the clock moves on.
      std::unique_lock<std::mutex> lock(m_wakeLock);
      // The wait is 1 ms with timers pending and 50 ms without, and it ends early when Wake is
      // called.
      m_wake.wait_for(lock, std::chrono::milliseconds(m_timers.empty() ? 50 : 1), [this] { return m_woken; });
      m_woken = false;
    }
    if (!m_timers.empty() && DispatchPosted() == 0 && !done()) {
      // The earliest timer fires even when it is not yet due, with the clock jumping to it, so a
      // run never waits in real time for a timer.
      DWORD nextDue = UINT32_MAX;
      for (const auto& [key, timer] : m_timers) nextDue = std::min(nextDue, timer.due);
      FireNextTimer(std::max(nextDue, m_now));
    }
  }
}

std::unique_ptr<IWebView> HeadlessHost::CreateWebView(HWND, IWebViewEvents* events) {
  return std::make_unique<TrackedWebView>(events, &m_webViews);
}

void HeadlessHost::Deliver(HWND hWnd, UINT msg, WPARAM wParam, int x, int y) {
  if (!IsWindow(hWnd) || !IsWindowEnabled(hWnd)) return;
  // The cursor is kept as the window rectangle's origin plus the given point.
  m_cursor = POINT{hWnd->rect.left + x, hWnd->rect.top + y};
  SendMessage(hWnd, msg, wParam, MAKELPARAM(x, y));
  DispatchPosted();
}

void HeadlessHost::MouseMove(HWND hWnd, int x, int y) { Deliver(hWnd, WM_MOUSEMOVE, 0, x, y); }
void HeadlessHost::MouseDown(HWND hWnd, int x, int y) {
  // The move comes first so hover state matches the press, as with a real mouse.
  Deliver(hWnd, WM_MOUSEMOVE, 0, x, y);
  Deliver(hWnd, WM_LBUTTONDOWN, MK_LBUTTON, x, y);
}
void HeadlessHost::MouseUp(HWND hWnd, int x, int y) { Deliver(hWnd, WM_LBUTTONUP, 0, x, y); }
void HeadlessHost::Click(HWND hWnd, int x, int y) {
  MouseDown(hWnd, x, y);
  MouseUp(hWnd, x, y);
}
void HeadlessHost::DoubleClick(HWND hWnd, int x, int y) {
  // As on the desktop: a double click on the caption strip is a system command.
  if (IsWindow(hWnd) && IsWindowEnabled(hWnd) &&
      SendMessage(hWnd, WM_NCHITTEST, 0, MAKELPARAM(hWnd->rect.left + x, hWnd->rect.top + y)) == HTCAPTION) {
    m_cursor = POINT{hWnd->rect.left + x, hWnd->rect.top + y};
    SendMessage(hWnd, WM_SYSCOMMAND, SC_MAXIMIZE_BY_CAPTION, 0);
    DispatchPosted();
    return;
  }
  // The order down, up, double click, up follows what a desktop sends for a double click.
  Click(hWnd, x, y);
  Deliver(hWnd, WM_LBUTTONDBLCLK, MK_LBUTTON, x, y);
  MouseUp(hWnd, x, y);
}
void HeadlessHost::RightClick(HWND hWnd, int x, int y) {
  Deliver(hWnd, WM_MOUSEMOVE, 0, x, y);
  Deliver(hWnd, WM_RBUTTONDOWN, MK_RBUTTON, x, y);
  Deliver(hWnd, WM_RBUTTONUP, 0, x, y);
  Deliver(hWnd, WM_CONTEXTMENU, 0, x, y);
}
void HeadlessHost::Wheel(HWND hWnd, int x, int y, int delta) {
  Deliver(hWnd, WM_MOUSEWHEEL, MAKEWPARAM(0, delta), x, y);
}
void HeadlessHost::MouseLeave(HWND hWnd) {
  if (!IsWindow(hWnd)) return;
  SendMessage(hWnd, WM_MOUSELEAVE, 0, 0);
  DispatchPosted();
}

void HeadlessHost::KeyDown(HWND hWnd, UINT vk, WORD modifiers) {
  if (!IsWindow(hWnd) || !IsWindowEnabled(hWnd)) return;
  SetModifierState(modifiers);
  SendMessage(hWnd, WM_KEYDOWN, vk, 0);
  DispatchPosted();
  // The key-up is skipped when the key-down destroyed the window, and the modifiers last only for
  // this one key.
  if (IsWindow(hWnd)) SendMessage(hWnd, WM_KEYUP, vk, 0);
  SetModifierState(0);
  DispatchPosted();
}

void HeadlessHost::TypeText(HWND hWnd, const std::wstring& text) {
  for (wchar_t ch : text) {
    // Typing stops partway if a character closes or disables the window.
    if (!IsWindow(hWnd) || !IsWindowEnabled(hWnd)) return;
    SendMessage(hWnd, WM_CHAR, static_cast<WPARAM>(ch), 0);
    DispatchPosted();
  }
}

bool HeadlessHost::ControlRect(HWND hWnd, LPCTSTR name, RECT* rc) {
  return IsWindow(hWnd) && hWnd->window && hWnd->window->LocatePart(name, rc);
}

bool HeadlessHost::ClickControl(HWND hWnd, LPCTSTR name) {
  RECT rc;
  if (!ControlRect(hWnd, name, &rc)) return false;
  // The click lands at the part's centre: a rectangle 10,20,110,60 gets a click at 60,40.
  Click(hWnd, (rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2);
  return true;
}

cairo_surface_t* HeadlessHost::Render(HWND hWnd) {
  RECT client{};
  if (!GetClientRect(hWnd, &client) || client.right <= 0 || client.bottom <= 0) return nullptr;
  // The caller owns the returned surface and frees it with cairo_surface_destroy.
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, client.right, client.bottom);
  cairo_t* cr = cairo_create(surface);
  if (hWnd->layeredImage) {
    cairo_set_source_surface(cr, hWnd->layeredImage, 0, 0);
    cairo_paint(cr);
  } else {
    if (!hWnd->region.empty()) {
      // Outside the window region nothing is drawn (it stays transparent).
      cairo_move_to(cr, hWnd->region[0].x, hWnd->region[0].y);
      for (const POINT& p : hWnd->region) cairo_line_to(cr, p.x, p.y);
      cairo_close_path(cr);
      cairo_clip(cr);
    }
    hWnd->paintContext = cr;
    SendMessage(hWnd, WM_PAINT, 0, 0);
    // The paint handler may have destroyed the window, so the context is cleared only while it
    // still exists.
    if (IsWindow(hWnd)) hWnd->paintContext = nullptr;
  }
  cairo_destroy(cr);
  cairo_surface_flush(surface);
  return surface;
}

bool HeadlessHost::RenderToPng(HWND hWnd, const std::string& path) {
  cairo_surface_t* surface = Render(hWnd);
  if (!surface) return false;
  const bool ok = cairo_surface_write_to_png(surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(surface);
  return ok;
}

RECT HeadlessHost::GetWorkAreaAt(POINT pt) {
  // The area holding the point, else the nearest one (as the desktop answers).
  RECT best = m_workArea;
  long bestDistance = -1;
  std::vector<RECT> areas{m_workArea};
  areas.insert(areas.end(), m_otherWorkAreas.begin(), m_otherWorkAreas.end());
  for (const RECT& r : areas) {
    // The distance is zero inside an area; right and bottom are exclusive, so with right at 1920 a
    // point at x 1925 gives dx 6.
    const long dx = pt.x < r.left ? r.left - pt.x : (pt.x >= r.right ? pt.x - r.right + 1 : 0);
    const long dy = pt.y < r.top ? r.top - pt.y : (pt.y >= r.bottom ? pt.y - r.bottom + 1 : 0);
    const long distance = dx * dx + dy * dy;
    // On a tie the earlier area wins, so the primary work area is preferred.
    if (bestDistance < 0 || distance < bestDistance) {
      best = r;
      bestDistance = distance;
    }
  }
  return best;
}

}  // namespace kit
