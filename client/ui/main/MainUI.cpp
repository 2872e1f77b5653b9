// The main window's frame: construction and start-up, the notification
// table of the header, window messages and timers, automatic change and
// local pictures, the notification-area icon and exit.
#include "main/MainUI.h"

#include <cstdlib>

#include "core/ClientExit.h"
#include "core/ConfigModule.h"
#include "core/CoreModule.h"
#include "core/DataModule.h"
#include "core/DownloaderModule.h"
#include "core/FileUtil.h"
#include "core/HttpModule.h"
#include "core/KernelModule.h"
#include "core/UpdateCheck.h"
#include "tips/MsgBoxUI.h"
#include "tips/SmalTipWin.h"
#include "platform/debug.h"
#include "platform/encoding.h"
#include "platform/process.h"
#include "platform/product_files.h"
#include "platform/services.h"
#include "platform/i18n.h"

namespace lumora {

using kit::CControlUI;
using kit::TNotifyUI;

namespace {

// Instance may hold no core, so every caller below checks for null.
CCoreModule* Core() { return CCoreModule::Instance().get(); }

constexpr const wchar_t* kAutoStopLook = L"res='169' restype='png' source='138,0,207,14'";

}  // namespace

// A function-local static, built on first call and shared by every main window; hooks left empty
// make the window fall back to its own message box, tray menu and update tip.
MainWindowHooks& GetMainWindowHooks() {
  static MainWindowHooks hooks;
  return hooks;
}

// Members are built in their declaration order: m_life comes before m_downloads and the parts, so
// its poster exists when they take it, and m_grid comes before the class bar and search, which
// hold a reference to it.
CMainUI::CMainUI(bool startHidden)
    : WindowImplBaseEx(kLayoutId, kClassName),
      m_startHidden(startHidden),
      m_changeHost(Core()),
      m_autoChange(&m_changeHost),
      m_downloads(Core() ? Core()->GetDownloader() : nullptr, m_life.GetPoster()),
      m_grid(*this, m_downloads, m_life.GetPoster()),
      m_classBar(*this, m_grid, m_life.GetPoster()),
      m_search(*this, m_grid, m_life.GetPoster()),
      m_collections(*this) {
  SetControlTags(WindowTags::kMainWindow);
  SwallowCaptionMaximise(true);
  ConnectCore();
}

CMainUI::~CMainUI() {
  // The poster ends first, so tasks that worker threads post from now on never reach a
  // half-destroyed window; dropping the connections then stops core signals calling in.
  m_life.End();
  m_connections.clear();
  m_activation.Close();
  RemoveTrayIcon();
  m_grid.DestroyPageTip();
  if (kit::IsWindow(m_hWnd)) kit::DestroyWindow(m_hWnd);
}

HWND CMainUI::CreateMainWindow() {
  // WS_VISIBLE is added only when not started hidden; the window can still be shown later from the
  // tray or the activation listener.
  const DWORD style = m_startHidden ? kWindowStyle : WS_VISIBLE | kWindowStyle;
  return Create(nullptr, L"Lumora", style, WS_EX_STATICEDGE, 0, 0, 0, 0);
}

// The slots of the frame's own jobs; the parts connect theirs.
void CMainUI::ConnectCore() {
  CCoreModule* core = Core();
  if (!core) return;
  const WindowLife::Poster poster = m_life.GetPoster();
  // Each failed request arrives here with its request code, and OnRequestError chooses what to
  // show.
  m_connections.emplace_back(core->GetHttp()->ConnectRequestError([this, poster](std::wstring text, int code) {
    poster.Post([this, text, code] { OnRequestError(text, code); });
  }));
  m_connections.emplace_back(core->GetHttp()->ConnectWallpaperPage(
      [this, poster](std::vector<lumora_bizhi_struct> records, int, int, int, int, int code) {
        // Only automatic-change pages are taken here; the grid and the search connect their own
        // slots for other codes.
        if (code != kReqAutoPage) return;
        poster.Post([this, records = std::move(records), code] { m_autoChange.OnWallpaperPage(records, code); });
      }));
  // Automatic change downloads its pictures itself.
  m_downloads.Route(kReqAutoPicture, [this](int, bool failed, const std::wstring& localPath) {
    // The downloader's failure flag becomes 1 and success 0 for CAutoChange.
    m_autoChange.OnDownloaded(failed ? 1 : 0, localPath, kReqAutoPicture);
  });
  m_connections.emplace_back(core->GetKernel()->ConnectFileFound(
      [this, poster](std::wstring path, int code) { poster.Post([this, path, code] { OnFileFound(path, code); }); }));
  m_connections.emplace_back(core->GetKernel()->ConnectFolderEmpty([this, poster](std::wstring folder, int code) {
    poster.Post([this, folder, code] { OnFolderEmpty(folder, code); });
  }));
  m_connections.emplace_back(core->GetConfig()->ConnectCacheState(
      [this, poster](int code, int state) { poster.Post([this, code, state] { OnCacheState(code, state); }); }));
}

void CMainUI::InitWindow() {
  m_classBar.Bind();
  BindNotifications();
  MainWindowHooks& hooks = GetMainWindowHooks();
  if (hooks.createPendant) hooks.createPendant(*this);
  SetIcon(kIconId);
  // The cache check runs every kCacheCheckMs until the first cache-state answer, which kills this
  // timer.
  kit::SetTimer(m_hWnd, kTimerCache, kCacheCheckMs);
  kit::SetTimer(m_hWnd, kTimerStateCheck, CStateWatch::kPeriodMs);
  // A stored automatic change is restored by running the same toggle the "auto" button runs.
  if (Core() && Core()->GetConfig()->GetAutoChange()) ToggleAutoChange();
  m_activation.CreateListener(m_hWnd, [](HWND target, std::int32_t value) {
    // Listener thread: the window belongs to the UI thread, so post.
    if (value == ActivationChannel::kShowMainWindow) kit::PostMessage(target, kMsgTrayCallback, 0, WM_LBUTTONDBLCLK);
  });
  CenterWindow();
  // If this request fails, OnRequestError offers a retry under kReqClassList.
  if (Core()) Core()->GetHttp()->RequestAllClass();
  m_collections.Create();
  m_grid.CreatePageTip();
  // Without the pendant the icon is the way back to a hidden window.
  if (!hooks.createPendant) AddTrayIcon();
}

void CMainUI::OnFinalMessage(HWND hWnd) {
  m_activation.Close();
  WindowImplBaseEx::OnFinalMessage(hWnd);
}

void CMainUI::BindNotifications() {
  m_collections.Bind();
  // The close button hides the window instead of closing it, as OnClose and Escape also do.
  BindNotify(L"closebtn", L"click", [this](TNotifyUI) { kit::ShowWindow(m_hWnd, SW_HIDE); });
  BindNotify(L"minbtn", L"click", [this](TNotifyUI) { kit::ShowWindow(m_hWnd, SW_MINIMIZE); });
  BindNotify(L"setbtn", L"click", [this](TNotifyUI) {
    if (GetMainWindowHooks().openSettings) GetMainWindowHooks().openSettings(*this, 0);
  });
  BindNotify(L"selectclass", L"click", [this](TNotifyUI) {
    if (GetMainWindowHooks().openSettings) GetMainWindowHooks().openSettings(*this, 1);
  });
  m_grid.Bind();
  m_search.Bind();
  BindNotify(L"auto", L"click", [this](TNotifyUI) { ToggleAutoChange(); });
  // While dragging only the label follows the slider; the timer restarts and the position is
  // stored only when the value is final.
  BindNotify(L"slider", L"valuechanging", [this](TNotifyUI msg) {
    auto* slider = static_cast<kit::CSliderUI*>(msg.pSender);
    if (CControlUI* label = FindControl(L"seconds")) label->SetText(IntervalLabel(slider->GetValue()).c_str());
  });
  BindNotify(L"slider", L"valuechanged",
             [this](TNotifyUI msg) { ApplyInterval(static_cast<kit::CSliderUI*>(msg.pSender)->GetValue(), true); });
  BindNotify(L"localbz", L"click", [this](TNotifyUI) { SetLocalPicture(); });
}

// ---- core slots ----

void CMainUI::OnRequestError(const std::wstring& text, int requestCode) {
  platform::DebugOutputF("Lumora:request %d failed: %s", requestCode, platform::WideToUtf8(text).c_str());
  switch (requestCode) {
    case kReqClassList:
      // A result of 2 from the message box asks for the class list again; any other result drops
      // it.
      if (ShowMessage(_(L"获取分类信息出错啦!"), _(L"点击这里重试再试一下")) == 2 && Core())
        Core()->GetHttp()->RequestAllClass();
      break;
    case kReqGridPage: ShowMessage(_(L"获取壁纸信息错误啦!")); break;
    case kReqGridSet: ShowMessage(_(L"壁纸下载信息出错啦!您可以重试一下")); break;
    case kReqSearchPage: m_search.OnFailed(text); break;
    default: break;
  }
}

void CMainUI::OnFileFound(const std::wstring& path, int requestCode) {
  if (requestCode == kReqAutoRandomFavourite || requestCode == kReqAutoRandomLocal) {
    m_autoChange.OnFileFound(path, requestCode);
  } else {
    m_collections.OnFileFound(path, requestCode);
  }
}

void CMainUI::OnFolderEmpty(const std::wstring& folder, int requestCode) {
  m_collections.OnFolderEmpty(folder, requestCode);
  // The empty folder is also reported as an error with the folder path as text, so a code in the
  // switch shows its message and any other only reaches the debug output.
  OnRequestError(folder, requestCode);
}

void CMainUI::OnCacheState(int requestCode, int state) {
  // The timer is killed before the code is checked, so any cache-state answer ends the periodic
  // check.
  kit::KillTimer(m_hWnd, kTimerCache);
  if (requestCode != kReqCacheCheck) return;
  std::wstring text;
  // States other than these two show no prompt.
  if (state == CConfigModule::kCacheDiskLow) text = _(L"硬盘空间不足，是否清除Lumora的缓存？");
  else if (state == CConfigModule::kCacheTooBig) text = _(L"Lumora缓存已达到512M，是否清除缓存？");
  else return;
  if (GetMainWindowHooks().openClearPrompt) GetMainWindowHooks().openClearPrompt(*this, text);
}

// ---- messages ----

void CMainUI::OnTimer(kit::UINT_PTR id) {
  // One-shot: the timer is killed before the bar is built, so Build runs once per show.
  if (id == kTimerClassBar) {
    kit::KillTimer(m_hWnd, kTimerClassBar);
    m_classBar.Build();
  } else if (id == CAutoChange::kTimerId) {
    m_autoChange.Tick();
  } else if (id == kTimerCache) {
    if (Core()) Core()->GetConfig()->CheckCache(kReqCacheCheck);
  } else if (id == kTimerStateCheck) {
    m_stateWatch.Check();
  }
}

LRESULT CMainUI::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
  // Showing the window while a class list waits starts the build delay, then falls through so the
  // base class still handles the show.
  if (uMsg == WM_SHOWWINDOW && wParam == 1 && m_classBar.HasPendingList()) {
    kit::SetTimer(m_hWnd, kTimerClassBar, kClassBarDelayMs);
  } else if (uMsg == kMsgTrayCallback) {
    OnTrayCallback(lParam);
    return 0;
  } else if (uMsg == kMsgShowUpdateTip) {
    ShowUpdateTip(wParam == 1);
    return 0;
  }
  return WindowImplBaseEx::HandleMessage(uMsg, wParam, lParam);
}

