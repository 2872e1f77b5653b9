// WindowImplBaseEx: the base of every client window. It loads its layout from
// the compiled resources by number, keeps a process-wide registry of windows by
// class name, dispatches notifications through a table of (control name,
// notification type) handlers, and runs tasks handed over from worker threads
// on the window's UI thread (private message 0x49B, one task per message).
#pragma once
#include <atomic>
#include <deque>
#include <functional>
#include <map>
#include <mutex>

#include "base/ControlFactory.h"
#include "kit/UIlib.h"

namespace lumora {

class WindowImplBaseEx : public kit::WindowImplBase {
 public:
  // Private message that runs the next queued task.
  static constexpr UINT kTaskMessage = 0x49B;

  using NotifyHandler = std::function<void(kit::TNotifyUI)>;
  using Task = std::function<void()>;

  // layoutId: the compiled "XML" resource; className: window class name and registry key.
  WindowImplBaseEx(int layoutId, const kit::CDuiString& className, const kit::CDuiString& skinFolder = L"",
                   int resourceKind = kit::UILIB_RESOURCE);
  ~WindowImplBaseEx() override;

  // The registered window of that class name, or null (UI thread).
  static WindowImplBaseEx* FindWindowByClass(const kit::CDuiString& className);

  kit::LPCTSTR GetWindowClassName() const override { return m_className; }
  DWORD GetUiThreadId() const { return m_uiThreadId; }
  // Whether the caller runs on this window's UI thread.
  bool OnUiThread() const;

  // Binds handler to the notification `type` of the control named `control`
  // (binding the same pair again replaces the handler).
  void BindNotify(const kit::CDuiString& control, const kit::CDuiString& type, NotifyHandler handler);
  void Notify(kit::TNotifyUI& msg) override;

  // Queues task for the UI thread (any thread). Dropped when the window is gone.
  // Returns whether it was queued. Worker threads post through a WindowLife
  // (base/WindowLife.h), which stops posting once the window object goes.
  bool PostTask(Task task);

  // Creates the window over `parent`, centres it and runs it modally; returns
  // the value given to Close.
  UINT ShowModalCentered(HWND parent);
  // The title window lists, task bars and Alt+Tab show (the class name until set).
  void SetCaptionTitle(const kit::CDuiString& title) { m_captionTitle = title; }
  kit::CDuiString CaptionTitle() const { return m_captionTitle.IsEmpty() ? m_className : m_captionTitle; }
  // Makes the whole window translucent (0 transparent .. 255 opaque).
  bool SetAlpha(BYTE alpha);

  // When set, the object deletes itself once its window is destroyed.
  void SetDeleteOnFinalMessage(bool del) { m_deleteOnFinalMessage = del; }
  bool GetDeleteOnFinalMessage() const { return m_deleteOnFinalMessage; }

  kit::CControlUI* CreateControl(kit::LPCTSTR pstrClass) override;
  LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;

 protected:
  kit::CDuiString GetSkinFolder() override { return m_skinFolder; }
  kit::CDuiString GetSkinFile() override { return m_layoutName; }
  kit::UILIB_RESOURCETYPE GetResourceType() const override {
    return static_cast<kit::UILIB_RESOURCETYPE>(m_resourceKind);
  }
  void OnFinalMessage(HWND hWnd) override;

  // Window timers (WM_TIMER) arrive here first, then go to the kit.
  virtual void OnTimer(kit::UINT_PTR id) { (void)id; }
  // The tags this window's layouts may use (see ControlFactory.h).
  void SetControlTags(ControlTags tags) { m_controlTags = tags; }
  // The caption strip's double click asks for maximise: windows of a fixed size swallow it.
  void SwallowCaptionMaximise(bool swallow) { m_swallowCaptionMaximise = swallow; }
  LRESULT OnSysCommand(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;

  kit::CControlUI* FindControl(kit::LPCTSTR name) { return m_PaintManager.FindControl(name); }
  template <typename T>
  T* FindControlAs(kit::LPCTSTR name) {
    return dynamic_cast<T*>(m_PaintManager.FindControl(name));
  }

 private:
  void RunNextTask();

  std::map<kit::CDuiString, NotifyHandler> m_notifyTable;
  std::mutex m_taskLock;
  std::deque<Task> m_tasks;
  std::atomic<HWND> m_taskTarget{nullptr};  // the native window while it exists (read by other threads)
  kit::CDuiString m_layoutName;
  kit::CDuiString m_skinFolder;
  int m_resourceKind;
  kit::CDuiString m_className;
  kit::CDuiString m_captionTitle;
  DWORD m_uiThreadId;
  bool m_deleteOnFinalMessage = false;
  bool m_swallowCaptionMaximise = false;
  ControlTags m_controlTags = 0;
};

}  // namespace lumora
