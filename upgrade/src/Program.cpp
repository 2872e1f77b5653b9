/*
 * Drives one upgrade run. Run checks, in order, that the copy is not package-managed, loads the
 * update engine, reads configure.xml and reads the installed product's version, install directory
 * and channel from the registry. It then either opens the main window or starts a version-check
 * thread. That thread stores its outcome under a mutex and posts the result to the check window.
 * Exit hides the windows, stops the main window, joins the thread and sends the upgrade report
 * once.
 */
#include "Program.h"

#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <system_error>

#include "Log.h"
#include "UpgradeReport.h"
#include "WindowMessages.h"
#include "framework/io/path.h"
#include "framework/string.h"
#include "framework/win32/registry.h"
#include "platform/encoding.h"
#include "platform/product_files.h"
#include "platform/registry.h"
#include "platform/sysinfo.h"
#include "platform/i18n.h"

namespace upgrade {
namespace {

using System::Win32::Registry;

bool FileExists(const std::wstring& path) {
  struct stat st {};
  return ::stat(platform::WideToUtf8(path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Text values only: a number or binary value is no version, path or channel.
bool IsTextValue(const System::Win32::RegItem& item, const wchar_t* name) {
  // The value type comes from a size-only query with a null data buffer; a failing query or an
  // unmappable root counts as not text.
  platform::RegRoot root{};
  if (!System::Win32::ToPlatformRoot(item.Root(), &root)) return false;
  DWORD type = 0, size = 0;
  if (platform::RegQueryValue(root, platform::WideToUtf8(item.Sub()), platform::WideToUtf8(name), &type, nullptr,
                              &size) != 0) {
    return false;
  }
  return type == platform::REG_SZ || type == platform::REG_EXPAND_SZ;
}

}  // namespace

Program::Program(UpgradeContext& context)
    : context_(context), confirm_(nullptr), tip_(nullptr), main_(*this, context, engine_) {
  // Closing the check window ends the program and its update action opens the main window;
  // newVersion reads the target version each time the window asks.
  check_.onClose = [this] { Exit(); };
  check_.onUpdate = [this] { StartMainWin(); };
  check_.newVersion = [this] { return context_.TargetVersion(); };
}

Program::~Program() {
  main_.Stop();
  if (checkThread_.joinable()) checkThread_.join();
}

bool Program::Run() {
  // A UI test page skips every start-up check.
  if (!context_.uiTestPage.empty()) return RunUiTest();

  context_.runTime.Begin("Program::Run");
  // A copy the system's package manager installed is updated by it, not here.
  if (platform::IsPackageManaged(platform::WideToUtf8(context_.programDirectory))) {
    SetError(1, L"此程序由系统的软件包管理器安装，请通过软件包管理器升级");
    std::fprintf(stderr, "Upgrade: this copy belongs to the system's package manager: update it with that\n");
    StartFailure(Message(), _(L"请通过系统的软件包管理器升级"));
    return false;
  }
  if (!engine_.IsLoaded()) {
    const std::wstring path = System::IO::Path::Combine(context_.programDirectory, TarnUpdate::kLibraryName);
    if (!engine_.Load(path)) {
      SetError(engine_.Code(), L"加载TarnUpdate模块失败,%d-%s", engine_.Code(), engine_.Message());
      StartFailure(Message(), _(L"加载TarnUpdate模块失败"));
      return false;
    }
  }

  const std::wstring configPath = System::IO::Path::Combine(context_.programDirectory, L"configure.xml");
  // A missing file fails with code 2 before Load is tried.
  if (!FileExists(configPath)) {
    SetError(2, L"configure file is not exist");
    StartFailure(System::Format(L"读取配置文件失败,%s", Message()), _(L"读取配置文件失败"));
    return false;
  }
  if (!context_.configuration.Load(configPath)) {
    SetError(context_.configuration.Code(), context_.configuration.Message());
    StartFailure(System::Format(L"读取配置文件失败,%s", Message()), _(L"读取配置文件失败"));
    return false;
  }
  context_.configuration.ApplyServiceOverrides();
  // From here on the configuration is loaded, so SendReport sends a report even if a later step
  // fails.
  reportable_ = true;

  if (!ReadInstallation()) {
    StartFailure(System::Format(L"读取产品安装信息失败:%s", Message()), _(L"读取产品安装信息失败"));
    return false;
  }

  if (context_.skipVersionCheck) {
    StartMainWin();
  } else {
    check_.ShowPage(CheckUpgradeWin::kChecking, false);
    try {
      checkThread_ = std::thread(&Program::CheckThread, this);
    } catch (const std::system_error& e) {
      Log().Error(L"创建版本检测线程失败,error:%d", e.code().value());
      return false;
    }
  }
  // Timing ends here only on the paths that reach this line; start-up failures end it in
  // StartFailure.
  context_.runTime.End("Program::Run");
  context_.runTime.Report();
  return true;
}

void Program::StartFailure(const std::wstring& logText, const wchar_t* boxText) {
  Log().Error(L"%s", logText);
  context_.runTime.End("Program::Run");
  context_.runTime.Report();
  // In auto-upgrade mode a failure is only logged, never shown.
  if (!context_.autoUpgradeMode) msgBox_.ShowMessage(_(L"初始化失败"), boxText, 0);
}

bool Program::RunUiTest() {
  const std::wstring& page = context_.uiTestPage;
  auto is = [&](const wchar_t* name) { return System::String::Equals(page, name, true); };
  IWindow* window = nullptr;
  if (is(L"main")) window = &main_;
  else if (is(L"smallTip")) window = &tip_;
  else if (is(L"confirm")) window = &confirm_;
  else if (is(L"msgBox")) window = &msgBox_;
  else if (is(L"checkUpgrade")) window = &check_;
  if (!window) {
    context_.uiTest = false;
    msgBox_.ShowMessage(_(L"参数错误"), System::Format(_(L"不存在\"%s\"页面"), page), 0);
  } else {
    context_.uiTest = true;
    window->ShowForTest();
  }
  // Returns true for both a shown page and an unknown page name; the quit message is queued in
  // either case.
  kit::PostQuitMessage(0);
  return true;
}

bool Program::ReadInstallation() {
  // On a 64-bit system the 64-bit registry view is opened, whatever the bitness of this program.
  const DWORD access = System::Win32::KEY_READ | (context_.is64BitSystem ? System::Win32::KEY_WOW64_64KEY : 0);
  const System::Win32::RegItem* uninstall = context_.configuration.FindRegItem(L"UninstallKey");
  if (!uninstall) {
    SetError(2, L"无法获取产品的卸载注册表项(%s)", L"UninstallKey");
    return false;
  }
  {
    Registry reg;
    if (!reg.Open(uninstall->Root(), uninstall->Sub(), access)) {
      SetError(reg.Code(), L"打开产品卸载注册表项失败,%d-%s", reg.Code(), reg.Message());
      return false;
    }
    // A version that is missing, not text or only whitespace stops the read with code 13.
    context_.productVersion = IsTextValue(*uninstall, L"DisplayVersion") ? reg.ReadString(L"DisplayVersion") : L"";
    if (System::String::Trim(context_.productVersion).empty()) {
      SetError(13, L"无法识别当前产品版本号");
      return false;
    }
    const std::wstring uninstallString =
        IsTextValue(*uninstall, L"UninstallString") ? reg.ReadString(L"UninstallString") : L"";
    // A missing uninstall string only sets a message and leaves installDirectory as it was; the
    // read goes on.
    if (uninstallString.empty()) {
      SetMessage(L"无法识别产品安装路径");
    } else {
      // The install directory is the folder of the uninstaller after quotes and spaces are
      // trimmed, e.g. "/opt/prod/uninst" gives /opt/prod.
      context_.installDirectory = System::IO::Path::GetDirectoryName(System::String::Trim(uninstallString, L"\" "));
    }
  }
  const System::Win32::RegItem* install = context_.configuration.FindRegItem(L"InstallKey");
  if (!install) {
    SetError(2, L"无法获取产品的安装信息注册表项(%s)", L"InstallKey");
    return false;
  }
  Registry reg;
  if (!reg.Open(install->Root(), install->Sub(), access)) {
    SetError(reg.Code(), L"打开产品注册表项失败,%d-%s", reg.Code(), reg.Message());
    return false;
  }
  context_.channel = IsTextValue(*install, L"Channel") ? reg.ReadString(L"Channel") : L"";
  if (context_.channel.empty()) {
    SetError(13, L"无法识别当前产品渠道号");
    return false;
  }
  Reset();
  return true;
}

// Runs on checkThread_, off the UI thread, so it reaches the check window only by posted messages.
void Program::CheckThread() {
  int isInstaller = 0;
  int result =
      engine_.QueryUpdate(context_.configuration.HostUrl(), context_.productVersion, context_.channel, &isInstaller);
  // Texts are only marked with N_ and stay untranslated for the report; only the copy posted to
  // the window is translated.
  std::wstring text;
  bool success = false;
  switch (result) {
    case kResultSuccess:
      text = N_(L"有新的版本更新");
      success = true;
      break;
    case kResultEmptyQueryResult: text = N_(L"WEB接口返回空字符串"); break;
    case kResultBadResponse: text = N_(L"WEB接口返回了错误格式的响应"); break;
    case kResultAlreadyLatest: text = N_(L"已经是最新的版本，无需更新"); break;
    // A version too old for automatic update still goes on to the main window, and the report
    // carries kResultSuccess for it.
    case kResultTooOld:
      text = N_(L"此版本已经太旧，无法实施自动更新");
      result = kResultSuccess;
      success = true;
      break;
    case kResultBlacklisted: text = N_(L"此版本已经在黑名单中，不允许客户继续使用"); break;
    case kResultDataPending: text = N_(L"这个版本需要执行数据更新"); break;
    case kResultInvalidPackage:
      text = N_(L"WEB接口有返回表示是否需要更新的State code，但是其他的数据内容不符合约定的格式");
      break;
    case kResultUnknownState: text = N_(L"WEB接口返回未知的State code"); break;
    default: text = TarnUpdate::GetMessage(result); break;
  }
  // Stored under outcomeMutex_, since SendReport reads the outcome from the UI thread.
  SetOutcome(result, text);
  if (!success) {
    check_.PostTextMessage(WM_CHECK_FAILED, platform::TranslateText(text));
    return;
  }
  std::wstring error;
  // A target version that cannot be read is only logged; the check still reports an available
  // update.
  if (!FetchTargetVersion(&error)) Log().Error(L"%s", error);
  kit::PostMessage(check_.GetHWND(), WM_CHECK_SUCCEEDED, CheckUpgradeWin::kAvailable, 0);
}

bool Program::FetchTargetVersion(std::wstring* error) {
  std::wstring version;
  const int result = engine_.GetTargetVersion(&version);
  // Only 1 counts as success; any other engine result leaves the context and the registry actions
  // untouched.
  if (result != 1) {
    if (error) *error = System::Format(L"获取最新版本号失败,错误码:%d", result);
    return false;
  }
  // The version is kept in the context before the action is added, so a later report carries it in
  // its detail.
  context_.SetTargetVersion(version);
  context_.configuration.AddAction(L"UninstallKey", System::Win32::RegAction::kUpdate, L"DisplayVersion", version);
  Log().Info(L"添加注册表更新任务:将版本号更新为 %s", version);
  return true;
}

void Program::StartMainWin() {
  if (!main_.Start()) Log().Error(L"%s", main_.ErrorText());
}

void Program::SetOutcome(int code, const std::wstring& text) {
  std::lock_guard<std::mutex> lock(outcomeMutex_);
  SetError(code, text);
}

int Program::OutcomeCode() {
  std::lock_guard<std::mutex> lock(outcomeMutex_);
  return Code();
}

std::wstring Program::OutcomeText() {
  std::lock_guard<std::mutex> lock(outcomeMutex_);
  return Message();
}

void Program::ShowMessage(const std::wstring& title, const std::wstring& content) {
  msgBox_.ShowMessage(title, content, 0);
}

void Program::Exit() {
  // exited_ turns every later call into a no-op, so the report is sent at most once.
  if (exited_) return;
  exited_ = true;
  // The report may take a while when its server is away: the windows go first.
  for (IWindow* window : std::initializer_list<IWindow*>{&check_, &main_}) {
    if (window->IsCreated()) kit::ShowWindow(window->GetHWND(), SW_HIDE);
  }
  main_.Stop();
  // Joining before SendReport makes the report read the check thread's final outcome.
  if (checkThread_.joinable()) checkThread_.join();
  SendReport();
  kit::PostQuitMessage(0);
}

void Program::SendReport() {
  if (!reportable_) {
    Log().Info(L"no statistics address known; the upgrade report is not sent");
    return;
  }
  UpgradeReport report;
  // Kind 1 marks an auto-upgrade run, 2 any other.
  report.kind = context_.autoUpgradeMode ? 1 : 2;
  report.result = OutcomeCode();
  report.text = OutcomeText();
  report.milliseconds = static_cast<int>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - context_.started)
          .count());
  // The detail reads old->new, e.g. 1.2.0->1.3.0.
  report.detail = context_.productVersion + L"->" + context_.TargetVersion();
  SendUpgradeReport(context_.configuration, report);
}

}  // namespace upgrade
