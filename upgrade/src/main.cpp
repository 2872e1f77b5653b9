// Upgrade: moves an installed copy of the product to the newest version.
//   Upgrade                                      check first, then upgrade
//   Upgrade -dautoUpgradMode:1,-dskipVerCheck:1  as the client starts it
//   Upgrade -dtestUI:main                        shows one window, nothing else
#include <cstdlib>
#include <cstdio>

#include "CommandLine.h"
#include "Log.h"
#include "MsgBox.h"
#include "Program.h"
#include "UpgradeContext.h"
#include "kit/host/GtkHost.h"
#include "operation/operation.h"
#include "platform/ini.h"
#include "platform/product_files.h"
#include "kit/core/Translator.h"
#include "platform/i18n.h"

int main(int argc, char** argv) {
  using namespace upgrade;
  System::IO::TextLog& log = Log();
  auto context = std::make_unique<UpgradeContext>();
  context->FillFromProcess();
  const std::wstring cleaned = CleanCommandLine(ProcessCommandLine(), context->modulePath, context->moduleName);
  log.Info(L"command line:%s", cleaned);
  const Switches switches = ParseSwitches(cleaned);
  context->ApplySwitches(cleaned, switches);
  if (switches.logLevel > 0) log.SetMask(static_cast<unsigned>(switches.logLevel));

  // The headless host only for tests (LUMORA_KIT_HEADLESS=1); without a display one line says so.
  if (!kit::InstallProgramHost("Upgrade", &argc, &argv)) {
    log.Error(L"no display: the upgrade windows cannot be shown");
    return 1;
  }
  // Layout texts in the reader's language (English unless Chinese or C).
  kit::SetLayoutTranslator(&platform::TranslateText);
  // The user's "no" to usage reports (the client's option "xuanti") holds here too.
  if (platform::IniGetInt(platform::UserSettingsFile(), "config", "xuanti", 1) == 0) DllSetReportConsent(0);

  auto program = std::make_unique<Program>(*context);
  if (switches.messageBox) {
    MsgBox box;
    box.ShowMessage(L"Test", L"Waiting for test...", 0);
  }
  context->runTime.Begin("main");
  int code = 1;
  if (program->Run()) {
    kit::RunMessageLoop();
    code = 0;
  }
  program->Exit();
  context->runTime.End("main");
  context->runTime.Report();
  program.reset();
  return code;
}
