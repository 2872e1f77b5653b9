/*
 * Drives the upgrade's main window and its worker thread. Start shows the window and starts
 * DownloadThread. That thread downloads, querying first when the engine asks, then polls progress
 * until the named event fires, and then installs and runs the registry actions. It only posts
 * messages, which HandleMessage turns into pages, progress and error labels. The threads share the
 * atomics stop_, state_ and pollingAllowed_ and the mutex-guarded error text. Stop must come
 * before destruction, and the destructor ensures it. The buttons lead through the confirm dialog,
 * tray icon and tip to Program::Exit.
 */
#include "MainWin.h"

#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "ConfirmWin.h"
#include "Log.h"
#include "ProcessModules.h"
#include "Program.h"
#include "TarnUpdate.h"
#include "UpgradeContext.h"
#include "WindowMessages.h"
#include "framework/io/path.h"
#include "platform/debug.h"
#include "platform/i18n.h"

namespace upgrade {
namespace {

// The tray icon goes away before the product's processes are stopped.
constexpr UINT WM_REMOVE_TRAY = WM_USER + 0x300;
// The nap length while the confirm dialog has paused polling.
constexpr int kDisallowedPollMs = 50;
// How long CancelDownload waits for the engine to set the event. A timeout is only logged.
constexpr int kCancelWaitMs = 10000;
constexpr DWORD kErrorColor = 0xFFFF0000;

}  // namespace

MainWin::MainWin(Program& program, UpgradeContext& context, TarnUpdate& engine)
    : IWindow(L"", L"main.xml", L"CMainWin"), program_(program), context_(context), engine_(engine) {
  BindNotify(L"BtnMin", L"click", [this](kit::TNotifyUI&) { OnMinimise(); });
  BindNotify(L"BtnCancel", L"click", [this](kit::TNotifyUI&) { OnCancel(); });
  // In kFailed the close button does nothing, so only BtnCancel leads to OnCancel.
  BindNotify(L"BtnClose", L"click", [this](kit::TNotifyUI&) {
    if (state_ == kFailed || state_ == 4) return;
    OnCancel();
  });
  BindNotify(L"BtnExperience", L"click", [this](kit::TNotifyUI&) { OnExperience(); });
}

// Joins the worker so it never runs on after the window and the references it uses.
MainWin::~MainWin() { Stop(); }

bool MainWin::Start() {
  if (!IsCreated()) Create(nullptr, _(L"升级程序"), kOverlappedStyle, kOverlappedExStyle);
  CenterWindow();
  ShowWindow(true, true);
  // Without "tabPage", Start fails before any thread is started.
  if (!m_PaintManager.FindControl(L"tabPage")) {
    SetErrorText(L"internal ui error");
    return false;
  }
  SelectPage(kPageDownload);
  // After a Stop has joined, thread_ is no longer joinable and a new thread may start. stop_ is
  // cleared first so that thread does not end at once.
  if (!thread_.joinable()) {
    stop_ = false;
    thread_ = std::thread(&MainWin::DownloadThread, this);
  }
  SetErrorText(L"");
  return true;
}

void MainWin::Stop() {
  // The worker checks stop_ only in and after the polling loop. Before it, and during install,
  // join simply waits for the thread to finish.
  stop_ = true;
  if (thread_.joinable()) thread_.join();
}

std::wstring MainWin::ErrorText() const {
  std::lock_guard<std::mutex> lock(errorMutex_);
  return errorText_;
}

void MainWin::SetErrorText(const std::wstring& text) {
  std::lock_guard<std::mutex> lock(errorMutex_);
  errorText_ = text;
}

void MainWin::Post(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (!kit::PostMessage(m_hWnd, msg, wParam, lParam)) Log().Error(L"PostMessage failed,error:%d", 1400);
}

// Example: code 7 is logged as "<message>,错误码:7". The outcome is recorded before the post, and
// wParam WM_UPGRADE_PROGRESS tells the handler this failure is in the download phase.
void MainWin::FailDownload(int code) {
  // The log and the report keep the product's own text; the window shows it translated.
  const std::wstring text = System::Format(L"%s,错误码:%d", TarnUpdate::GetMessage(code), code);
  Log().Error(L"%s", text);
  SetErrorText(System::Format(_(L"%s,错误码:%d"), platform::TranslateText(TarnUpdate::GetMessage(code)), code));
  program_.SetOutcome(code, text);
  Post(WM_UPGRADE_FAILED, WM_UPGRADE_PROGRESS);
}

void MainWin::DownloadThread() {
  // This thread's log texts name it by its older names, do_download_update_thr
  // and do_download; they stay as they are for those who read the log.
  Log().Info(L"MainWin::do_download_update_thr");
  // The process id in the name keeps each upgrader's event separate.
  event_ = platform::NamedEvent::Create("lumora-upgrade-" + std::to_string(::getpid()), true, false);
  if (!event_) {
    Log().Error(L"CreateEvent failed,%d", errno);  // the named event above could not be made
    return;
  }
  state_ = kDownloading;
  HANDLE event = reinterpret_cast<HANDLE>(event_.get());
  int result = engine_.DownloadUpdate(event);
  // The engine asks for a query first. The code then queries, fetches the target version if it is
  // unknown, resets the event and retries the download once; any further failure goes to
  // FailDownload.
  if (result == kResultQueryFirst) {
    Log().Info(L"DownloadUpdate failed,%s", TarnUpdate::GetMessage(kResultQueryFirst));
    int isInstaller = 0;
    result =
        engine_.QueryUpdate(context_.configuration.HostUrl(), context_.productVersion, context_.channel, &isInstaller);
    if (result != kResultSuccess) return FailDownload(result);
    if (context_.TargetVersion().empty()) {
      std::wstring error;
      if (!program_.FetchTargetVersion(&error)) {
        Log().Error(L"%s", error);
        SetErrorText(error);
        program_.SetOutcome(kResultInvalidPackage, error);
        Post(WM_UPGRADE_FAILED, WM_UPGRADE_PROGRESS);
        return;
      }
    }
    event_->Reset();
    result = engine_.DownloadUpdate(event);
  }
  if (result != kResultSuccess) return FailDownload(result);

  const int interval = context_.configuration.LoadSpaceTime();
  // Each pass does one of three things: it cancels on stop, naps while polling is paused, or waits
  // up to the interval for the event. On a timeout it reads the task state to report progress.
  for (;;) {
    if (stop_) {
      CancelDownload();
      return;
    }
    if (!pollingAllowed_) {
      std::this_thread::sleep_for(std::chrono::milliseconds(kDisallowedPollMs));
      continue;
    }
    if (event_->Wait(interval)) break;
    TaskState task{};
    const int got = engine_.GetTasksState(&task);
    if (got != 0) {
      platform::DebugOutput("Upgrade:do_download_update_thr.GetTasksState failed");
      CancelDownload();
      return FailDownload(kResultDownloadFailed);
    }
    if (task.received > 0 && task.total > 0) {
      // Example: 3,000,000 received of 12,000,000 gives 25. Nothing is posted until both counts
      // are positive.
      const int percent = static_cast<int>(static_cast<double>(task.received) / task.total * 100.0);
      Post(WM_UPGRADE_PROGRESS, static_cast<WPARAM>(task.total), percent);
    }
  }
  // Stop arrived just as the event fired: leave without failing or installing.
  if (stop_) return;
  // The event also ends a failed or cancelled download: only a verified package goes on.
  TaskState task{};
  if (engine_.GetTasksState(&task) != 0 || task.state != kTaskReady) {
    const int code = engine_.GetErrorCode();
    // The engine's positive error code is used when there is one, otherwise the generic download
    // failure.
    return FailDownload(code > 0 ? code : kResultDownloadFailed);
  }
  Post(WM_UPGRADE_DOWNLOADED);
  state_ = kDownloaded;

  Log().Info(L"MainWin::do_download completed");
  Post(WM_UPGRADE_INSTALLING);
  int needQuit = 0;
  // Only the value 1 stops the configured processes before install; any other value skips that
  // step.
  engine_.GetIsNeedQuit(&needQuit);
  Log().Info(L"获取重启参数:isNeedQuit=%d", needQuit);
  if (needQuit == 1) QuitModules();

  int needRestart = 0;
  result = engine_.ApplyUpdate(&needRestart);
  if (result != kResultSuccess) {
    const std::wstring text = System::Format(L"安装过程错误,错误码:%d", result);
    Log().Error(L"%s", text);
    SetErrorText(System::Format(_(L"安装过程错误,错误码:%d"), result));
    program_.SetOutcome(result, text);
    // wParam WM_UPGRADE_INSTALLING makes the handler use the install-phase labels.
    Post(WM_UPGRADE_FAILED, WM_UPGRADE_INSTALLING);
    return;
  }
  // Registry actions run only after a successful apply; their result is not checked here.
  System::Win32::RunRegistryActions(context_.configuration.RegItems(), Log(), context_.is64BitSystem);
  program_.SetOutcome(kResultSuccess, TarnUpdate::GetMessage(kResultSuccess));
  Log().Info(L"upgrade finished: %s -> %s", context_.productVersion, context_.TargetVersion());
  Post(WM_UPGRADE_FINISHED);
}

void MainWin::CancelDownload() {
  // The engine holds our event until it sets it: wait for that before the event may go.
  engine_.UpdateCancel();
  if (!event_->Wait(kCancelWaitMs)) Log().Error(L"the download did not end after cancel");
}

void MainWin::QuitModules() {
  // Tray removal is posted to the window thread and queued before the processes are terminated.
  Post(WM_REMOVE_TRAY);
  upgrade::QuitModules(context_.configuration.TerminateProcesses());
}

void MainWin::SelectPage(int page) {
  if (auto* tab = static_cast<kit::CTabLayoutUI*>(m_PaintManager.FindControl(L"tabPage"))) tab->SelectItem(page);
  // The finished page swaps the Cancel button for the Experience button.
  const bool finished = page == kPageFinished;
  if (kit::CControlUI* cancel = m_PaintManager.FindControl(L"BtnCancel")) cancel->SetVisible(!finished);
  if (kit::CControlUI* experience = m_PaintManager.FindControl(L"BtnExperience")) experience->SetVisible(finished);
}

LRESULT MainWin::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_UPGRADE_PROGRESS: {
      // lParam carries the percent; wParam (the total) is not used here.
      const int percent = static_cast<int>(lParam);
      if (kit::CControlUI* text = m_PaintManager.FindControl(L"txtPrsPercent"))
        text->SetText(System::Format(L"%d%%", percent).c_str());
      if (auto* bar = static_cast<kit::CProgressUI*>(m_PaintManager.FindControl(L"prsPrepareDoing")))
        bar->SetValue(percent);
      return 0;
    }
    case WM_UPGRADE_DOWNLOADED:
      if (kit::CControlUI* text = m_PaintManager.FindControl(L"txtPrsPercent")) text->SetText(L"100%");
      if (auto* bar = static_cast<kit::CProgressUI*>(m_PaintManager.FindControl(L"prsPrepareDoing")))
        bar->SetValue(100);
      state_ = kDownloaded;
      return 0;
    case WM_UPGRADE_INSTALLING:
    case WM_UPGRADE_FINISHED:
      if (msg == WM_UPGRADE_FINISHED) {
        // finished_ makes later cancel and close clicks skip the confirmation and exit directly.
        finished_ = true;
        if (kit::CControlUI* version = m_PaintManager.FindControl(L"txtNewVersion"))
          version->SetText(System::Format(_(L"已升级到 %s"), context_.TargetVersion()).c_str());
      }
      SelectPage(msg == WM_UPGRADE_INSTALLING ? kPageInstalling : kPageFinished);
      // Shows the tray icon again while minimised, since a posted WM_REMOVE_TRAY may have hidden
      // it before install.
      if (inTray_) AddTrayIcon();
      return 0;
    case WM_UPGRADE_FAILED: {
      // wParam carries the phase: WM_UPGRADE_INSTALLING picks the install labels, anything else
      // the download labels.
      const bool installing = wParam == WM_UPGRADE_INSTALLING;
      if (kit::CControlUI* title = m_PaintManager.FindControl(installing ? L"labInstallTitle" : L"labDownloadTitle"))
        title->SetText(installing ? _(L"新版本没有装好") : _(L"新版本没有下载成功"));
      const wchar_t* name = installing ? L"txtUpgrade" : L"txtPrepare";
      if (auto* label = static_cast<kit::CLabelUI*>(m_PaintManager.FindControl(name))) {
        label->SetText(ErrorText().c_str());
        label->SetTextColor(kErrorColor);
        label->SetVisible(true);
      }
      state_ = kFailed;
      return 0;
    }
    case WM_TRAY_CALLBACK:
      // A tray click restores the window and closes the tip if it is still open.
      if (lParam == WM_LBUTTONDOWN) {
        ShowWindow(true, true);
        if (tip_ && tip_->IsTipOpen() && tip_->IsCreated()) tip_->PostMessage(WM_TIP_CLOSE);
      }
      return 0;
    case WM_REMOVE_TRAY: RemoveTrayIcon(); return 0;
    default: return IWindow::HandleMessage(msg, wParam, lParam);
  }
}

