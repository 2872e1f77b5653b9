#include "core/App.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <cwchar>
#include <memory>

#include "core/ClientExit.h"
#include "ClientResources.h"
#include "core/Companion.h"
#include "core/ConfigModule.h"
#include "core/FirstRun.h"
#include "core/CoreModule.h"
#include "core/KernelModule.h"
#include "core/ProblemReporter.h"
#include "core/SettingsMigration.h"
#include "kit/UIlib.h"
#include "kit/host/GtkHost.h"
#include "main/ActivationChannel.h"
#include "base/WindowImplBaseEx.h"
#include "main/MainUI.h"
#include "platform/debug.h"
#include "platform/encoding.h"
#include "platform/folders.h"
#include "platform/i18n.h"
#include "platform/named_objects.h"
#if LUMORA_HAVE_ORINAD
#include "adservice/ADService.h"
#include "platform/registry.h"
#include "platform/services.h"
#endif
#include "windows/ClientWindows.h"

namespace lumora {

namespace {

constexpr int kStartEvent = 1003;

// Held from the start until the message loop ends (or the process does).
std::unique_ptr<platform::NamedMutex> g_instanceMutex;

}  // namespace

bool IsHideCommandLine(const wchar_t* cmdLine) { return cmdLine && std::wcscmp(cmdLine, kHideSwitch) == 0; }

int CApp::isX64OS() {
  struct utsname u;
  if (::uname(&u) != 0) return 0;
  return std::strcmp(u.machine, "x86_64") == 0 || std::strcmp(u.machine, "ia64") == 0 ? 1 : 0;
}

int CApp::StartADService() {
#if LUMORA_HAVE_ORINAD
  // The channel the installer wrote; without it the client shows no ads.
  std::string channel;
  if (platform::RegGetString(platform::RegRoot::LocalMachine, "Software\\lumora", "Channel", &channel) != ERROR_SUCCESS)
    return 0;
  const std::wstring wideChannel = platform::Utf8ToWide(channel);
  if (wideChannel.size() >= 100) return 0;  // longer than any channel the product knows
  orinad::CADService* service = orinad::CADService::Instance();
  if (!service) return 0;
  const std::wstring host = platform::Utf8ToWide(platform::ServiceBaseUrl(platform::Service::Ads));
  return service->Start(host.c_str(), wideChannel.c_str());
#else
  return 0;
#endif
}

namespace {

// The settings an earlier version kept in a writable program directory are
// taken over once; after that the program directory's file counts as vendor
// defaults only when it never held the user's settings.
void PrepareSettingsFiles(CoreOptions* options) {
  std::string error;
  if (MigrateProgramFolderSettings(options->vendorConfigPath, options->configPath, &error) == SettingsMigration::Failed)
    platform::ProblemOutput("Lumora:the settings in " + options->vendorConfigPath +
                            " could not be taken over: " + error);
  if (SettingsTakenOverFrom(options->vendorConfigPath, options->configPath)) options->vendorConfigPath.clear();
}

}  // namespace

int CApp::Run(HINSTANCE hInstance, wchar_t* cmdLine, int showCmd) {
  (void)showCmd;
  // Windows need a display: without one a line says so, and nothing starts or is sent.
  if (!kit::InstallProgramHost("lumora")) return 1;
  // Layout texts in the reader's language (English unless Chinese or C).
  kit::SetLayoutTranslator(&platform::TranslateText);
  // Pictures that carry their own label, in the same language ("PNG@en", "en/ad_close.png").
  kit::CWindowResources::SetImageVariant(kit::CDuiString::FromUtf8(platform::UiLanguage()));
  // A full disk (or a file size limit) fails the write instead of ending the process.
  std::signal(SIGXFSZ, SIG_IGN);
  // One client per user: a second start asks the first to show itself and ends.
  g_instanceMutex = platform::NamedMutex::Create(kSingleInstanceMutex);
  if (g_instanceMutex && g_instanceMutex->AlreadyExists()) {
    if (!ActivationChannel::NotifyRunningInstance())
      platform::DebugOutput("Lumora:the running instance could not be asked to show itself");
    return 0;
  }

  // Files "next to the program" are found from the working directory.
  const std::string programDir = platform::ProgramDirectory();
  if (!programDir.empty() && ::chdir(programDir.c_str()) != 0) return 1;
  // A copy nobody installed for this user (the Debian package) gets the installer's entries.
  WriteEntriesOnFirstStart(programDir);

  CoreOptions options = CoreOptions::Defaults();
  PrepareSettingsFiles(&options);
  // Folders that cannot be written are told once the main window is up; the
  // client runs on without what they would have kept.
  CProblemReporter& problems = CProblemReporter::Instance();
  CheckStateFolders(problems);
  // The user's "no" to usage reports ("xuanti") holds from the first record on.
  SetReportConsent(CConfigModule(nullptr, options.configPath, options.vendorConfigPath).GetXuanti());
  InitStatistics(options.statisticsUrl);
  ReportSoftStart(kStartEvent);
  CKernelModule::InstallCrashFilter();

  std::shared_ptr<CCoreModule> core = CCoreModule::Create(options);

  // The kit finds layouts and pictures in this library.
  RegisterClientResources();
  kit::CPaintManagerUI::SetInstance(hInstance);

  // The pendant, preview, settings, menus and collections join the main window.
  InstallClientWindows();
  // A change of monitors: the sizes chosen anew, the X11 root laid out again.
  WindowImplBaseEx::SetDisplayChangeHandler([core] { core->GetKernel()->FollowDisplayChange(); });
  auto mainWindow = std::make_unique<CMainUI>(IsHideCommandLine(cmdLine));
  mainWindow->CreateMainWindow();

  // A write that fails: one message for each kind in the run (the journal gets every one).
  CMainUI* main = mainWindow.get();
  core->GetConfig()->SetWriteFailureHandler(
      [&problems](const std::string& path, int error) { problems.Tell(WriteProblem::Settings, path, error); });
  problems.SetShowHandler(
      [main](const std::wstring& text) { main->PostTask([main, text] { main->ShowMessage(text); }); });

  // The update tip is built on the UI thread; the check only posts to it. With
  // "autoupdate" off there is no check at start (the tray's entry still asks).
  HWND mainHwnd = mainWindow->GetHWND();
  if (core->GetConfig()->GetAutoUpdate())
    core->GetKernel()->StartUpdateCheck(options.programDir, options.updateUrl,
                                        [mainHwnd] { kit::PostMessage(mainHwnd, CMainUI::kMsgShowUpdateTip, 1, 0); });

  StartADService();

  kit::RunMessageLoop();
#if LUMORA_HAVE_ORINAD
  orinad::CADService::Uninstance();  // its requester thread stops at once, also mid-request
#endif

  g_instanceMutex.reset();
  ReportExitUsage();
  ReportSoftStop(0);
  core->GetConfig()->SetWriteFailureHandler(nullptr);
  problems.SetShowHandler(nullptr);  // it tells the main window, which goes now
  WindowImplBaseEx::SetDisplayChangeHandler(nullptr);
  DestroyClientWindows();
  mainWindow.reset();
  // The core's workers are not waited for (an update check may hang in a query
  // for half a minute): what is queued is sent, then the process ends with 1.
  ExitClientNow(1);
}

}  // namespace lumora
