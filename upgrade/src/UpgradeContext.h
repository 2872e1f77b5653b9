// What the whole upgrade run shares: where the program is, the switches, the
// configuration, the installed product and the version being installed.
#pragma once
#include <chrono>
#include <mutex>
#include <string>

#include "CommandLine.h"
#include "Configuration.h"
#include "RunTimeMeter.h"

namespace upgrade {

struct UpgradeContext {
  std::wstring modulePath;        // the running program file
  std::wstring programDirectory;  // every file of the program is looked up here
  std::wstring moduleName;
  std::wstring commandLine;  // the cleaned switch text
  std::wstring uiTestPage;   // empty when not testing
  bool uiTest = false;       // a window is shown in UI test mode
  bool autoUpgradeMode = false;
  bool skipVersionCheck = false;
  bool is64BitSystem = false;
  Configuration configuration;
  std::wstring productVersion;    // "DisplayVersion"
  std::wstring channel;           // "Channel"
  std::wstring installDirectory;  // folder of "UninstallString"
  RunTimeMeter runTime;
  std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();

  // Written by a worker before it posts the message that makes windows read it.
  std::wstring TargetVersion() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return targetVersion_;
  }
  void SetTargetVersion(const std::wstring& version) {
    std::lock_guard<std::mutex> lock(mutex_);
    targetVersion_ = version;
  }

  // Fills the program paths from /proc/self/exe and the switches from `cleaned`.
  void FillFromProcess();
  void ApplySwitches(const std::wstring& cleaned, const Switches& switches);

 private:
  mutable std::mutex mutex_;
  std::wstring targetVersion_;
};

}  // namespace upgrade
