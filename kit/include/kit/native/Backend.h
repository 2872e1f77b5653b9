// The display side of the kit, one implementation per host: the headless host
// (windows in memory, virtual clock) and the GTK host (real X11 toplevels).
// The window functions call these; hosts call back with kit::SendMessage and
// DispatchPosted, and see windows only through their records and messages.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kit/core/UIDefine.h"

namespace kit {

// Callbacks of an embedded web view (the web-browser control implements them).
class IWebViewEvents {
 public:
  virtual ~IWebViewEvents() = default;
  virtual void OnLoadComplete(const std::wstring& url) = 0;
  virtual void OnLoadFailed(const std::wstring& url, int code) = 0;
  // Return true to cancel the page's own new window.
  virtual bool OnNewWindow(const std::wstring& url) = 0;
  // Outside content (ads): the host runs it sandboxed in a throw-away session,
  // refuses every address but http, https and about:blank, turns link clicks
  // into OnNewWindow and reports HTTP errors and a crashed page as failures.
  virtual bool IsUntrustedContent() const { return false; }
};

class IWebView {
 public:
  virtual ~IWebView() = default;
  virtual void Navigate(const std::wstring& url) = 0;
  virtual void LoadHtml(const std::wstring& html, const std::wstring& baseUrl) = 0;
  virtual void SetRect(const RECT& rc) = 0;  // window coordinates
  virtual void SetVisible(bool visible) = 0;
  virtual std::wstring CurrentUrl() const = 0;
};

class IWindowBackend {
 public:
  virtual ~IWindowBackend() = default;
  virtual const char* Name() const = 0;
  // The record in hWnd (rect, styles, title, owner) is filled before this.
  virtual bool CreateNative(HWND hWnd) = 0;
  virtual void DestroyNative(HWND hWnd) = 0;
  virtual void Show(HWND hWnd, int cmd) = 0;
  virtual void SetRect(HWND hWnd, const RECT& screen) = 0;
  virtual void Invalidate(HWND hWnd, const RECT* rc) = 0;
  virtual void SetTitle(HWND hWnd, const std::wstring& title) = 0;
  // Styles, alpha, region or keep-above changed in the record.
  virtual void ApplyLook(HWND hWnd) = 0;
  virtual void Focus(HWND hWnd) = 0;
  virtual void SetTimer(HWND hWnd, UINT_PTR id, UINT elapse) = 0;
  virtual void KillTimer(HWND hWnd, UINT_PTR id) = 0;
  virtual void SetCapture(HWND hWnd) = 0;
  virtual void ReleaseCapture() = 0;
  // Something was posted (any thread): the UI thread should call DispatchPosted soon.
  virtual void Wake() = 0;
  // Dispatches events until done() is true.
  virtual void RunLoop(const std::function<bool()>& done) = 0;
  virtual bool GetCursorPos(POINT* pt) = 0;
  virtual RECT GetWorkArea() = 0;
  // Device pixels per layout pixel of the window's monitor (2 on a HiDPI screen).
  virtual int GetScaleFactor(HWND hWnd) {
    (void)hWnd;
    return 1;
  }
  // Whether a compositing manager runs (owns _NET_WM_CM_S0): only then do
  // translucent pixels show what lies below instead of black.
  virtual bool IsComposited() { return true; }
  // The work area of the monitor under the point, else of the one nearest to it.
  virtual RECT GetWorkAreaAt(POINT pt) {
    (void)pt;
    return GetWorkArea();
  }
  virtual SIZE GetScreenSize() = 0;
  virtual void SetClipboardText(const std::wstring& text) = 0;
  virtual std::wstring GetClipboardText() = 0;
  virtual std::unique_ptr<IWebView> CreateWebView(HWND hWnd, IWebViewEvents* events) = 0;
  // The text the desktop shows while the pointer rests on the window (empty = none).
  virtual void SetToolTip(HWND hWnd, const std::wstring& text) {
    (void)hWnd;
    (void)text;
  }
};

// The backend of this process. Without one installed, the first window
// installs the one MakeDefaultBackend makes.
IWindowBackend& Backend();
void InstallBackend(std::unique_ptr<IWindowBackend> backend);
bool HasBackend();
// The backend factory (the hosts provide it): the headless host when
// LUMORA_KIT_HEADLESS is 1 (tests) or the program does not link the GTK host,
// else the GTK host; when no display can be opened the program prints one
// line saying so and ends with 1.
std::unique_ptr<IWindowBackend> MakeDefaultBackend();
// Set by the GTK host library so that the factory above can find it.
void SetDefaultBackendFactory(std::unique_ptr<IWindowBackend> (*factory)());

// Delivers every posted message waiting (UI thread). Returns how many.
int DispatchPosted();
// Hosts report the keyboard modifiers (MK_SHIFT, MK_CONTROL, MK_ALT) with each input event.
void SetModifierState(WORD state);
// Makes the record and native window for CWindowWnd::Create (null on failure).
HWND CreateWindowRecord(class CWindowWnd* window, HWND owner, LPCTSTR title, DWORD style, DWORD exStyle,
                        const RECT& rc);

// Every window alive (hosts tell them about display changes).
std::vector<HWND> AllWindows();

// Whether a WM_QUIT was dispatched and not yet consumed by a loop.
bool QuitRequested();

}  // namespace kit
