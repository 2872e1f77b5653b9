/*
 * Owns the root control tree and all shared interaction state of a window: focus, hover and
 * pressed control, timers mapped to window timer ids, option groups, notifiers and message
 * filters. MessageHandler turns window messages into control events, runs layout before painting
 * or input, and renders the tree through the render context. A dispatch depth counter is raised
 * while messages or notifications are being handled; control deletion and queued notifications
 * wait until the outermost handler returns. Any control being destroyed or hidden is scrubbed from
 * the shared pointers through ReapObjects and ControlHidden.
 */
#include "kit/controls/PaintManagerUI.h"

#include <cairo.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstring>
#include <cwchar>

#include "kit/controls/ContainerUI.h"
#include "kit/controls/ListUI.h"
#include "kit/native/Window.h"

namespace kit {
namespace {

DWORD NowMs() {
  using namespace std::chrono;
  // Milliseconds of the steady clock truncated to DWORD, so the value wraps around.
  return static_cast<DWORD>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// Accepts the first control that passes the find flags, so the flags alone decide the hit.
CControlUI* FindFromPoint(CControlUI* control, void*) { return control; }
CControlUI* FindFromName(CControlUI* control, void* data) {
  return control->GetName() == static_cast<const wchar_t*>(data) ? control : nullptr;
}

IContainerUI* AsContainer(CControlUI* control) {
  return static_cast<IContainerUI*>(control->GetInterface(L"IContainer"));
}

// Visits the tree in order (parents before children).
template <typename Fn>
void ForEachControl(CControlUI* control, Fn&& fn) {
  if (!control) return;
  // Preorder: a control is visited before its children, in child index order.
  fn(control);
  if (IContainerUI* container = AsContainer(control)) {
    for (int i = 0; i < container->GetCount(); ++i) ForEachControl(container->GetItemAt(i), fn);
  }
}

bool IsInside(const CControlUI* ancestor, const CControlUI* control) {
  // A control counts as inside itself.
  for (const CControlUI* c = control; c; c = c->GetParent()) {
    if (c == ancestor) return true;
  }
  return false;
}

// Window timer ids handed out for control timers start here and wrap back to this value.
constexpr UINT_PTR kFirstControlTimerId = 0x7F000000;

}  // namespace

CPaintManagerUI::CPaintManagerUI() : m_nextTimerId(kFirstControlTimerId) {}

CPaintManagerUI::~CPaintManagerUI() {
  // Timers are stopped and the depth forced to zero so delayed deletions happen now. The root is
  // detached and the shared pointers cleared before deleting, so reaps from dying controls find
  // nothing stale.
  RemoveAllTimers();
  m_dispatchDepth = 0;
  CleanupDelayed();
  CControlUI* root = m_pRoot;
  m_pRoot = nullptr;
  m_pFocus = m_pEventHover = m_pEventClick = nullptr;
  delete root;
}

void CPaintManagerUI::Init(HWND hWnd) {
  m_hWnd = hWnd;
  RECT rc{0, 0, 0, 0};
  if (GetClientRect(hWnd, &rc)) m_szClient = SIZE{rc.right, rc.bottom};
}

bool CPaintManagerUI::AttachDialog(CControlUI* root) {
  // Attaching a different root deletes the old tree; attaching the same root again only
  // reinitialises it.
  if (m_pRoot && m_pRoot != root) {
    RemoveAllTimers();
    CControlUI* old = m_pRoot;
    m_pRoot = nullptr;
    m_pFocus = m_pEventHover = m_pEventClick = nullptr;
    delete old;
  }
  m_pRoot = root;
  if (!root) return false;
  InitControls(root, nullptr);
  m_bUpdateNeeded = true;
  root->NeedUpdate();
  Invalidate();
  return true;
}

void CPaintManagerUI::InitControls(CControlUI* control, CControlUI* parent) {
  if (!control) return;
  // Without an explicit parent the control keeps its current parent, which for the root is
  // normally none.
  control->SetManager(this, parent ? parent : control->GetParent(), true);
  if (IContainerUI* container = AsContainer(control)) {
    for (int i = 0; i < container->GetCount(); ++i) InitControls(container->GetItemAt(i), control);
  }
}

void CPaintManagerUI::DestroyControl(CControlUI* control) {
  if (!control) return;
  // The whole subtree is scrubbed from shared state first; while any dispatch is running, deletion
  // waits for the outermost one to finish.
  ForEachControl(control, [this](CControlUI* c) { ReapObjects(c); });
  if (m_dispatchDepth > 0) m_delayedCleanup.push_back(control);
  else delete control;
}

void CPaintManagerUI::CleanupDelayed() {
  std::vector<CControlUI*> doomed;
  // Swapping first leaves the member list empty while the deletions run.
  doomed.swap(m_delayedCleanup);
  for (CControlUI* c : doomed) delete c;
}

void CPaintManagerUI::ReapObjects(CControlUI* control) {
  if (m_pFocus == control) m_pFocus = nullptr;
  if (m_pEventHover == control) m_pEventHover = nullptr;
  if (m_pEventClick == control) {
    m_pEventClick = nullptr;
    ReleaseCapture();
  }
  KillTimer(control);
  for (auto& [name, members] : m_optionGroups) {
    members.erase(std::remove(members.begin(), members.end(), control), members.end());
  }
  // Queued async notifications from this control are dropped so none is delivered for a deleted
  // sender.
  m_asyncNotify.erase(std::remove_if(m_asyncNotify.begin(), m_asyncNotify.end(),
                                     [control](const TNotifyUI& n) { return n.pSender == control; }),
                      m_asyncNotify.end());
}

void CPaintManagerUI::ControlHidden(CControlUI* control) {
  // Anything inside the hidden control loses focus, hover or capture.
  if (m_pFocus && IsInside(control, m_pFocus)) SetFocus(nullptr);
  if (m_pEventHover && IsInside(control, m_pEventHover)) m_pEventHover = nullptr;
  if (m_pEventClick && IsInside(control, m_pEventClick)) {
    m_pEventClick = nullptr;
    ReleaseCapture();
  }
}

void CPaintManagerUI::Invalidate() {
  if (m_hWnd) InvalidateRect(m_hWnd, nullptr);
}

void CPaintManagerUI::Invalidate(const RECT& rc) {
  if (m_hWnd) InvalidateRect(m_hWnd, &rc);
}

void CPaintManagerUI::SetClientSize(int cx, int cy) {
  if (m_szClient.cx == cx && m_szClient.cy == cy) return;
  m_szClient = SIZE{cx, cy};
  if (m_pRoot) m_pRoot->NeedUpdate();
  m_bUpdateNeeded = true;
}

void CPaintManagerUI::UpdateLayout() {
  if (!m_pRoot) return;
  const RECT client{0, 0, m_szClient.cx, m_szClient.cy};
  // A full layout runs when the root is marked or the client size differs from the root's
  // rectangle.
  if (m_pRoot->IsUpdateNeeded() || memcmp(&client, &m_pRoot->GetPos(), sizeof client) != 0) {
    m_pRoot->SetPos(client, false);
  } else if (m_bUpdateNeeded) {
    // Only the parts that asked for it; their children come along.
    std::vector<CControlUI*> pending;
    auto collect = [&pending](CControlUI* c, auto&& self) -> void {
      if (!c->IsVisible()) return;
      if (c->IsUpdateNeeded()) {
        pending.push_back(c);
        return;
      }
      // A list hands out its body's rows as its items: its header and body,
      // which a row added to the body marks, are looked at instead.
      if (auto* list = static_cast<CListUI*>(c->GetInterface(L"List"))) {
        for (CControlUI* part :
             {static_cast<CControlUI*>(list->GetHeader()), static_cast<CControlUI*>(list->GetList())})
          if (part) self(part, self);
      } else if (IContainerUI* container = AsContainer(c)) {
        for (int i = 0; i < container->GetCount(); ++i) self(container->GetItemAt(i), self);
      }
    };
    collect(m_pRoot, collect);
    // Each marked control is placed again at its current rectangle, which lays out its children.
    for (CControlUI* c : pending) c->SetPos(c->GetPos(), false);
  }
  m_bUpdateNeeded = false;
}

void CPaintManagerUI::Render(HDC hDC, const RECT& rcPaint) {
  UpdateLayout();
  if (m_pRoot && hDC) m_pRoot->DoPaint(hDC, rcPaint);
}

void CPaintManagerUI::AddDefaultAttributeList(LPCTSTR name, LPCTSTR list) {
  // A null name or list is stored as an empty string.
  m_defaultAttrs[name ? name : L""] = list ? list : L"";
}

LPCTSTR CPaintManagerUI::GetDefaultAttributeList(LPCTSTR name) const {
  auto it = m_defaultAttrs.find(name ? name : L"");
  return it == m_defaultAttrs.end() ? nullptr : it->second.c_str();
}

void CPaintManagerUI::AddOptionGroup(LPCTSTR group, CControlUI* control) {
  auto& members = m_optionGroups[group];
  // Adding the same control twice keeps one entry.
  if (std::find(members.begin(), members.end(), control) == members.end()) members.push_back(control);
}

const std::vector<CControlUI*>* CPaintManagerUI::GetOptionGroup(LPCTSTR group) const {
  auto it = m_optionGroups.find(group);
  return it == m_optionGroups.end() ? nullptr : &it->second;
}

void CPaintManagerUI::RemoveOptionGroup(LPCTSTR group, CControlUI* control) {
  auto it = m_optionGroups.find(group);
  if (it == m_optionGroups.end()) return;
  auto& members = it->second;
  members.erase(std::remove(members.begin(), members.end(), control), members.end());
}

void CPaintManagerUI::SetFocus(CControlUI* control) {
  if (control == m_pFocus) return;
  // Hidden, disabled or foreign controls are refused and focus stays where it was.
  if (control && (!control->IsVisible() || !control->IsEnabled() || control->GetManager() != this)) return;
  if (CControlUI* old = m_pFocus) {
    // Focus is cleared before the kill-focus event so a handler that asks for focus sees no old
    // holder.
    m_pFocus = nullptr;
    SendEvent(old, UIEVENT_KILLFOCUS, m_ptLastMouse);
    SendNotify(old, L"killfocus");
  }
  m_pFocus = control;
  if (control) {
    SendEvent(control, UIEVENT_SETFOCUS, m_ptLastMouse);
    // A set-focus handler may move focus elsewhere; then no setfocus notification is sent for this
    // control.
    if (m_pFocus == control) SendNotify(control, L"setfocus");
  }
}

bool CPaintManagerUI::SetNextTabControl(bool forward) {
  std::vector<CControlUI*> order;
  ForEachControl(m_pRoot, [&order](CControlUI* c) {
    if (c->IsFocusable() && c->IsKeyboardEnabled()) order.push_back(c);
  });
  // Hidden or disabled branches drop out.
  order.erase(std::remove_if(order.begin(), order.end(),
                             [](CControlUI* c) {
                               for (CControlUI* p = c; p; p = p->GetParent())
                                 if (!p->IsVisible() || !p->IsEnabled()) return true;
                               return false;
                             }),
              order.end());
  if (order.empty()) return false;
  auto it = std::find(order.begin(), order.end(), m_pFocus);
  size_t next;
  if (it == order.end()) next = forward ? 0 : order.size() - 1;
  else {
    size_t at = static_cast<size_t>(it - order.begin());
    // Wraps around both ways: with three candidates, forward from index 2 gives 0 and backward
    // from 0 gives 2. Without a focused candidate, forward starts at the first and backward at the
    // last.
    next = forward ? (at + 1) % order.size() : (at + order.size() - 1) % order.size();
  }
  SetFocus(order[next]);
  return true;
}

bool CPaintManagerUI::SetTimer(CControlUI* control, UINT id, UINT elapse) {
  if (!control || !m_hWnd) return false;
  // Setting a timer with an id the control already uses replaces that timer.
  KillTimer(control, id);
  UINT_PTR windowId = m_nextTimerId++;
  if (m_nextTimerId == UINT_MAX) m_nextTimerId = kFirstControlTimerId;
  // A failed window timer leaves nothing recorded, but the id counter has still advanced.
  if (!kit::SetTimer(m_hWnd, windowId, elapse)) return false;
  m_timers.push_back(TimerInfo{control, id, windowId});
  return true;
}

bool CPaintManagerUI::KillTimer(CControlUI* control, UINT id) {
  auto it = std::find_if(m_timers.begin(), m_timers.end(),
                         [&](const TimerInfo& t) { return t.control == control && t.localId == id; });
  if (it == m_timers.end()) return false;
  if (m_hWnd) kit::KillTimer(m_hWnd, it->windowId);
  m_timers.erase(it);
  return true;
}

// Removes every timer of the control, whatever its local id.
void CPaintManagerUI::KillTimer(CControlUI* control) {
  for (auto it = m_timers.begin(); it != m_timers.end();) {
    if (it->control == control) {
      if (m_hWnd) kit::KillTimer(m_hWnd, it->windowId);
      it = m_timers.erase(it);
    } else {
      ++it;
    }
  }
}

void CPaintManagerUI::RemoveAllTimers() {
  for (const auto& t : m_timers) {
    if (m_hWnd) kit::KillTimer(m_hWnd, t.windowId);
  }
  m_timers.clear();
}

bool CPaintManagerUI::AddNotifier(INotifyUI* notifier) {
  if (!notifier || std::find(m_notifiers.begin(), m_notifiers.end(), notifier) != m_notifiers.end()) return false;
  m_notifiers.push_back(notifier);
  return true;
}

bool CPaintManagerUI::RemoveNotifier(INotifyUI* notifier) {
  auto it = std::find(m_notifiers.begin(), m_notifiers.end(), notifier);
  if (it == m_notifiers.end()) return false;
  m_notifiers.erase(it);
  return true;
}

void CPaintManagerUI::SendNotify(TNotifyUI& msg, bool async) {
  msg.ptMouse = m_ptLastMouse;
  msg.dwTimestamp = NowMs();
  if (async) {
    m_asyncNotify.push_back(msg);
    return;
  }
  // Raising the depth makes DestroyControl calls from handlers wait until the notification is
  // finished.
  ++m_dispatchDepth;
  const auto notifiers = m_notifiers;  // a handler may add or remove notifiers
  for (INotifyUI* n : notifiers) {
    // A notifier removed by an earlier handler in the same pass is skipped.
    if (std::find(m_notifiers.begin(), m_notifiers.end(), n) != m_notifiers.end()) n->Notify(msg);
  }
  if (--m_dispatchDepth == 0) CleanupDelayed();
}

void CPaintManagerUI::SendNotify(CControlUI* control, LPCTSTR type, WPARAM wParam, LPARAM lParam, bool async) {
  TNotifyUI msg;
  msg.pSender = control;
  msg.sType = type;
  msg.wParam = wParam;
  msg.lParam = lParam;
  SendNotify(msg, async);
}

void CPaintManagerUI::FlushAsyncNotify() {
  // Sent in queue order; handlers may queue more, and those are sent in the same loop.
  while (!m_asyncNotify.empty()) {
    TNotifyUI msg = m_asyncNotify.front();
    m_asyncNotify.erase(m_asyncNotify.begin());
    SendNotify(msg, false);
  }
}

namespace {
bool AddUnique(std::vector<IMessageFilterUI*>& list, IMessageFilterUI* f) {
  if (!f || std::find(list.begin(), list.end(), f) != list.end()) return false;
  list.push_back(f);
  return true;
}
bool RemoveFrom(std::vector<IMessageFilterUI*>& list, IMessageFilterUI* f) {
  auto it = std::find(list.begin(), list.end(), f);
  if (it == list.end()) return false;
  list.erase(it);
  return true;
}
bool RunFilters(const std::vector<IMessageFilterUI*>& filters, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lRes) {
  const auto copy = filters;
  // Filters run on a copy so they can register or unregister during the pass; the first one that
  // reports handled stops the rest and sets lRes.
  for (IMessageFilterUI* f : copy) {
    bool handled = false;
    LRESULT r = f->MessageHandler(uMsg, wParam, lParam, handled);
    if (handled) {
      lRes = r;
      return true;
    }
  }
  return false;
}
}  // namespace

bool CPaintManagerUI::AddPreMessageFilter(IMessageFilterUI* filter) { return AddUnique(m_preFilters, filter); }
bool CPaintManagerUI::RemovePreMessageFilter(IMessageFilterUI* filter) { return RemoveFrom(m_preFilters, filter); }
bool CPaintManagerUI::AddMessageFilter(IMessageFilterUI* filter) { return AddUnique(m_filters, filter); }
bool CPaintManagerUI::RemoveMessageFilter(IMessageFilterUI* filter) { return RemoveFrom(m_filters, filter); }

bool CPaintManagerUI::PreMessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lRes) {
  return RunFilters(m_preFilters, uMsg, wParam, lParam, lRes);
}

void CPaintManagerUI::SendEvent(CControlUI* control, int type, POINT pt, WPARAM wParam, LPARAM lParam, wchar_t key) {
  if (!control) return;
  TEventUI event;
  event.Type = type;
  event.pSender = control;
  event.dwTimestamp = NowMs();
  event.ptMouse = pt;
  event.chKey = key;
  // The left-button bit is added while a control holds the press.
  event.wKeyState = GetModifierState() | (m_pEventClick ? MK_LBUTTON : 0);
  event.wParam = wParam;
  event.lParam = lParam;
  control->Event(event);
}

void CPaintManagerUI::UpdateHover(CControlUI* control, POINT pt, DWORD) {
  if (control == m_pEventHover) return;
  CControlUI* old = m_pEventHover;
  // Hover is switched before the leave event, so the new control is entered only if the leave
  // handler did not change hover again.
  m_pEventHover = control;
  // Hovering a new control brings the tooltip back after a press put it away.
  m_toolTipPutAway = false;
  if (old) SendEvent(old, UIEVENT_MOUSELEAVE, pt);
  if (control && m_pEventHover == control) SendEvent(control, UIEVENT_MOUSEENTER, pt);
}

void CPaintManagerUI::ShowHoverToolTip() {
  if (m_hWnd && IsWindow(m_hWnd))
    SetWindowToolTip(m_hWnd, m_pEventHover && !m_toolTipPutAway ? m_pEventHover->GetToolTip().str() : std::wstring());
}

void CPaintManagerUI::DispatchMouse(UINT uMsg, WPARAM wParam, LPARAM lParam) {
  const POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
  m_ptLastMouse = pt;
  switch (uMsg) {
    case WM_MOUSEMOVE: {
      // While a press is held, moves go only to the pressed control and hover does not change.
      if (m_pEventClick) {  // captured: the pressed control follows the pointer
        SendEvent(m_pEventClick, UIEVENT_MOUSEMOVE, pt, wParam, lParam);
        break;
      }
      CControlUI* control = FindControl(pt);
      UpdateHover(control, pt, 0);
      if (control && control == m_pEventHover) SendEvent(control, UIEVENT_MOUSEMOVE, pt, wParam, lParam);
      break;
    }
    case WM_MOUSELEAVE:
      // Leaving the window ends hover unless a press is held.
      if (!m_pEventClick) UpdateHover(nullptr, pt, 0);
      break;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      CControlUI* control = FindControl(pt);
      if (!control) break;
      UpdateHover(control, pt, 0);
      // The hover change can send events that remove the control from the manager.
      if (!control->GetManager()) break;  // it went away while being entered
      // Clicking a control that cannot take focus clears focus.
      SetFocus(control->IsFocusable() ? control : nullptr);
      m_pEventClick = control;
      SetCapture(m_hWnd);
      SendEvent(control, uMsg == WM_LBUTTONDOWN ? UIEVENT_BUTTONDOWN : UIEVENT_DBLCLICK, pt, wParam, lParam);
      break;
    }
    case WM_LBUTTONUP: {
      CControlUI* control = m_pEventClick;
      if (!control) break;
      m_pEventClick = nullptr;
      ReleaseCapture();
      // Capture is released before the button-up event, and hover is recomputed afterwards because
      // the pointer may now be over another control.
      SendEvent(control, UIEVENT_BUTTONUP, pt, wParam, lParam);
      UpdateHover(FindControl(pt), pt, 0);
      break;
    }
    case WM_RBUTTONDOWN: SendEvent(FindControl(pt), UIEVENT_RBUTTONDOWN, pt, wParam, lParam); break;
    case WM_CONTEXTMENU: SendEvent(FindControl(pt), UIEVENT_CONTEXTMENU, pt, wParam, lParam); break;
    case WM_MOUSEWHEEL: {
      const int delta = static_cast<short>(HIWORD(wParam));
      // Only the sign of the wheel delta is kept: 120 becomes SB_LINEUP and -120 SB_LINEDOWN.
      SendEvent(FindControl(pt), UIEVENT_SCROLLWHEEL, pt, MAKEWPARAM(delta > 0 ? SB_LINEUP : SB_LINEDOWN, 0), lParam);
      break;
    }
    default: break;
  }
}