void MainWin::AddTrayIcon() {
  // The icon is created once and then only shown or hidden. If creation fails, the program
  // continues without a tray icon.
  if (!tray_) {
    tray_ = kit::Desktop().CreateTrayIcon();
    if (!tray_) return;
    tray_->SetIcon(System::IO::Path::Combine(context_.programDirectory, L"skin/logo.png"), L"");
    tray_->SetTooltip(_(L"升级程序"));
    HWND self = m_hWnd;
    // The click posts to the window rather than acting directly, so it is handled on the window's
    // thread.
    tray_->onClick = [self](POINT) { kit::PostMessage(self, WM_TRAY_CALLBACK, 0, WM_LBUTTONDOWN); };
  }
  tray_->SetVisible(true);
}

void MainWin::RemoveTrayIcon() {
  if (tray_) tray_->SetVisible(false);
}

void MainWin::OnMinimise() {
  // Only the first minimise creates the tray icon and the one-time tip; later ones just hide the
  // window.
  const bool first = !inTray_;
  if (first) {
    AddTrayIcon();
    inTray_ = true;
  }
  kit::ShowWindow(m_hWnd, SW_HIDE);
  if (first && !tip_) {
    tip_ = std::make_unique<SmalTipWin>(m_hWnd);
    tip_->ShowTip(L"", _(L"点击图标可查看更新进度"), L"", true, true);
  }
}