void CMainUI::OnTrayCallback(LPARAM mouseMessage) {
  if (mouseMessage == WM_LBUTTONDBLCLK) {
    ShowMainWindow();
  } else if (mouseMessage == WM_RBUTTONDOWN) {
    POINT pt{0, 0};
    kit::GetCursorPos(&pt);
    // The tray passes no position with the message, so the current cursor position stands in for
    // the click point.
    OnTrayRightClick(pt);
  }
}

void CMainUI::ShowUpdateTip(bool fromStartCheck) {
  // The check at start: the option "autoupdate" may have been switched off since.
  if (fromStartCheck && Core() && !Core()->GetConfig()->GetAutoUpdate()) return;
  if (GetMainWindowHooks().showUpdateTip) {
    GetMainWindowHooks().showUpdateTip(*this);
    return;
  }
  const bool packaged = Core() && platform::IsPackageManaged(Core()->Options().programDir);
  SmalTipWin tip;
  // A packaged install only gets a tip; choosing upgrade starts LaunchUpgrade with true.
  if (tip.ShowUpdateTip(packaged) == SmalTipWin::kUpgrade && Core()) LaunchUpgrade(true, Core()->Options().programDir);
}

LRESULT CMainUI::ResponseDefaultKeyEvent(WPARAM wParam) {
  if (wParam == kit::VK_ESCAPE) {
    kit::ShowWindow(m_hWnd, SW_HIDE);
    return TRUE;
  }
  return FALSE;
}