bool CPaintManagerUI::MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lRes) {
  ++m_dispatchDepth;
  // On the outermost exit the depth is held at one while queued notifications go out, so deletions
  // requested by their handlers are deferred and then done together.
  struct Exit {
    CPaintManagerUI* pm;
    ~Exit() {
      if (--pm->m_dispatchDepth == 0) {
        ++pm->m_dispatchDepth;
        pm->FlushAsyncNotify();
        --pm->m_dispatchDepth;
        pm->CleanupDelayed();
      }
    }
  } exit{this};

  lRes = 0;
  // Pre-message filters see only key and character messages; ordinary filters see every message.
  if ((uMsg == WM_KEYDOWN || uMsg == WM_KEYUP || uMsg == WM_CHAR) && PreMessageHandler(uMsg, wParam, lParam, lRes))
    return true;
  if (RunFilters(m_filters, uMsg, wParam, lParam, lRes)) return true;

  switch (uMsg) {
    case WM_PAINT: {
      HDC cr = GetPaintContext(m_hWnd);
      if (!cr) return false;
      double x1, y1, x2, y2;
      cairo_clip_extents(cr, &x1, &y1, &x2, &y2);
      // Clip extents are rounded outward to whole pixels: a right edge of 10.2 becomes 11, while
      // 10.0 stays 10.
      Render(cr, RECT{static_cast<LONG>(x1), static_cast<LONG>(y1), static_cast<LONG>(x2 + 0.999),
                      static_cast<LONG>(y2 + 0.999)});
      return true;
    }
    // Returns false so the window's default handling still runs.
    case WM_SIZE: SetClientSize(LOWORD(lParam), HIWORD(lParam)); return false;
    case WM_TIMER: {
      auto it =
          std::find_if(m_timers.begin(), m_timers.end(), [wParam](const TimerInfo& t) { return t.windowId == wParam; });
      // Window timer ids not owned by a control are left unhandled.
      if (it == m_timers.end()) return false;
      SendEvent(it->control, UIEVENT_TIMER, m_ptLastMouse, it->localId, 0);
      return true;
    }
    case WM_MOUSEMOVE:
    case WM_MOUSELEAVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_LBUTTONUP:
    case WM_RBUTTONDOWN:
    case WM_CONTEXTMENU:
    case WM_MOUSEWHEEL:
      if (m_bUpdateNeeded) UpdateLayout();  // input may come before the first paint
      // A press puts the tooltip away before the control acts (a menu it opens
      // must not sit under it); it comes back with the next control hovered.
      if (uMsg == WM_LBUTTONDOWN || uMsg == WM_LBUTTONDBLCLK || uMsg == WM_RBUTTONDOWN) {
        m_toolTipPutAway = true;
        ShowHoverToolTip();
      }
      DispatchMouse(uMsg, wParam, lParam);
      if (uMsg == WM_MOUSEMOVE) ShowHoverToolTip();
      // Mouse messages count as handled except WM_MOUSELEAVE.
      return uMsg != WM_MOUSELEAVE;
    case WM_KEYDOWN:
      // Tab moves focus, backwards with Shift held, unless the focused control exposes the WantTab
      // interface, in which case it receives the key.
      if (wParam == VK_TAB && !(m_pFocus && m_pFocus->GetInterface(L"WantTab"))) {
        SetNextTabControl(!(GetModifierState() & MK_SHIFT));
        return true;
      }
      if (!m_pFocus) return false;
      SendEvent(m_pFocus, UIEVENT_KEYDOWN, m_ptLastMouse, wParam, lParam, static_cast<wchar_t>(wParam));
      return true;
    case WM_KEYUP:
      if (!m_pFocus) return false;
      SendEvent(m_pFocus, UIEVENT_KEYUP, m_ptLastMouse, wParam, lParam, static_cast<wchar_t>(wParam));
      return true;
    case WM_CHAR:
      if (!m_pFocus) return false;
      SendEvent(m_pFocus, UIEVENT_CHAR, m_ptLastMouse, wParam, lParam, static_cast<wchar_t>(wParam));
      return true;
    case WM_KILLFOCUS:
      // Losing window focus drops a held press and its capture.
      if (m_pEventClick) {
        m_pEventClick = nullptr;
        ReleaseCapture();
      }
      return false;
    // Closing the window sends a final leave to the hovered control.
    case WM_CLOSE: UpdateHover(nullptr, m_ptLastMouse, 0); return false;
    default: return false;
  }
}

