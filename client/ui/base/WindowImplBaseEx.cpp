/*
 * Implements the shared window base. Construction registers the object in a process-wide map keyed
 * by class name, the destructor and OnFinalMessage remove it, and FindWindowByClass reads it.
 * Notifications are dispatched by looking up name + "_" + type in a table filled by BindNotify.
 * PostTask appends to a locked deque and posts kTaskMessage to the handle recorded at WM_CREATE.
 * Each such message pops one task and runs it outside the lock. OnFinalMessage clears the handle
 * and the queue before it may delete the object.
 */
#include "base/WindowImplBaseEx.h"

#include "platform/thread_queue.h"

namespace lumora {

namespace {

// Class name -> window. Windows use it from their UI thread; the lock keeps
// windows of different threads (tests, the update tip) apart.
std::mutex g_registryLock;
std::map<kit::CDuiString, WindowImplBaseEx*>& Registry() {
  static std::map<kit::CDuiString, WindowImplBaseEx*> registry;
  return registry;
}

}  // namespace

WindowImplBaseEx::WindowImplBaseEx(int layoutId, const kit::CDuiString& className, const kit::CDuiString& skinFolder,
                                   int resourceKind)
    : m_skinFolder(skinFolder),
      m_resourceKind(resourceKind),
      m_className(className),
      m_uiThreadId(platform::CurrentThreadId()) {
  m_layoutName.Format(L"%d", layoutId);
  std::lock_guard<std::mutex> lock(g_registryLock);
  // A second window with the same class name replaces the first here. The destructor erases only
  // an entry that still points at this object.
  Registry()[m_className] = this;
}

WindowImplBaseEx::~WindowImplBaseEx() {
  std::lock_guard<std::mutex> lock(g_registryLock);
  auto& registry = Registry();
  auto it = registry.find(m_className);
  if (it != registry.end() && it->second == this) registry.erase(it);
}

WindowImplBaseEx* WindowImplBaseEx::FindWindowByClass(const kit::CDuiString& className) {
  std::lock_guard<std::mutex> lock(g_registryLock);
  auto& registry = Registry();
  auto it = registry.find(className);
  return it == registry.end() ? nullptr : it->second;
}

bool WindowImplBaseEx::OnUiThread() const { return platform::CurrentThreadId() == m_uiThreadId; }

void WindowImplBaseEx::BindNotify(const kit::CDuiString& control, const kit::CDuiString& type, NotifyHandler handler) {
  m_notifyTable[control + L"_" + type] = std::move(handler);
}

void WindowImplBaseEx::Notify(kit::TNotifyUI& msg) {
  if (!msg.pSender) return;
  const kit::CDuiString name = msg.pSender->GetName();
  if (name.IsEmpty()) return;
  // The key is built the same way as in BindNotify: for example, a control "close" with type
  // "click" looks up "close_click".
  auto it = m_notifyTable.find(name + L"_" + msg.sType);
  if (it == m_notifyTable.end() || !it->second) return;
  NotifyHandler handler = it->second;  // the handler may rebind its own entry
  handler(msg);
}

bool WindowImplBaseEx::PostTask(Task task) {
  // The handle is read once, so the check and the post use the same value. It is null before
  // WM_CREATE and after OnFinalMessage, so PostTask then fails without queueing.
  HWND hWnd = m_taskTarget.load();
  if (!task || !kit::IsWindow(hWnd)) return false;
  {
    std::lock_guard<std::mutex> lock(m_taskLock);
    m_tasks.push_back(std::move(task));
  }
  if (kit::PostMessage(hWnd, kTaskMessage, 0, 0)) return true;
  // The window went away meanwhile: the task will never run.
  std::lock_guard<std::mutex> lock(m_taskLock);
  // This drops every queued task, not just this one.
  m_tasks.clear();
  return false;
}

void WindowImplBaseEx::RunNextTask() {
  Task task;
  {
    // The task runs after the lock is released, so it may call PostTask itself without deadlocking
    // on m_taskLock.
    std::lock_guard<std::mutex> lock(m_taskLock);
    if (m_tasks.empty()) return;
    task = std::move(m_tasks.front());
    m_tasks.pop_front();
  }
  if (task) task();
}

UINT WindowImplBaseEx::ShowModalCentered(HWND parent) {
  // The window is created at the origin with size 600x320, and CenterWindow then moves it.
  if (!Create(parent, CaptionTitle(), WS_VISIBLE | WS_OVERLAPPEDWINDOW, WS_EX_STATICEDGE, 0, 0, 600, 320))
    return static_cast<UINT>(-1);
  CenterWindow();
  return ShowModal();
}

bool WindowImplBaseEx::SetAlpha(BYTE alpha) {
  if (!kit::IsWindow(m_hWnd)) return false;
  // Adds WS_EX_LAYERED to the existing extended style rather than replacing it.
  kit::SetWindowExStyle(m_hWnd, kit::GetWindowExStyle(m_hWnd) | WS_EX_LAYERED);
  return kit::SetLayeredWindowAlpha(m_hWnd, alpha);
}

kit::CControlUI* WindowImplBaseEx::CreateControl(kit::LPCTSTR pstrClass) {
  // Tags the kit does not know get a control only when the mask set by SetControlTags includes
  // them. The default mask of 0 builds none.
  return CreateClientControl(pstrClass, m_controlTags);
}

LRESULT WindowImplBaseEx::OnSysCommand(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
  if (m_swallowCaptionMaximise && wParam == kit::SC_MAXIMIZE_BY_CAPTION) {
    bHandled = TRUE;
    return 0;
  }
  return WindowImplBase::OnSysCommand(uMsg, wParam, lParam, bHandled);
}

LRESULT WindowImplBaseEx::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
  // Timers reach OnTimer and then still go to the base. Only kTaskMessage stops here. WM_CREATE
  // records the handle before the base sees it, so tasks can be posted from then on.
  if (uMsg == WM_TIMER) {
    OnTimer(static_cast<kit::UINT_PTR>(wParam));
  } else if (uMsg == kTaskMessage) {
    RunNextTask();
    return 0;
  } else if (uMsg == WM_CREATE) {
    m_taskTarget = m_hWnd;
  }
  return WindowImplBase::HandleMessage(uMsg, wParam, lParam);
}

void WindowImplBaseEx::OnFinalMessage(HWND hWnd) {
  // Cleared first, so PostTask on other threads stops queueing before the deque is emptied.
  m_taskTarget = nullptr;
  {
    std::lock_guard<std::mutex> lock(m_taskLock);
    m_tasks.clear();  // never run: their window is gone
  }
  WindowImplBase::OnFinalMessage(hWnd);
  {
    std::lock_guard<std::mutex> lock(g_registryLock);
    // Removal happens before delete this, so the registry holds no pointer to this object once it
    // deletes itself.
    Registry().erase(m_className);
  }
  // After delete this, no member may be touched, so this must stay the last statement.
  if (m_deleteOnFinalMessage) delete this;
}

}  // namespace lumora