LRESULT CMainUI::OnClose(UINT, WPARAM, LPARAM, BOOL& bHandled) {
  // Closing only hides: the client stays in the notification area.
  kit::ShowWindow(m_hWnd, SW_HIDE);
  bHandled = TRUE;
  return 0;
}

// ---- tray and exit ----

void CMainUI::AddTrayIcon(const std::wstring& tip, const std::wstring& balloonTitle, const std::wstring& balloonText) {
  if (!m_tray) {
    // The icon is made once; later calls only change its tooltip, visibility and balloon. If the
    // desktop gives no icon, nothing is shown.
    m_tray = kit::Desktop().CreateTrayIcon();
    if (!m_tray) return;
    m_tray->SetIcon(std::to_wstring(kIconId), L"PNG");
    HWND hWnd = m_hWnd;
    // Clicks are posted as the tray callback message, so they take the same path through
    // HandleMessage as the activation listener.
    m_tray->onDoubleClick = [hWnd](POINT) { kit::PostMessage(hWnd, kMsgTrayCallback, 0, WM_LBUTTONDBLCLK); };
    m_tray->onClick = m_tray->onDoubleClick;
    // Without the showTrayMenu hook no right-click handler is set, and the icon uses the menu
    // below instead.
    if (GetMainWindowHooks().showTrayMenu) m_tray->onRightClick = [this](POINT pt) { OnTrayRightClick(pt); };
    // The desktop's own menu, where the icon cannot open ours (an AppIndicator shows no other).
    if (GetMainWindowHooks().trayMenuItems) {
      m_tray->SetMenu(GetMainWindowHooks().trayMenuItems(*this));
    } else {
      // Each command runs later on the UI thread.
      auto later = [this](void (CMainUI::*command)()) {
        // Each menu entry posts its member function as a task, so the command runs after the menu
        // callback has returned.
        return [this, command] { PostTask([this, command] { (this->*command)(); }); };
      };
      m_tray->SetMenu({{_(L"显示主界面"), later(&CMainUI::ShowMainWindow)},
                       {_(L"切换壁纸"), later(&CMainUI::ChangeWallpaperNow)},
                       {_(L"进入官网"), later(&CMainUI::OpenWebSite)},
                       {_(L"软件更新"), later(&CMainUI::LaunchUpdate)},
                       {_(L"退出"), later(&CMainUI::ExitNow)}});
    }
  }
  m_tray->SetTooltip(tip);
  m_tray->SetVisible(true);
  if (!balloonTitle.empty() || !balloonText.empty()) m_tray->ShowBalloon(balloonTitle, balloonText, kBalloonMs);
}

