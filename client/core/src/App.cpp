#include "core/App.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <cstring>
#include <cwchar>
#include <memory>

#include "core/ClientExit.h"
#include "ClientResources.h"
#include "core/Companion.h"
#include "core/FirstRun.h"
#include "core/CoreModule.h"
#include "core/KernelModule.h"
#include "kit/UIlib.h"
#include "main/ActivationChannel.h"
#include "main/MainUI.h"
#include "platform/debug.h"
#include "platform/folders.h"
#include "platform/named_objects.h"
#if LUMORA_HAVE_ORINAD
#include "adservice/ADService.h"
#include "platform/encoding.h"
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

int CApp::Run(HINSTANCE hInstance, wchar_t* cmdLine, int showCmd) {
  (void)showCmd;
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
  InitStatistics(options.statisticsUrl);
  ReportSoftStart(kStartEvent);
  CKernelModule::InstallCrashFilter();

  std::shared_ptr<CCoreModule> core = CCoreModule::Create(options);

  // The kit finds layouts and pictures in this library.
  RegisterClientResources();
  kit::CPaintManagerUI::SetInstance(hInstance);

  // The pendant, preview, settings, menus and collections join the main window.
  InstallClientWindows();
  auto mainWindow = std::make_unique<CMainUI>(IsHideCommandLine(cmdLine));
  mainWindow->CreateMainWindow();

  // The update tip is built on the UI thread; the check only posts to it.
  HWND mainHwnd = mainWindow->GetHWND();
  core->GetKernel()->StartUpdateCheck(options.programDir, options.updateUrl,
                                      [mainHwnd] { kit::PostMessage(mainHwnd, CMainUI::kMsgShowUpdateTip); });

  StartADService();

  kit::RunMessageLoop();
#if LUMORA_HAVE_ORINAD
  orinad::CADService::Uninstance();  // its requester thread stops at once, also mid-request
#endif

  g_instanceMutex.reset();
  ReportExitUsage();
  ReportSoftStop(0);
  DestroyClientWindows();
  mainWindow.reset();
  // The core's workers are not waited for (an update check may hang in a query
  // for half a minute): what is queued is sent, then the process ends with 1.
  ExitClientNow(1);
}

}  // namespace lumora
