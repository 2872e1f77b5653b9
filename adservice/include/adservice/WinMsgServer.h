// CWinMsgServer: the process-wide server behind CWinMsgTarget. It owns the
// window class "OrinNetworkWinMsgClassName" (registered while the server
// lives) and the map from hidden window to target; its window procedure hands
// each message to the target's MsgProc and lets the default procedure have
// what the target leaves. Targets are made, served and destroyed on one thread.
#pragma once
#include <unordered_map>

#include "platform/wintypes.h"

namespace orinad {

class CWinMsgTarget;

constexpr const wchar_t* kWinMsgClassName = L"OrinNetworkWinMsgClassName";

class CWinMsgServer {
 public:
  // First call registers the class and makes the server; every call adds a reference. 1, or 0 on failure.
  static int Initialize();
  // Drops a reference: 0 without a server, 1 while references remain; the last
  // one frees the server and unregisters the class (its result).
  static int Uninitialize();
  static CWinMsgServer* Instance() { return s_pSingleton; }
  static bool IsClassRegistered();

  // The window procedure of the class.
  static LRESULT WindowProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam);

  void Add(HWND hWnd, CWinMsgTarget* target) { m_targets[hWnd] = target; }
  void Remove(HWND hWnd) { m_targets.erase(hWnd); }
  CWinMsgTarget* Find(HWND hWnd) const;
  int RefCount() const { return m_refs; }

 private:
  CWinMsgServer() = default;

  static CWinMsgServer* s_pSingleton;
  int m_refs = 0;
  std::unordered_map<HWND, CWinMsgTarget*> m_targets;
};

}  // namespace orinad
