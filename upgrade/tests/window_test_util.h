// Headless window helpers: actions run from window timers (so they happen
// inside modal runs), and windows found by class name.
#pragma once
#include <functional>
#include <map>
#include <string>

#include "kit/UIlib.h"
#include "kit/host/HeadlessHost.h"

namespace upgradetest {

// Runs each action when its timer (virtual milliseconds) comes due.
class Later : public kit::CWindowWnd {
 public:
  Later() { Create(nullptr, L"later", WS_POPUP, 0, 0, 0, 1, 1); }
  ~Later() override {
    if (kit::IsWindow(m_hWnd)) kit::DestroyWindow(m_hWnd);
  }
  kit::LPCTSTR GetWindowClassName() const override { return L"UpgradeTestLater"; }
  void At(UINT ms, std::function<void()> action) {
    const UINT id = ++next_;
    actions_[id] = std::move(action);
    kit::SetTimer(m_hWnd, id, ms);
  }
  LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override {
    if (msg == WM_TIMER && actions_.count(wParam)) {
      kit::KillTimer(m_hWnd, wParam);
      auto action = std::move(actions_[wParam]);
      actions_.erase(wParam);
      action();
      return 0;
    }
    return kit::CWindowWnd::HandleMessage(msg, wParam, lParam);
  }

 private:
  UINT next_ = 0;
  std::map<WPARAM, std::function<void()>> actions_;
};

// The live window of that class, or null.
HWND FindWindowByClass(const wchar_t* className);
// The text of a named control of a kit window ("" when there is none).
std::wstring ControlText(HWND hWnd, const wchar_t* name);
kit::CControlUI* Control(HWND hWnd, const wchar_t* name);

}  // namespace upgradetest
