// The headless host: windows live in memory with a size, timers run on a
// virtual clock, and a test drives input by coordinates or control names and
// renders a window to a PNG. Install one per test (it replaces the previous).
#pragma once
#include <map>
#include <memory>
#include <mutex>
#include <condition_variable>
#include <string>
#include <vector>

#include "kit/core/DuiString.h"
#include "kit/native/Backend.h"

typedef struct _cairo_surface cairo_surface_t;

namespace kit {

// A web view that only records; the test answers for the page.
class HeadlessWebView : public IWebView {
 public:
  explicit HeadlessWebView(IWebViewEvents* events) : m_events(events) {}
  void Navigate(const std::wstring& url) override {
    m_url = url;
    navigations.push_back(url);
  }
  void LoadHtml(const std::wstring& html, const std::wstring& baseUrl) override {
    m_url = baseUrl;
    this->html = html;
  }
  void SetRect(const RECT& rc) override { rect = rc; }
  void SetVisible(bool v) override { visible = v; }
  std::wstring CurrentUrl() const override { return m_url; }
  // What the page does.
  void FinishLoad() { m_events->OnLoadComplete(m_url); }
  void FailLoad(int code) { m_events->OnLoadFailed(m_url, code); }
  bool RequestNewWindow(const std::wstring& url) { return m_events->OnNewWindow(url); }
  bool Untrusted() const { return m_events->IsUntrustedContent(); }

  std::vector<std::wstring> navigations;
  std::wstring html;
  RECT rect{0, 0, 0, 0};
  bool visible = true;

 private:
  IWebViewEvents* m_events;
  std::wstring m_url;
};

class HeadlessHost : public IWindowBackend {
 public:
  // Installs a fresh headless host for this process and returns it.
  static HeadlessHost& Install();
  // The installed headless host, or null when another host runs.
  static HeadlessHost* Current();

  // Virtual clock in ms. Advancing fires due timers in time order; posted
  // messages are delivered before each timer and at the end.
  DWORD Now() const { return m_now; }
  void AdvanceClock(DWORD ms);
  size_t TimerCount() const { return m_timers.size(); }

  // Further monitors' work areas beside the primary one (tests of several monitors).
  void SetOtherWorkAreas(std::vector<RECT> areas) { m_otherWorkAreas = std::move(areas); }
  void SetScreen(SIZE screen, RECT workArea) {
    m_screen = screen;
    m_workArea = workArea;
  }

  // Input in client coordinates of the window (ignored while it is disabled, as under a modal box).
  void MouseMove(HWND hWnd, int x, int y);
  void MouseDown(HWND hWnd, int x, int y);
  void MouseUp(HWND hWnd, int x, int y);
  void Click(HWND hWnd, int x, int y);
  void DoubleClick(HWND hWnd, int x, int y);
  void RightClick(HWND hWnd, int x, int y);
  void Wheel(HWND hWnd, int x, int y, int delta);
  void MouseLeave(HWND hWnd);
  void KeyDown(HWND hWnd, UINT vk, WORD modifiers = 0);
  void TypeText(HWND hWnd, const std::wstring& text);
  // Clicks the middle of the named control; false when there is no such visible control.
  bool ClickControl(HWND hWnd, LPCTSTR name);
  // Where the named control is, in client coordinates.
  bool ControlRect(HWND hWnd, LPCTSTR name, RECT* rc);

  // Paints the window as it is now (owned surface, caller destroys).
  cairo_surface_t* Render(HWND hWnd);
  bool RenderToPng(HWND hWnd, const std::string& path);

  std::vector<HeadlessWebView*> WebViews() const { return m_webViews; }
  // The tooltip the desktop would show over the window now (empty = none).
  std::wstring ToolTip(HWND hWnd) const {
    auto it = m_toolTips.find(hWnd);
    return it == m_toolTips.end() ? std::wstring() : it->second;
  }

  // IWindowBackend
  const char* Name() const override { return "headless"; }
  bool CreateNative(HWND) override { return true; }
  void DestroyNative(HWND hWnd) override;
  void Show(HWND, int) override {}
  void SetRect(HWND, const RECT&) override {}
  void Invalidate(HWND, const RECT*) override {}
  void SetTitle(HWND, const std::wstring&) override {}
  void ApplyLook(HWND) override {}
  void Focus(HWND hWnd) override { m_focus = hWnd; }
  void SetTimer(HWND hWnd, UINT_PTR id, UINT elapse) override;
  void KillTimer(HWND hWnd, UINT_PTR id) override;
  void SetCapture(HWND hWnd) override { m_capture = hWnd; }
  void ReleaseCapture() override { m_capture = nullptr; }
  void Wake() override;
  void RunLoop(const std::function<bool()>& done) override;
  bool GetCursorPos(POINT* pt) override {
    *pt = m_cursor;
    return true;
  }
  RECT GetWorkArea() override { return m_workArea; }
  RECT GetWorkAreaAt(POINT pt) override;
  SIZE GetScreenSize() override { return m_screen; }
  void SetClipboardText(const std::wstring& text) override { m_clipboard = text; }
  std::wstring GetClipboardText() override { return m_clipboard; }
  std::unique_ptr<IWebView> CreateWebView(HWND hWnd, IWebViewEvents* events) override;
  void SetToolTip(HWND hWnd, const std::wstring& text) override { m_toolTips[hWnd] = text; }

 private:
  struct Timer {
    DWORD due;
    UINT elapse;
  };
  bool FireNextTimer(DWORD limit);
  void Deliver(HWND hWnd, UINT msg, WPARAM wParam, int x, int y);

  DWORD m_now = 0;
  std::map<std::pair<HWND, UINT_PTR>, Timer> m_timers;
  SIZE m_screen{1920, 1080};
  RECT m_workArea{0, 0, 1920, 1040};
  std::vector<RECT> m_otherWorkAreas;
  POINT m_cursor{0, 0};
  HWND m_capture = nullptr;
  HWND m_focus = nullptr;
  std::wstring m_clipboard;
  std::vector<HeadlessWebView*> m_webViews;  // owned by their controls
  std::map<HWND, std::wstring> m_toolTips;
  std::mutex m_wakeLock;
  std::condition_variable m_wake;
  bool m_woken = false;
};

std::unique_ptr<IWindowBackend> MakeHeadlessBackend();

}  // namespace kit
