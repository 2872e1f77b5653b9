/*
 * Drives the desktop pendant, a small always-on-top picture hanging from the top edge. Mouse
 * notifications on its one button "setbz" turn into drags, pulls and clicks. A click or full pull
 * triggers the quick change and swaps the pendant picture, and timers animate the drop and rise.
 * The constructor wires wallpaper pages and picture downloads from the core into the owned
 * CQuickChange. Callbacks from other threads are marshalled through m_life's poster. After
 * creation, timers confirm where the window manager placed the window and wait for the class list
 * before filling the quick-change reserve.
 */
#include "windows/PendantUI.h"

#include <algorithm>

#include "core/Companion.h"
#include "core/CoreModule.h"
#include "core/DataModule.h"
#include "core/DownloaderModule.h"
#include "core/HttpModule.h"
#include "core/PictureUrl.h"
#include "core/UpdateCheck.h"
#include "main/MainUI.h"
#include "platform/debug.h"
#include "windows/ClientWindows.h"
#include "windows/MenuUI.h"
#include "platform/i18n.h"

namespace lumora {

namespace {

// The four pictures the pendant shows in turn; g_pictureCounter is shared by every pendant
// instance.
constexpr int kPictures[] = {173, 174, 175, 207};
int g_pictureCounter = 0;  // UI thread

CCoreModule* Core() { return CCoreModule::Instance().get(); }

}  // namespace

// m_life is declared before m_downloads, so its poster exists when m_downloads is built. A null
// core leaves the constructor before any signal is connected.
CPendantUI::CPendantUI()
    : WindowImplBaseEx(kLayoutId, kClassName),
      m_changeHost(Core()),
      m_quick(&m_changeHost),
      m_downloads(Core() ? Core()->GetDownloader() : nullptr, m_life.GetPoster()) {
  SetControlTags(WindowTags::kPendant);
  CCoreModule* core = Core();
  if (!core) return;
  m_connections.emplace_back(core->GetHttp()->ConnectWallpaperPage(
      [this, poster = m_life.GetPoster()](std::vector<lumora_bizhi_struct> records, int, int, int, int, int code) {
        // Only the pendant's own page requests are forwarded; records are moved into the posted
        // task and handled on the UI thread.
        if (code != kReqPendantQuickPage && code != kReqPendantReservePage) return;
        poster.Post([this, records = std::move(records), code] { m_quick.OnWallpaperPage(records, code); });
      }));
  // The quick change downloads its pictures itself.
  m_downloads.Route(kReqPendantPicture, [this](int, bool failed, const std::wstring&) {
    // A download result is reduced to 1 for failed and 0 otherwise before it reaches the quick
    // change.
    m_quick.OnDownloaded(failed ? 1 : 0, kReqPendantPicture);
  });
}

// The lifetime guard is ended first, then the signal connections dropped, then the window
// destroyed.
CPendantUI::~CPendantUI() {
  m_life.End();
  m_connections.clear();
  if (kit::IsWindow(m_hWnd)) kit::DestroyWindow(m_hWnd);
}

HWND CPendantUI::CreatePendant() {
  // Tool window: no taskbar entry; no activation: the keyboard stays where it was;
  // layered: the picture's own alpha shows the desktop around the ornament.
  const DWORD exStyle = WS_EX_STATICEDGE | WS_EX_TOOLWINDOW | WS_EX_LAYERED | WS_EX_NOACTIVATE;
  // Created at the origin, then moved: with a 1920 px wide screen, the left edge goes to 1920-200
  // = 1720 and the top to -20.
  HWND hWnd = Create(nullptr, L"Lumora", WS_POPUP, exStyle, 0, 0, 40, 90);
  if (!hWnd) return nullptr;
  RECT rc{0, 0, 0, 0};
  kit::GetWindowRect(hWnd, &rc);
  const SIZE screen = kit::GetScreenSize();
  kit::SetWindowPos(hWnd, nullptr, screen.cx - kRightOffset, -kHangAbove, 0, 0, kit::SWP_NOSIZE | kit::SWP_NOZORDER);
  kit::SetWindowPos(hWnd, kit::HWND_TOPMOST, 0, 0, 0, 0, kit::SWP_NOMOVE | kit::SWP_NOSIZE);
  kit::ShowWindow(hWnd, SW_SHOWNOACTIVATE);
  // After 300 ms, OnTimer reads back where the window actually is.
  kit::SetTimer(hWnd, kPlacementTimer, 300);
  FillReserveOnceClassesKnown();
  return hWnd;
}

void CPendantUI::FillReserveOnceClassesKnown() {
  CCoreModule* core = Core();
  if (!core) return;
  // The reserve pages come from random classes: wait for the class list.
  if (core->GetData()->GetClassMap().empty()) {
    kit::SetTimer(m_hWnd, kReserveTimer, kReserveRetryMs);
    return;
  }
  // Killing a timer that was never set is harmless here; the first call can succeed at once.
  kit::KillTimer(m_hWnd, kReserveTimer);
  m_quick.FillReserve();
}

void CPendantUI::InitWindow() {
  BindNotify(L"setbz", L"buttondown", [this](kit::TNotifyUI) { OnButtonDown(); });
  BindNotify(L"setbz", L"mousemove", [this](kit::TNotifyUI) { OnDrag(); });
  BindNotify(L"setbz", L"buttonup", [this](kit::TNotifyUI) { OnButtonUp(); });
  BindNotify(L"setbz", L"click", [this](kit::TNotifyUI) { OnClick(); });
  BindNotify(L"setbz", L"contextmenu", [this](kit::TNotifyUI) { OpenMenu(); });
}

void CPendantUI::MoveTo(int x, int y) {
  kit::SetWindowPos(m_hWnd, kit::HWND_TOPMOST, x, y, 0, 0, kit::SWP_NOSIZE | kit::SWP_NOACTIVATE);
}

void CPendantUI::OnButtonDown() {
  // The window rectangle and cursor at press time are the reference for every later move.
  kit::GetWindowRect(m_hWnd, &m_downRect);
  kit::GetCursorPos(&m_downPoint);
  m_dragged = false;
  m_touched = true;
}

void CPendantUI::OnDrag() {
  POINT pt{0, 0};
  kit::GetCursorPos(&pt);
  const int dx = pt.x - m_downPoint.x, dy = pt.y - m_downPoint.y;
  if (std::abs(dx) > kDragSlop || std::abs(dy) > kDragSlop) m_dragged = true;
  const int width = m_downRect.right - m_downRect.left;
  // The vertical travel is bounded by the hanging and pulled tops. For example, hanging at -20
  // with a press at top -20 dragged 35 px down gives 15, clamped to 0.
  const int y = std::clamp<int>(m_downRect.top + dy, m_hangingTop, PulledTop());
  // Slid sideways onto any monitor: kept within the work area of the one under the pointer.
  const RECT area = kit::GetWorkAreaAt(pt);
  // The horizontal position is clamped into the work area, with the right bound first so that left
  // wins on a too-narrow area.
  const int x = std::max<int>(area.left, std::min<int>(m_downRect.left + dx, area.right - width));
  MoveTo(x, y);
}

void CPendantUI::OnButtonUp() {
  RECT rc{0, 0, 0, 0};
  kit::GetWindowRect(m_hWnd, &rc);
  // A release short of the pulled top leaves the pendant where it was dropped.
  if (rc.top < PulledTop()) return;  // not pulled all the way down
  kit::SetTimer(m_hWnd, kRiseTimer, kAnimationMs);
  POINT pt{0, 0};
  kit::GetCursorPos(&pt);
  // The change needs the pointer itself to have moved kPullDistance px down since the press, not
  // just the window.
  if (pt.y - m_downPoint.y >= kPullDistance) {
    ChangeNow();
    ShowNextPicture();
  }
}

void CPendantUI::OnClick() {
  // The release that ends a pull or a slide also "clicks": that was no click.
  if (m_dragged) return;
  // The button stays disabled until the rise timer brings the pendant back to its hanging top, so
  // clicks during the animation are ignored.
  if (kit::CControlUI* button = FindControl(L"setbz")) button->SetEnabled(false);
  kit::SetTimer(m_hWnd, kDropTimer, kAnimationMs);
  ChangeNow();
  ShowNextPicture();
}

void CPendantUI::ChangeNow() {
  if (!Core()) return;
  m_quick.QuickChange();
  platform::DebugOutputF("Lumora:pendant change %d", g_quickChangeCount.load());
}

int CPendantUI::PictureCounter() { return g_pictureCounter; }

// The counter wraps modulo 4; for example, counter 5 gives res='174'.
std::wstring CPendantUI::PictureImage(int counter) {
  return L"res='" + std::to_wstring(kPictures[counter % 4]) + L"' restype='png'";
}

void CPendantUI::ShowNextPicture() {
  if (auto* button = dynamic_cast<kit::CButtonUI*>(FindControl(L"setbz"))) {
    const std::wstring image = PictureImage(g_pictureCounter);
    button->SetNormalImage(image.c_str());
    button->SetHotImage(image.c_str());
    button->SetPushedImage(image.c_str());
    button->SetDisabledImage(image.c_str());
  }
  // The counter advances after the image is set, so the next call shows the following picture.
  ++g_pictureCounter;
}

void CPendantUI::OnTimer(kit::UINT_PTR id) {
  RECT rc{0, 0, 0, 0};
  kit::GetWindowRect(m_hWnd, &rc);
  // The drop moves 5 px per 50 ms tick until it passes the pulled top, is clamped there, then
  // hands over to the rise timer.
  if (id == kDropTimer) {
    int top = rc.top + kStep;
    if (top > PulledTop()) {
      top = PulledTop();
      kit::KillTimer(m_hWnd, kDropTimer);
      kit::SetTimer(m_hWnd, kRiseTimer, kAnimationMs);
    }
    MoveTo(rc.left, top);
  } else if (id == kRiseTimer) {
    int top = rc.top - kStep;
    // The rise ends at the hanging top and re-enables the button that OnClick disabled.
    if (top < m_hangingTop) {
      top = m_hangingTop;
      kit::KillTimer(m_hWnd, kRiseTimer);
      if (kit::CControlUI* button = FindControl(L"setbz")) button->SetEnabled(true);
    }
    MoveTo(rc.left, top);
  } else if (id == kReserveTimer) {
    FillReserveOnceClassesKnown();
  } else if (id == kPlacementTimer) {
    kit::KillTimer(m_hWnd, kPlacementTimer);
    // Window managers that keep windows below the top edge put it at 0: it
    // then hangs there with its handle visible and the drag range follows.
    if (rc.top != -kHangAbove && !m_touched) {
      m_hangingTop = 0;
      MoveTo(rc.left, 0);
      platform::DebugOutputF("Lumora:pendant placed at y=%d, hanging at 0", static_cast<int>(rc.top));
    }
  }
}

void CPendantUI::OnDisplayChange(int screenWidth) {
  (void)screenWidth;
  OnDisplayChanged();
  // Kept on the monitor it is on; when that one is gone or smaller, on the nearest.
  RECT rc{0, 0, 0, 0};
  kit::GetWindowRect(m_hWnd, &rc);
  // The probe point is the window's horizontal centre with its top clamped to 0, so a pendant
  // hanging above the screen still finds a monitor.
  const RECT area = kit::GetWorkAreaAt(POINT{(rc.left + rc.right) / 2, std::max<int>(rc.top, 0)});
  if (rc.right > area.right) MoveTo(area.right - (rc.right - rc.left) - kDisplayMargin, rc.top);
  else if (rc.left < area.left) MoveTo(area.left + kDisplayMargin, rc.top);
}

LRESULT CPendantUI::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
  if (uMsg == WM_SHOWWINDOW) {
    // Reports one code when the window is shown and another when it is hidden.
    ReportSoftStart(wParam ? 1007 : 1008);
  } else if (uMsg == WM_DISPLAYCHANGE) {
    OnDisplayChange(LOWORD(lParam));
  }
  return WindowImplBaseEx::HandleMessage(uMsg, wParam, lParam);
}

