// CWinMsgTarget: an object that receives window messages through a hidden,
// message-only window of the class "OrinNetworkWinMsgClassName" (needs
// CWinMsgServer::Initialize first). It can also serve a thread of its own:
// WaitMessage takes thread messages until WM_QUIT.
#pragma once
#include <atomic>
#include <memory>

#include "platform/thread_queue.h"
#include "platform/wintypes.h"

namespace orinad {

class CWinMsgWindow;

class CWinMsgTarget {
 public:
  virtual ~CWinMsgTarget();
  CWinMsgTarget(const CWinMsgTarget&) = delete;  // one window, one owner
  CWinMsgTarget& operator=(const CWinMsgTarget&) = delete;

  // 1 when handled; 0 lets the default window procedure run.
  virtual int MsgProc(unsigned msg, WPARAM wParam, LPARAM lParam);

  HWND GetHWND() const { return m_hWnd; }
  // Takes messages posted to the calling thread (not dispatched) until WM_QUIT.
  void WaitMessage();
  // Posts to the waiting thread with wParam = this; 0 when no thread waits.
  int PostThreadMessageW(unsigned msg, void* lParam);
  int PostWndMsg(unsigned msg, WPARAM wParam, LPARAM lParam);
  // Ends WaitMessage in the waiting thread, if any.
  void ExitWait();

 protected:
  explicit CWinMsgTarget(const wchar_t* windowName = nullptr);

 private:
  std::unique_ptr<CWinMsgWindow> m_window;
  HWND m_hWnd = nullptr;
  std::shared_ptr<std::atomic<platform::ThreadId>> m_waitThread;
};

}  // namespace orinad