void MainWin::OnCancel() {
  if (!finished_) {
    // Polling pauses while the confirm dialog is open, and repeated clicks during it are ignored.
    pollingAllowed_ = false;
    if (confirmOpen_) return;
    confirmOpen_ = true;
    UINT answer = ConfirmWin::kGiveUp;
    {
      ConfirmWin confirm(m_hWnd);
      answer = confirm.ShowConfirm();
    }
    confirmOpen_ = false;
    pollingAllowed_ = true;
    // "Continue" resumes polling and returns. Giving up records "cancelled" unless a failure
    // outcome is already set, so the failure code is kept.
    if (answer == ConfirmWin::kContinue) return;
    if (state_ != kFailed)
      program_.SetOutcome(kResultDownloadCancelled, TarnUpdate::GetMessage(kResultDownloadCancelled));
  }
  if (inTray_) RemoveTrayIcon();
  // Exit ends the program; the destructor's Stop then cancels a running download.
  program_.Exit();
}

void MainWin::OnExperience() {
  // Starts the configured processes from the install directory and shows a message box on an
  // error. The program exits in either case.
  StartModules(context_.configuration.StartupProcesses(), context_.installDirectory, [this](const std::wstring& error) {
    SetErrorText(error);
    program_.ShowMessage(_(L"启动程序失败"), error);
  });
  if (inTray_) RemoveTrayIcon();
  program_.Exit();
}

}  // namespace upgrade
