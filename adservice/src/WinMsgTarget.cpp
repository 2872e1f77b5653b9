/*
 * The base of objects that receive messages on a message-only window registered with the server.
 * It can also run a thread message loop in WaitMessage, and other threads reach that loop through
 * the waiting thread's id.
 */
#include "adservice/WinMsgTarget.h"

#include "WinMsgWindow.h"

namespace orinad {

CWinMsgTarget::CWinMsgTarget(const wchar_t* windowName)
    : m_window(std::make_unique<CWinMsgWindow>()), m_waitThread(std::make_shared<std::atomic<platform::ThreadId>>(0)) {
  m_hWnd = m_window->Create(kit::HWND_MESSAGE, windowName ? windowName : L"", 0, 0, 0, 0, 0, 0);
  if (m_hWnd && CWinMsgServer::Instance()) CWinMsgServer::Instance()->Add(m_hWnd, this);
}

CWinMsgTarget::~CWinMsgTarget() {
  if (m_hWnd && CWinMsgServer::Instance()) CWinMsgServer::Instance()->Remove(m_hWnd);
  m_window.reset();  // destroys the window
  m_hWnd = nullptr;
}

int CWinMsgTarget::MsgProc(unsigned, WPARAM, LPARAM) { return 0; }

// The queue exists before the id is published, so a post made after the id is visible can be
// delivered. Messages are taken and dropped until WM_QUIT ends the loop.
void CWinMsgTarget::WaitMessage() {
  platform::EnsureThreadQueue();
  m_waitThread->store(platform::CurrentThreadId());
  platform::ThreadMessage msg;
  while (platform::GetThreadMessage(&msg)) {
  }
  m_waitThread->store(0);
}

// The target itself goes in wParam. The result is 0 while no thread waits.
int CWinMsgTarget::PostThreadMessageW(unsigned msg, void* lParam) {
  const platform::ThreadId thread = m_waitThread->load();
  if (!thread) return 0;
  return platform::PostThreadMessage(thread, msg, reinterpret_cast<WPARAM>(this), reinterpret_cast<LPARAM>(lParam)) ? 1
                                                                                                                    : 0;
}

int CWinMsgTarget::PostWndMsg(unsigned msg, WPARAM wParam, LPARAM lParam) {
  return kit::PostMessage(m_hWnd, msg, wParam, lParam) ? 1 : 0;
}

void CWinMsgTarget::ExitWait() {
  if (const platform::ThreadId thread = m_waitThread->load()) platform::PostThreadMessage(thread, WM_QUIT, 0, 0);
}

}  // namespace orinad