void CMainUI::RemoveTrayIcon() {
  if (m_tray) m_tray->SetVisible(false);
  // reset destroys the icon, so HasTrayIcon is false afterwards and AddTrayIcon builds a new one.
  m_tray.reset();
}

void CMainUI::OnTrayRightClick(POINT pt) {
  // A hook that returns true has shown its menu; otherwise the window itself is shown.
  if (GetMainWindowHooks().showTrayMenu && GetMainWindowHooks().showTrayMenu(*this, pt)) return;
  ShowMainWindow();  // without a menu the icon at least brings the window back
}

void CMainUI::ShowMainWindow() {
  // Both calls are made so a hidden window and a minimized one each come back at normal size.
  kit::ShowWindow(m_hWnd, SW_SHOWNORMAL);
  kit::ShowWindow(m_hWnd, SW_RESTORE);
  kit::SetForegroundWindow(m_hWnd);
  kit::SetFocus(m_hWnd);
}

void CMainUI::ChangeWallpaperNow() {
  if (!Core()) return;
  CDataModule* data = Core()->GetData();
  int id = data->PickRandomClass();
  // -1 means no class could be picked, and nothing is requested.
  if (id == -1) return;
  if (data->IsSubClass(id)) {
    lumora_subclass_struct sub = data->GetSubClass(id);
    // A sub-class is asked for under its parent class with its own name as the word and its id as
    // the sub-class id; a sub-class without a name is skipped.
    if (!sub.name.empty()) Core()->GetHttp()->RequestWallpapers(sub.parentId, sub.name, kReqAutoPage, id, 0, kPageSize);
  } else {
    Core()->GetHttp()->RequestWallpapers(id, L"", kReqAutoPage, -1, 0, kPageSize);
  }
}

void CMainUI::OpenWebSite() { platform::ShellOpen(platform::ServiceBaseUrl(platform::Service::WebSite)); }

