/*
 * Fills the shared context in two steps. FillFromProcess derives the paths from the running module
 * and sets autoUpgradeMode, skipVersionCheck and uiTest to false. ApplySwitches then overwrites
 * the first two from the parsed switches, so it must run second.
 */
#include "UpgradeContext.h"

#include "framework/core/environment.h"
#include "framework/io/path.h"

namespace upgrade {

void UpgradeContext::FillFromProcess() {
  modulePath = System::Environment::GetModuleFileName();
  programDirectory = System::IO::Path::GetDirectoryName(modulePath);
  moduleName = System::IO::Path::GetFileName(modulePath);
  is64BitSystem = System::Environment::Is64BitOperatingSystem();
  autoUpgradeMode = false;
  skipVersionCheck = false;
  uiTest = false;
}

void UpgradeContext::ApplySwitches(const std::wstring& cleaned, const Switches& switches) {
  commandLine = cleaned;
  autoUpgradeMode = switches.autoUpgradeMode;
  skipVersionCheck = switches.skipVersionCheck;
  uiTestPage = switches.testPage;
  runTime.SetEnabled(switches.runTime);
}

}  // namespace upgrade
