/*
 * Installs the main window's hooks that build the client windows, and provides shared helpers. The
 * pendant is held in a global until DestroyClientWindows. Settings and preview objects live only
 * for the call of their hook. The clear prompt owns itself and opens at most once: a second
 * request brings it to the front. The notification-area entries are built once for the client's
 * own menu and once as desktop menu items whose commands are posted to the UI thread. Messages and
 * folder or site opening go to optional hooks, or otherwise to the message box and the shell.
 */
#include "windows/ClientWindows.h"

#include <memory>

#include "core/CoreModule.h"
#include "core/UpdateCheck.h"
#include "main/MainUI.h"
#include "platform/debug.h"
#include "platform/encoding.h"
#include "platform/process.h"
#include "platform/services.h"
#include "tips/MsgBoxUI.h"
#include "windows/CheckBigPicUI.h"
#include "windows/ClearUI.h"
#include "windows/MenuUI.h"
#include "windows/MyBizhiTab.h"
#include "windows/PendantUI.h"
#include "windows/SetUI.h"
#include "platform/i18n.h"

namespace lumora {

namespace {

// The pendant lives as long as the client (UI thread).
std::unique_ptr<CPendantUI> g_pendant;
// When set, OpenFolder and OpenWebSite call it instead of opening through the shell.
std::function<void(const std::wstring&)> g_shellOpenHook;

// The notification-area menu: text, icon cell of picture 208, command.
struct TrayEntry {
  const wchar_t* text;
  int icon;
  std::function<void()> command;
};

std::vector<TrayEntry> TrayEntries(CMainUI& main) {
  CMainUI* owner = &main;
  return {
      {_(L"显示主界面"), 0, [owner] { owner->ShowMainWindow(); }},
      {_(L"显示桌面悬窗"), 1,
       [] {
         // The entry only shows the pendant when a pendant window exists.
         WindowImplBaseEx* pendant = WindowImplBaseEx::FindWindowByClass(CPendantUI::kClassName);
         if (pendant && kit::IsWindow(pendant->GetHWND())) ShowPendant(true);
       }},
      {_(L"切换壁纸"), 2, [owner] { owner->ChangeWallpaperNow(); }},
      {_(L"进入官网"), 3, [] { OpenWebSite(); }},
      {_(L"软件更新"), 5, [owner] { owner->LaunchUpdate(); }},
      // Ends the process at once (the statistics library gets its bounded moment).
      {_(L"退出"), 4, [owner] { owner->ExitNow(); }},
  };
}

void ShowTrayMenu(CMainUI& main, POINT pt) {
  auto* menu = new CMenuUI(&main);
  // Each command is moved into the menu.
  for (TrayEntry& entry : TrayEntries(main)) menu->AddItem(entry.text, MenuIcon(entry.icon), std::move(entry.command));
  menu->SetPosition(pt);
  menu->Run();
}

// The same entries for the desktop's menu; each command runs later on the UI thread.
std::vector<kit::TrayMenuItem> TrayMenuItems(CMainUI& main) {
  std::vector<kit::TrayMenuItem> items;
  CMainUI* owner = &main;
  for (TrayEntry& entry : TrayEntries(main))
    items.push_back({entry.text, [owner, command = std::move(entry.command)] { owner->PostTask(command); }});
  return items;
}

}  // namespace

void InstallClientWindows() {
  MainWindowHooks& hooks = GetMainWindowHooks();
  hooks.createPendant = [](CMainUI&) {
    g_pendant = std::make_unique<CPendantUI>();
    // If creation fails, g_pendant stays null.
    if (!g_pendant->CreatePendant()) g_pendant.reset();
  };
  hooks.openSettings = [](CMainUI& main, int section) {
    // settings is destroyed when this lambda returns.
    CSetUI settings(section);
    settings.ShowSettings(main.GetHWND());
  };
  hooks.openClearPrompt = [](CMainUI& main, const std::wstring& question) {
    // An open prompt is brought to the front instead of opening a second one.
    if (WindowImplBaseEx* open = WindowImplBaseEx::FindWindowByClass(CClearUI::kClassName)) {
      kit::SetForegroundWindow(open->GetHWND());
      return;
    }
    (new CClearUI(question))->ShowPrompt(main.GetHWND());
  };
  hooks.openPreview = [](CMainUI& main, const PreviewRequest& request) {
    // preview is destroyed when this lambda returns.
    CCheckBigPicUI preview(request.recordId, request.total, request.start, request.classId, request.subClassId);
    preview.ShowPreview(main.GetHWND());
  };
  hooks.createMyBizhiTab = [](CMainUI& main) -> std::unique_ptr<IMyBizhiTab> {
    return std::make_unique<CMyBizhiTab>(main);
  };
  hooks.trayMenuItems = TrayMenuItems;
  hooks.showTrayMenu = [](CMainUI& main, POINT pt) {
    ShowTrayMenu(main, pt);
    return true;
  };
}

void DestroyClientWindows() { g_pendant.reset(); }

int ShowClientMessage(HWND owner, const std::wstring& text, const std::wstring& link, int countdown) {
  // Every message is logged first. A message-box hook takes precedence and does not receive the
  // countdown.
  platform::DebugOutputF("Lumora:%s", platform::WideToUtf8(text).c_str());
  if (GetMainWindowHooks().messageBox) return GetMainWindowHooks().messageBox(owner, text, link);
  return static_cast<int>(CMsgBoxUI::Show(owner, text.c_str(), link.c_str(), countdown));
}

void SetShellOpenHook(std::function<void(const std::wstring&)> hook) { g_shellOpenHook = std::move(hook); }

void OpenFolder(const std::wstring& folder) {
  if (g_shellOpenHook) g_shellOpenHook(folder);
  else platform::ShellOpen(platform::WideToUtf8(folder));
}

void OpenWebSite() {
  const std::string site = platform::ServiceBaseUrl(platform::Service::WebSite);
  if (g_shellOpenHook) g_shellOpenHook(platform::Utf8ToWide(site));
  else platform::ShellOpen(site);
}

// The pendant and the notification-area icon take turns. Showing the pendant, without activating
// it, removes the icon, and hiding the pendant adds the icon with its balloon text.
void ShowPendant(bool show) {
  WindowImplBaseEx* pendant = WindowImplBaseEx::FindWindowByClass(CPendantUI::kClassName);
  if (pendant && kit::IsWindow(pendant->GetHWND()))
    kit::ShowWindow(pendant->GetHWND(), show ? SW_SHOWNOACTIVATE : SW_HIDE);
  CMainUI* main = FindMainWindow();
  if (!main) return;
  if (show) {
    main->RemoveTrayIcon();
    platform::DebugOutput("Lumora:notification-area icon removed, pendant shown");
  } else {
    main->AddTrayIcon(L"Lumora", _(L"Lumora提示您"), _(L"我显示到这里来啦"));
    platform::DebugOutput("Lumora:pendant hidden, notification-area icon shown");
  }
}

// Null when no window of that class exists or it is not a CMainUI.
CMainUI* FindMainWindow() { return dynamic_cast<CMainUI*>(WindowImplBaseEx::FindWindowByClass(CMainUI::kClassName)); }

}  // namespace lumora
