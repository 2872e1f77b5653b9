/*
 * Test lookups over the headless backend's window list: find a live window by class name, skipping
 * those mid-destroy, then reach named controls through the window's paint manager.
 */
#include "window_test_util.h"

#include "kit/native/Backend.h"
#include "kit/native/WindowRecord.h"

namespace upgradetest {

HWND FindWindowByClass(const wchar_t* className) {
  for (HWND hWnd : kit::AllWindows()) {
    if (hWnd->window && !hWnd->destroying && std::wstring(hWnd->window->GetWindowClassName()) == className) return hWnd;
  }
  return nullptr;
}

kit::CControlUI* Control(HWND hWnd, const wchar_t* name) {
  if (!hWnd || !hWnd->window) return nullptr;
  // Only windows built on WindowImplBase have a paint manager; any other window yields null rather
  // than a control.
  auto* window = dynamic_cast<kit::WindowImplBase*>(hWnd->window);
  return window ? window->GetPaintManager().FindControl(name) : nullptr;
}

std::wstring ControlText(HWND hWnd, const wchar_t* name) {
  kit::CControlUI* control = Control(hWnd, name);
  return control ? std::wstring(control->GetText().GetData()) : std::wstring();
}

}  // namespace upgradetest
