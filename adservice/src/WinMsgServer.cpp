/*
 * A reference-counted singleton that maps hidden windows to their targets. WindowProc routes each
 * message through that map, and the class-registration flag lives exactly as long as the
 * singleton.
 */
#include "adservice/WinMsgServer.h"

#include <new>

#include "adservice/WinMsgTarget.h"
#include "kit/native/Window.h"

namespace orinad {

CWinMsgServer* CWinMsgServer::s_pSingleton = nullptr;

namespace {
// The kit has no class table of its own: the server keeps the class's registration.
bool g_classRegistered = false;
}  // namespace

bool CWinMsgServer::IsClassRegistered() { return g_classRegistered; }

int CWinMsgServer::Initialize() {
  if (!s_pSingleton) {
    g_classRegistered = true;
    s_pSingleton = new (std::nothrow) CWinMsgServer;
    if (!s_pSingleton) {
      g_classRegistered = false;
      return 0;
    }
  }
  ++s_pSingleton->m_refs;
  return 1;
}

// The result is 1 while references remain, on the last release whether the class was registered,
// and 0 when there is no server.
int CWinMsgServer::Uninitialize() {
  if (!s_pSingleton) return 0;
  if (--s_pSingleton->m_refs > 0) return 1;
  delete s_pSingleton;
  s_pSingleton = nullptr;
  const bool wasRegistered = g_classRegistered;
  g_classRegistered = false;
  return wasRegistered ? 1 : 0;
}

CWinMsgTarget* CWinMsgServer::Find(HWND hWnd) const {
  auto it = m_targets.find(hWnd);
  return it == m_targets.end() ? nullptr : it->second;
}

// A message the target handles returns 0. Anything else goes to the default procedure, so an
// unhandled WM_CLOSE destroys the window.
LRESULT CWinMsgServer::WindowProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  CWinMsgTarget* target = s_pSingleton ? s_pSingleton->Find(hWnd) : nullptr;
  if (target && target->MsgProc(msg, wParam, lParam)) return 0;
  return kit::DefWindowProc(hWnd, msg, wParam, lParam);
}

}  // namespace orinad
