/*
 * Base for windows whose content is a layout built by CDialogBuilder and run by a CPaintManagerUI.
 * HandleMessage sends a fixed set of messages to the On* handlers. Anything left unhandled goes to
 * HandleCustomMessage, then the paint manager, then CWindowWnd. OnCreate binds the manager, loads
 * the skin, applies size, limits, opacity and the optional shadow, and ends with InitWindow.
 * OnFinalMessage undoes that binding. The window registers itself as pre-message filter and
 * notifier, so MessageHandler sees Enter and Escape first and Notify turns clicks on named caption
 * buttons into system commands.
 */
#include "kit/window/WindowImplBase.h"

#include <cwchar>

#include "kit/controls/Layouts.h"
#include "kit/core/Log.h"
#include "kit/native/Window.h"
#include "kit/layout/DialogBuilder.h"

namespace kit {

WindowImplBase::WindowImplBase() = default;

WindowImplBase::~WindowImplBase() {
  // The window must not outlive the manager its messages reach.
  if (IsWindow(m_hWnd)) {
    // m_hWnd is cleared and the manager unbound before DestroyWindow. Messages sent during
    // destruction then find no handle in this object and no window bound to the manager.
    HWND hWnd = m_hWnd;
    m_hWnd = nullptr;
    m_PaintManager.Init(nullptr);
    DestroyWindow(hWnd);
  }
}

// Removes the filter and notifier that OnCreate registered, along with all timers, before the
// manager lets go of the dead window.
void WindowImplBase::OnFinalMessage(HWND) {
  m_PaintManager.RemovePreMessageFilter(this);
  m_PaintManager.RemoveNotifier(this);
  m_PaintManager.RemoveAllTimers();
  m_PaintManager.Init(nullptr);
}

void WindowImplBase::Notify(TNotifyUI& msg) {
  // Subclasses that override Notify keep the caption buttons working by calling this, as XmlWindow
  // does.
  if (msg.sType == L"click") OnClick(msg);
}

void WindowImplBase::OnClick(TNotifyUI& msg) {
  if (!msg.pSender) return;
  const CDuiString name = msg.pSender->GetName();
  // Minimise, maximise and restore go through WM_SYSCOMMAND so that OnSysCommand handles them
  // exactly like system requests.
  if (name == L"closebtn") Close(IDOK);
  else if (name == L"minbtn") SendMessage(WM_SYSCOMMAND, SC_MINIMIZE, 0);
  else if (name == L"maxbtn") SendMessage(WM_SYSCOMMAND, SC_MAXIMIZE, 0);
  else if (name == L"restorebtn") SendMessage(WM_SYSCOMMAND, SC_RESTORE, 0);
}

// Runs before controls see the message. If ResponseDefaultKeyEvent claims Enter or Escape, the key
// never reaches the focused control.
LRESULT WindowImplBase::MessageHandler(UINT uMsg, WPARAM wParam, LPARAM, bool& bHandled) {
  if (uMsg == WM_KEYDOWN && (wParam == VK_RETURN || wParam == VK_ESCAPE)) {
    if (ResponseDefaultKeyEvent(wParam)) {
      bHandled = true;
      return TRUE;
    }
  }
  return FALSE;
}

LRESULT WindowImplBase::OnCreate(UINT, WPARAM, LPARAM, BOOL& bHandled) {
  bHandled = TRUE;
  m_PaintManager.Init(m_hWnd);
  m_PaintManager.AddPreMessageFilter(this);
  // The path is set before the zip, and the type is set last. That order lets a zip window end in
  // UILIB_ZIP and lets other types override the switch SetResourceZip makes.
  const UILIB_RESOURCETYPE type = GetResourceType();
  m_PaintManager.SetResourcePath(GetSkinFolder());
  if (type == UILIB_ZIP) m_PaintManager.SetResourceZip(GetZIPFileName());
  m_PaintManager.SetResourceType(type);

  CDialogBuilder builder;
  const CDuiString skin = GetSkinFile();
  // For UILIB_RESOURCE the skin is looked up as a compiled resource of type "XML". Other types
  // give no type, so it goes through the file or zip lookup.
  CControlUI* root = type == UILIB_RESOURCE ? builder.Create(skin, L"XML", this, &m_PaintManager)
                                            : builder.Create(skin, nullptr, this, &m_PaintManager);
  if (!root) {
    KitLog("window %s: layout '%s' gave no controls; the window stays empty", WideToUtf8(GetWindowClassName()).c_str(),
           skin.ToUtf8().c_str());
    // An empty layout stands in so the manager always has a root to attach.
    root = new CVerticalLayoutUI;
  }
  m_PaintManager.AttachDialog(root);
  m_PaintManager.AddNotifier(this);

  const SIZE init = m_PaintManager.GetInitSize();
  // The initial size is applied only when both sides are positive.
  if (init.cx > 0 && init.cy > 0) ResizeClient(init.cx, init.cy);
  const SIZE minInfo = m_PaintManager.GetMinInfo(), maxInfo = m_PaintManager.GetMaxInfo();
  if (minInfo.cx > 0 || minInfo.cy > 0 || maxInfo.cx > 0 || maxInfo.cy > 0)
    SetWindowSizeLimits(m_hWnd, minInfo, maxInfo);
  if (m_PaintManager.GetOpacity() < 255) SetLayeredWindowAlpha(m_hWnd, m_PaintManager.GetOpacity());
  // Without a compositor a soft shadow would be a black frame: none then.
  if (m_shadow.Configure(m_PaintManager) && IsDesktopComposited()) m_shadow.Create(m_hWnd);
  // InitWindow runs last, when controls, size and shadow already exist.
  InitWindow();
  return 0;
}

LRESULT WindowImplBase::OnClose(UINT, WPARAM, LPARAM, BOOL& bHandled) {
  // Declining lets WM_CLOSE continue to HandleCustomMessage, the manager and CWindowWnd.
  bHandled = FALSE;
  return 0;
}

LRESULT WindowImplBase::OnDestroy(UINT, WPARAM, LPARAM, BOOL& bHandled) {
  bHandled = FALSE;
  return 0;
}

LRESULT WindowImplBase::OnSize(UINT, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
  const SIZE round = m_PaintManager.GetRoundCorner();
  // The region is a rounded polygon of the new client size taken from lParam. It is skipped while
  // minimised. bHandled stays FALSE so the manager also lays out.
  if ((round.cx > 0 || round.cy > 0) && wParam != SIZE_MINIMIZED)
    SetWindowRgn(m_hWnd, MakeRoundRectPolygon(LOWORD(lParam), HIWORD(lParam), round.cx, round.cy));
  bHandled = FALSE;
  return 0;
}

LRESULT WindowImplBase::OnNcHitTest(UINT, WPARAM, LPARAM lParam, BOOL& bHandled) {
  bHandled = TRUE;
  POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
  ScreenToClient(m_hWnd, &pt);
  RECT client{};
  GetClientRect(m_hWnd, &client);
  // Size borders apply only when the window is not maximised. Corners are checked before edges.
  // With a size box of 4 on each side, (2,2) gives HTTOPLEFT and (2,50) gives HTLEFT.
  if (!IsZoomed(m_hWnd)) {
    const RECT box = m_PaintManager.GetSizeBox();
    const bool left = pt.x < client.left + box.left, right = pt.x >= client.right - box.right;
    const bool top = pt.y < client.top + box.top, bottom = pt.y >= client.bottom - box.bottom;
    if (top && left) return HTTOPLEFT;
    if (top && right) return HTTOPRIGHT;
    if (bottom && left) return HTBOTTOMLEFT;
    if (bottom && right) return HTBOTTOMRIGHT;
    if (left) return HTLEFT;
    if (right) return HTRIGHT;
    if (top) return HTTOP;
    if (bottom) return HTBOTTOM;
  }
  const RECT cap = m_PaintManager.GetCaptionRect();
  // Caption left and right are insets from the client edges, while top and bottom are plain y
  // values. For example, {0,0,0,30} makes the top 30 pixels drag the window across its full width.
  if (pt.x >= client.left + cap.left && pt.x < client.right - cap.right && pt.y >= cap.top && pt.y < cap.bottom) {
    CControlUI* control = m_PaintManager.FindControl(pt);
    // Over anything the user works with the strip is no caption.
    if (control && !control->GetInterface(L"Button") && !control->GetInterface(L"Text") &&
        !control->GetInterface(L"Slider") && !control->GetInterface(L"RichEdit") &&
        !control->GetInterface(L"ScrollBar") && !control->GetInterface(L"WebBrowser"))
      return HTCAPTION;
  }
  return HTCLIENT;
}

LRESULT WindowImplBase::OnSysCommand(UINT, WPARAM wParam, LPARAM, BOOL& bHandled) {
  bHandled = TRUE;
  // The low four bits are masked off before the switch. The full wParam is still compared below to
  // tell a caption double click from other maximise requests.
  switch (wParam & 0xFFF0) {
    case SC_CLOSE: PostMessage(WM_CLOSE, 0, 0); break;
    case SC_MINIMIZE: kit::ShowWindow(m_hWnd, SW_SHOWMINIMIZED); break;
    case SC_MAXIMIZE:
      // A double click on the caption maximises only a window that has a maximise box.
      if (wParam == SC_MAXIMIZE_BY_CAPTION && !(GetWindowStyle(m_hWnd) & WS_MAXIMIZEBOX)) break;
      kit::ShowWindow(m_hWnd, SW_SHOWMAXIMIZED);
      break;
    case SC_RESTORE: kit::ShowWindow(m_hWnd, SW_RESTORE); break;
    // Unknown commands fall through to default processing.
    default: bHandled = FALSE; break;
  }
  return 0;
}

bool WindowImplBase::LocatePart(LPCTSTR name, RECT* rc) {
  // The layout is updated first so the returned rectangle is current. A missing or hidden control
  // gives false and leaves rc untouched.
  m_PaintManager.UpdateLayout();
  CControlUI* control = m_PaintManager.FindControl(name);
  if (!control || !control->IsVisible()) return false;
  *rc = control->GetPos();
  return true;
}

LRESULT WindowImplBase::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
  LRESULT lRes = 0;
  // Starts as handled. The handlers and the default case clear it to pass a message on.
  BOOL bHandled = TRUE;
  switch (uMsg) {
    case WM_CREATE: lRes = OnCreate(uMsg, wParam, lParam, bHandled); break;
    case WM_CLOSE: lRes = OnClose(uMsg, wParam, lParam, bHandled); break;
    case WM_DESTROY: lRes = OnDestroy(uMsg, wParam, lParam, bHandled); break;
    case WM_SIZE: lRes = OnSize(uMsg, wParam, lParam, bHandled); break;
    case WM_NCHITTEST: lRes = OnNcHitTest(uMsg, wParam, lParam, bHandled); break;
    case WM_SYSCOMMAND: lRes = OnSysCommand(uMsg, wParam, lParam, bHandled); break;
    case WM_KEYDOWN: lRes = OnKeyDown(uMsg, wParam, lParam, bHandled); break;
    case WM_KILLFOCUS: lRes = OnKillFocus(uMsg, wParam, lParam, bHandled); break;
    case WM_SETFOCUS: lRes = OnSetFocus(uMsg, wParam, lParam, bHandled); break;
    case WM_LBUTTONDOWN: lRes = OnLButtonDown(uMsg, wParam, lParam, bHandled); break;
    case WM_MOUSEMOVE: lRes = OnMouseMove(uMsg, wParam, lParam, bHandled); break;
    case WM_MOUSEWHEEL: lRes = OnMouseWheel(uMsg, wParam, lParam, bHandled); break;
    default: bHandled = FALSE; break;
  }
  // This also sees messages that an On* handler declined, such as WM_CLOSE, WM_DESTROY and
  // WM_SIZE.
  if (!bHandled) lRes = HandleCustomMessage(uMsg, wParam, lParam, bHandled);
  // The shadow follows the window (after the window has taken the change).
  if (uMsg == WM_MOVE || uMsg == WM_SIZE || uMsg == WM_SHOWWINDOW || uMsg == WM_SYSCOMMAND) m_shadow.Update();
  // Only unhandled messages go on to the manager, and only what the manager leaves goes to
  // CWindowWnd.
  if (bHandled) return lRes;
  if (m_PaintManager.MessageHandler(uMsg, wParam, lParam, lRes)) return lRes;
  return CWindowWnd::HandleMessage(uMsg, wParam, lParam);
}

}  // namespace kit