LRESULT CPendantUI::ResponseDefaultKeyEvent(WPARAM wParam) {
  return wParam == kit::VK_ESCAPE ? TRUE : FALSE;  // Escape does not close the pendant
}

void CPendantUI::HideToTray() { ShowPendant(false); }

void CPendantUI::OpenMenu() {
  // The menu deletes itself when it closes. The items capturing this rely on the pendant outliving
  // the actions posted to it.
  auto* menu = new CMenuUI(this);
  menu->AddItem(_(L"显示主界面"), MenuIcon(0), [] {
    if (CMainUI* main = FindMainWindow()) main->ShowMainWindow();
  });
  menu->AddItem(_(L"隐藏桌面悬窗"), MenuIcon(1), [this] { HideToTray(); });
  menu->AddItem(_(L"切换壁纸"), MenuIcon(2), [this] { ChangeNow(); });
  menu->AddItem(_(L"进入官网"), MenuIcon(3), [] { OpenWebSite(); });
  menu->AddItem(_(L"软件更新"), MenuIcon(5), [] {
    if (CMainUI* main = FindMainWindow()) main->LaunchUpdate();
  });
  menu->AddItem(_(L"退出"), MenuIcon(4), [] {
    if (CMainUI* main = FindMainWindow()) main->RemoveTrayIcon();
    // Ends the client's message loop; the client then sends its exit reports.
    kit::PostQuitMessage(0);
  });
  menu->Run();
}

}  // namespace lumora