CControlUI* CPaintManagerUI::FindControl(POINT pt) const { return FindSubControlByPoint(m_pRoot, pt); }

CControlUI* CPaintManagerUI::FindControl(LPCTSTR name) const { return FindSubControlByName(m_pRoot, name); }

CControlUI* CPaintManagerUI::FindSubControlByPoint(CControlUI* parent, POINT pt) const {
  if (!parent) return nullptr;
  // Only visible controls under the point are found, with UIFIND_TOPFIRST passed to the tree
  // search.
  return parent->FindControl(FindFromPoint, &pt, UIFIND_VISIBLE | UIFIND_HITTEST | UIFIND_TOPFIRST);
}

CControlUI* CPaintManagerUI::FindSubControlByName(CControlUI* parent, LPCTSTR name) const {
  // A null or empty name finds nothing.
  if (!parent || !name || !*name) return nullptr;
  return parent->FindControl(FindFromName, const_cast<wchar_t*>(name), UIFIND_ALL);
}

CControlUI* CPaintManagerUI::FindSubControlByClass(CControlUI* parent, LPCTSTR className, int index) {
  auto all = FindSubControlsByClass(parent, className);
  // The index counts matches in preorder; out of range gives null.
  return index >= 0 && index < static_cast<int>(all.size()) ? all[static_cast<size_t>(index)] : nullptr;
}

std::vector<CControlUI*> CPaintManagerUI::FindSubControlsByClass(CControlUI* parent, LPCTSTR className) {
  std::vector<CControlUI*> out;
  ForEachControl(parent, [&](CControlUI* c) {
    if (wcscmp(c->GetClass(), className) == 0) out.push_back(c);
  });
  return out;
}

}  // namespace kit
