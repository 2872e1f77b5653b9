#include "IWindow.h"

#include <memory>

#include "Log.h"
#include "platform/i18n.h"

namespace upgrade {

// An empty folder becomes "skin/"; the other names are stored as given.
IWindow::IWindow(std::wstring skinFolder, std::wstring skinFile, std::wstring className)
    : skinFolder_(skinFolder.empty() ? L"skin/" : std::move(skinFolder)),
      skinFile_(std::move(skinFile)),
      className_(std::move(className)) {}

void IWindow::Notify(kit::TNotifyUI& msg) {
  if (!msg.pSender) return;
  // The key joins the sender name and notification type, for example "BtnOK_click". Pairs with no
  // bound handler are ignored.
  const std::wstring key = std::wstring(msg.pSender->GetName().GetData()) + L"_" + msg.sType.GetData();
  const auto it = handlers_.find(key);
  if (it != handlers_.end()) it->second(msg);
}

void IWindow::BindNotify(const std::wstring& control, const std::wstring& type, Handler handler) {
  handlers_[control + L"_" + type] = std::move(handler);
}

bool IWindow::PostTextMessage(UINT msg, const std::wstring& text) {
  auto buffer = std::make_unique<std::wstring>(text);
  // wParam 1 marks a text message. The heap copy is released only after a successful post; on
  // failure the unique_ptr deletes it.
  if (!kit::PostMessage(m_hWnd, msg, 1, reinterpret_cast<LPARAM>(buffer.get()))) {
    Log().Error(L"PostMessage failed,error:%d", 1400);  // invalid window handle
    return false;
  }
  buffer.release();  // the receiver owns it now
  return true;
}

std::wstring IWindow::TakeText(LPARAM lParam) {
  // Takes ownership and deletes the buffer on return, so each posted text must be taken exactly
  // once. A null lParam gives empty text.
  std::unique_ptr<std::wstring> buffer(reinterpret_cast<std::wstring*>(lParam));
  return buffer ? *buffer : std::wstring();
}

// Example: work area right 1920 and bottom 1040, size 300x200, shift (-10,-10) gives x =
// 1920-10-300 = 1610 and y = 1040-10-200 = 830.
void IWindow::PlaceAtWorkAreaCorner(HWND hWnd, int width, int height, int dx, int dy) {
  RECT client{};
  kit::GetClientRect(hWnd, &client);
  int w = client.right - client.left + 1, h = client.bottom - client.top + 1;
  const bool resize = width > 0 || height > 0;
  if (width > 0) w = width;
  if (height > 0) h = height;
  const RECT work = kit::GetWorkArea();
  const int x = work.right + dx - w, y = work.bottom + dy - h;
  // Passing only one dimension keeps the other from the client rectangle. With neither, SWP_NOSIZE
  // keeps the current size and only moves the window.
  if (resize) {
    kit::SetWindowPos(hWnd, nullptr, x, y, w, h, kit::SWP_NOZORDER | kit::SWP_NOREDRAW);
  } else {
    kit::SetWindowPos(hWnd, nullptr, x, y, 0, 0, kit::SWP_NOREDRAW | kit::SWP_NOZORDER | kit::SWP_NOSIZE);
  }
}

UINT IWindow::ShowForTest() {
  if (!IsCreated()) Create(nullptr, _(L"升级程序"), kOverlappedStyle, kOverlappedExStyle);
  CenterWindow();
  return ShowModal();
}

LRESULT IWindow::HandleCustomMessage(UINT msg, WPARAM, LPARAM, BOOL& bHandled) {
  // Only the non-client double click is marked handled; other messages fall through, and 0 is
  // returned either way.
  bHandled = msg == kit::WM_NCLBUTTONDBLCLK;
  return 0;
}

}  // namespace upgrade
