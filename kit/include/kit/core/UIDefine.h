// Basic words of the window kit: text types, event and notification records,
// the callback interfaces a window implements, and drawing/state flags.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/wintypes.h"

typedef struct _cairo cairo_t;

#ifndef _T
#define _T(x) L##x
#endif
#ifndef LOWORD
#define LOWORD(l) ((WORD)(((std::uintptr_t)(l)) & 0xffff))
#define HIWORD(l) ((WORD)((((std::uintptr_t)(l)) >> 16) & 0xffff))
#endif
#ifndef MAKELONG
#define MAKELONG(a, b) \
  ((LONG)(((WORD)((std::uintptr_t)(a)&0xffff)) | ((DWORD)((WORD)((std::uintptr_t)(b)&0xffff))) << 16))
#define MAKELPARAM(l, h) ((LPARAM)(DWORD)MAKELONG(l, h))
#define MAKEWPARAM(l, h) ((WPARAM)(DWORD)MAKELONG(l, h))
#endif
#ifndef GET_X_LPARAM
#define GET_X_LPARAM(lp) ((int)(short)LOWORD(lp))
#define GET_Y_LPARAM(lp) ((int)(short)HIWORD(lp))
#endif

namespace kit {

using TCHAR = wchar_t;
using LPCTSTR = const wchar_t*;
using LPTSTR = wchar_t*;
using HDC = cairo_t*;  // a control paints into the cairo context of its window
using UINT_PTR = std::uintptr_t;

class CControlUI;
class CPaintManagerUI;

// Window messages the kit needs beyond the shared list.
constexpr UINT WM_SETCURSOR = 0x0020;
constexpr UINT WM_CONTEXTMENU = 0x007B;
constexpr UINT WM_NCDESTROY = 0x0082;
constexpr UINT WM_NCLBUTTONDBLCLK = 0x00A3;
constexpr UINT WM_EXITSIZEMOVE = 0x0232;
constexpr UINT WM_IME_COMPOSITION = 0x010F;

constexpr UINT SIZE_RESTORED = 0;
constexpr UINT SIZE_MINIMIZED = 1;
constexpr UINT SIZE_MAXIMIZED = 2;

// Hit-test answers (WM_NCHITTEST).
constexpr LRESULT HTNOWHERE = 0, HTCLIENT = 1, HTCAPTION = 2, HTLEFT = 10, HTRIGHT = 11, HTTOP = 12, HTTOPLEFT = 13,
                  HTTOPRIGHT = 14, HTBOTTOM = 15, HTBOTTOMLEFT = 16, HTBOTTOMRIGHT = 17;
constexpr UINT SC_MAXIMIZE_BY_CAPTION = 0xF032;

// SetWindowPos flags.
constexpr UINT SWP_NOSIZE = 0x0001, SWP_NOMOVE = 0x0002, SWP_NOZORDER = 0x0004, SWP_NOREDRAW = 0x0008,
               SWP_NOACTIVATE = 0x0010, SWP_SHOWWINDOW = 0x0040, SWP_HIDEWINDOW = 0x0080;

// Virtual keys.
constexpr UINT VK_BACK = 0x08, VK_TAB = 0x09, VK_RETURN = 0x0D, VK_SHIFT = 0x10, VK_CONTROL = 0x11, VK_MENU = 0x12,
               VK_ESCAPE = 0x1B, VK_SPACE = 0x20, VK_PRIOR = 0x21, VK_NEXT = 0x22, VK_END = 0x23, VK_HOME = 0x24,
               VK_LEFT = 0x25, VK_UP = 0x26, VK_RIGHT = 0x27, VK_DOWN = 0x28, VK_DELETE = 0x2E, VK_F1 = 0x70;
// Modifier bits in TEventUI::wKeyState.
constexpr WORD MK_LBUTTON = 0x0001, MK_RBUTTON = 0x0002, MK_SHIFT = 0x0004, MK_CONTROL = 0x0008, MK_ALT = 0x0020;

// Scroll codes carried in the low word of a wheel event's wParam.
constexpr UINT SB_LINEUP = 0, SB_LINEDOWN = 1;

// Dialog results.
constexpr UINT IDOK = 1, IDCANCEL = 2;

// Event numbers a control receives in DoEvent.
enum EventType {
  UIEVENT__FIRST = 1,
  UIEVENT__KEYBEGIN = 2,
  UIEVENT_KEYDOWN = 3,
  UIEVENT_KEYUP = 4,
  UIEVENT_CHAR = 5,
  UIEVENT_SYSKEY = 6,
  UIEVENT__KEYEND = 7,
  UIEVENT__MOUSEBEGIN = 8,
  UIEVENT_MOUSEMOVE = 9,
  UIEVENT_MOUSELEAVE = 10,
  UIEVENT_MOUSEENTER = 11,
  UIEVENT_MOUSEHOVER = 12,
  UIEVENT_BUTTONDOWN = 13,
  UIEVENT_BUTTONUP = 14,
  UIEVENT_RBUTTONDOWN = 15,
  UIEVENT_DBLCLICK = 16,
  UIEVENT_CONTEXTMENU = 17,
  UIEVENT_SCROLLWHEEL = 18,
  UIEVENT__MOUSEEND = 19,
  UIEVENT_KILLFOCUS = 20,
  UIEVENT_SETFOCUS = 21,
  UIEVENT_WINDOWSIZE = 22,
  UIEVENT_SETCURSOR = 23,
  UIEVENT_TIMER = 24,
  UIEVENT_NOTIFY = 25,
  UIEVENT_COMMAND = 26,
  UIEVENT__LAST = 27,
};

// Control state bits.
constexpr UINT UISTATE_FOCUSED = 0x01, UISTATE_SELECTED = 0x02, UISTATE_DISABLED = 0x04, UISTATE_HOT = 0x08,
               UISTATE_PUSHED = 0x10, UISTATE_READONLY = 0x20, UISTATE_CAPTURED = 0x40;

// Text drawing flags.
constexpr UINT DT_LEFT = 0x0000, DT_CENTER = 0x0001, DT_RIGHT = 0x0002, DT_VCENTER = 0x0004, DT_BOTTOM = 0x0008,
               DT_WORDBREAK = 0x0010, DT_SINGLELINE = 0x0020, DT_CALCRECT = 0x0400, DT_NOPREFIX = 0x0800,
               DT_END_ELLIPSIS = 0x8000, DT_TOP = 0x0000;

// Where a window's layout and images come from.
enum UILIB_RESOURCETYPE {
  UILIB_FILE = 1,         // files in the skin folder
  UILIB_ZIP = 2,          // a zip archive in the skin folder
  UILIB_RESOURCE = 3,     // resources compiled into the program, by number and type
  UILIB_ZIPRESOURCE = 4,  // a zip archive that is itself a compiled resource
};

// One input event delivered to a control.
struct TEventUI {
  int Type = 0;
  CControlUI* pSender = nullptr;
  DWORD dwTimestamp = 0;
  POINT ptMouse{0, 0};
  wchar_t chKey = 0;
  WORD wKeyState = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
};

class CDuiString;

// Hooks a window implements.
class INotifyUI {
 public:
  virtual ~INotifyUI() = default;
  virtual void Notify(struct TNotifyUI& msg) = 0;
};

class IMessageFilterUI {
 public:
  virtual ~IMessageFilterUI() = default;
  virtual LRESULT MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) = 0;
};

class IDialogBuilderCallback {
 public:
  virtual ~IDialogBuilderCallback() = default;
  // Called for every tag the kit does not know; return a new control or nullptr.
  virtual CControlUI* CreateControl(LPCTSTR pstrClass) = 0;
};

}  // namespace kit
