#include "core/UpdateCheck.h"

#include <cerrno>
#include <mutex>
#include <vector>

#include "core/ProblemReporter.h"
#include "platform/debug.h"
#include "platform/folders.h"
#include "platform/process.h"
#include "platform/product_files.h"
#include "platform/registry.h"

namespace lumora {

bool LoadUpdateLibrary(const std::string& path, UpdateBinding* binding) {
  if (path.empty()) {
    platform::DebugOutput("Lumora:invalid parameter 'libFilePath'");
    return false;
  }
  // The client only queries; the others must be there all the same, as
  // Upgrade, which downloads, binds them from the same file.
  if (binding->Load(path, {"TarnQueryUpdate", "TarnDownloadUpdate", "TarnUpdateCancel", "TarnApplyUpdate",
                           "TarnGetTasksState", "TarnGetIsNeedTarnQuit"}))
    return true;
  if (binding->LastFailure() == UpdateBinding::Failure::NotLoaded)
    // "LoadLibrary" in the text stands for the dlopen of the binding.
    platform::DebugOutputF("Lumora:LoadLibrary failed,error:%s", binding->FailureText().c_str());
  else platform::DebugOutputF("Lumora:get produce address failed (%s)", binding->MissingExport().c_str());
  return false;
}

int on_check_upgrade_proc(const UpdateCheckOptions& options, const std::function<void()>& onNewVersion) {
  const std::string libraryPath = options.programDir + "/" + kUpdateLibraryName;
  // The binding stays loaded until the process ends, as the engine expects:
  // it is never destroyed.
  static UpdateBinding& binding = *new UpdateBinding;
  static std::string boundPath;
  static std::mutex bindingLock;
  std::lock_guard<std::mutex> guard(bindingLock);
  if (binding.IsLoaded() && boundPath == libraryPath) {
    // Bound by an earlier check of this process.
  } else if (LoadUpdateLibrary(libraryPath, &binding)) {
    boundPath = libraryPath;
  } else {
    platform::DebugOutputF("Lumora:load %s failed", libraryPath.c_str());
    return 1;
  }
  // The installer's keys; without them there is nothing to ask about.
  if (!platform::RegKeyExists(platform::RegRoot::LocalMachine, "Software\\lumora")) {
    // "RegOpenKeyEx" in the text stands for the key lookup above.
    platform::DebugOutputF("Lumora:open registry(HKEY_LOCAL_MACHINE\\Software\\lumora) failed,%d-%s",
                           ERROR_FILE_NOT_FOUND, "RegOpenKeyEx failed");
    return 2;
  }
  std::string channel;
  platform::RegGetString(platform::RegRoot::LocalMachine, "Software\\lumora", "Channel", &channel);
  const char* uninstallKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\lumoraSetup";
  if (!platform::RegKeyExists(platform::RegRoot::LocalMachine, uninstallKey)) return 2;
  std::string version;
  platform::RegGetString(platform::RegRoot::LocalMachine, uninstallKey, "DisplayVersion", &version);

  int isInstaller = 0;
  int result =
      binding.Get().TarnQueryUpdate(options.updateBaseUrl.c_str(), version.c_str(), channel.c_str(), &isInstaller);
  platform::DebugOutputF("Lumora:check update: QueryUpdate => %d", result);
  // The engine shows nothing: a check that failed (any answer but a new
  // version or none) because its working files cannot be written is told
  // here, once.
  if (result != kResultSuccess && result != kResultAlreadyLatest) {
    const std::string folder = platform::ProductStateFolder() + "/update";
    if (int error = TryWriteInFolder(folder))
      CProblemReporter::Instance().Report(WriteProblem::UpdateFiles, folder, error, "the update folder");
  }
  if (result == kResultSuccess && onNewVersion) onNewVersion();
  return 0;
}

int LaunchUpgrade(bool autoMode, const std::string& programDir) {
  if (platform::IsPackageManaged(programDir)) {
    platform::DebugOutput("Lumora:the package manager updates this copy; Upgrade is not started");
    return -1;
  }
  std::vector<std::string> args;
  if (autoMode) args.push_back(kAutoUpgradeParameters);
  const std::string program = programDir + "/" + kUpgradeProgramName;
  // Detached: Upgrade outlives the client it stops and never waits as our defunct child.
  platform::ProcessId pid = platform::StartDetachedProgram(program, args, programDir);
  if (pid > 0) platform::DebugOutput("Lumora:execute upgrade program succeed!");
  else
    // "ShellExecuteEx" in the text stands for platform::StartProgram.
    platform::DebugOutputF("Lumora:DoUpgrade.ShellExecuteEx failed,error:%d", errno);
  return pid;
}

}  // namespace lumora