void CMainUI::LaunchUpdate() {
  if (!Core()) return;
  const CoreOptions& options = Core()->Options();
  if (!platform::IsPackageManaged(options.programDir)) {
    LaunchUpgrade(false, options.programDir);
    return;
  }
  // The package manager updates this copy: the check runs and the tip says where to go.
  HWND hWnd = m_hWnd;
  // The finished check posts kMsgShowUpdateTip with wParam 0, so ShowUpdateTip runs on the UI
  // thread and ignores the autoupdate option.
  Core()->GetKernel()->StartUpdateCheck(options.programDir, options.updateUrl,
                                        [hWnd] { kit::PostMessage(hWnd, kMsgShowUpdateTip, 0, 0); });
}

void CMainUI::ExitNow() {
  RemoveTrayIcon();
  m_activation.Close();
  ExitClientNow(0);
}

int CMainUI::ShowMessage(const std::wstring& text, const std::wstring& link) {
  platform::DebugOutputF("Lumora:%s", platform::WideToUtf8(text).c_str());
  if (GetMainWindowHooks().messageBox) return GetMainWindowHooks().messageBox(m_hWnd, text, link);
  // Without the hook the built-in box's result is returned, so callers such as the class-list
  // retry see the same values either way.
  return static_cast<int>(CMsgBoxUI::Show(m_hWnd, text.c_str(), link.c_str()));
}

std::wstring CMainUI::IntervalLabel(int position) { return CAutoChange::IntervalLabel(position); }

// Base-10 parse: "12" gives 12; text with no leading digits gives 0.
int CMainUI::IdOf(const kit::CDuiString& userData) { return std::wcstol(userData.GetData(), nullptr, 10); }

std::wstring CMainUI::FileNameOf(const std::wstring& url) {
  size_t cut = url.find_last_of(L"/\\");
  std::wstring name = cut == std::wstring::npos ? url : url.substr(cut + 1);
  size_t query = name.find_first_of(L"?#");
  if (query != std::wstring::npos) name.erase(query);
  return name;
}

// ---- automatic change and local pictures ----

void CMainUI::ToggleAutoChange() {
  auto* button = dynamic_cast<kit::CButtonUI*>(FindControl(L"auto"));
  auto* slider = dynamic_cast<kit::CSliderUI*>(FindControl(L"slider"));
  if (!button || !Core()) return;
  // The slider is set to the stored position in both directions, so it shows the saved interval.
  const int position = m_autoChange.StoredPosition();
  if (slider) slider->SetValue(position);
  CControlUI* autoclass = FindControl(L"autoclass");
  // User data "start" marks automatic change as stopped; this branch starts it and flips the mark
  // to "stop".
  if (button->GetUserData() == L"start") {
    ApplyInterval(position, true);
    button->SetUserData(L"stop");
    button->SetNormalImage(kAutoStopLook);
    button->SetHotImage(kAutoStopLook);
    button->SetPushedImage(kAutoStopLook);
    if (autoclass) autoclass->SetVisible(true);
    Core()->GetConfig()->SetAutoChange(true);
  } else {
    // Stopping kills the change timer and clears the stored flag; the position stays stored.
    kit::KillTimer(m_hWnd, CAutoChange::kTimerId);
    button->SetUserData(L"start");
    button->SetNormalImage(L"res='169' restype='png' source='0,0,69,14'");
    button->SetHotImage(L"res='169' restype='png' source='69,0,138,14'");
    button->SetPushedImage(L"res='169' restype='png' source='138,0,207,14'");
    if (autoclass) autoclass->SetVisible(false);
    Core()->GetConfig()->SetAutoChange(false);
  }
}

void CMainUI::ApplyInterval(int position, bool store) {
  if (CControlUI* label = FindControl(L"seconds")) label->SetText(IntervalLabel(position).c_str());
  kit::SetTimer(m_hWnd, CAutoChange::kTimerId, CAutoChange::IntervalMs(position));
  // The position is written to the config only when store is set.
  if (store && Core()) Core()->GetConfig()->SetAutoChangeTime(position);
}

void CMainUI::SetLocalPicture() {
  std::vector<std::wstring> files;
  if (!kit::Desktop().FileDialogs().OpenFiles(m_hWnd, L"", {{_(L"图像文件"), PictureMimeTypes()}}, false, &files) ||
      files.empty())
    return;
  // Only the first chosen file is used; without a core the copy folder is empty.
  m_grid.SetWallpaperWithRetry(files.front(), Core() ? Core()->GetConfig()->GetLocalPath() : L"");
}

}  // namespace lumora
