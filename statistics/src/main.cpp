// Statistics: reports an install or an uninstall of the product. Installers
// start it as: program path, a space, one JSON object, e.g.
//   Statistics '{"action":"install","intialize":{"result":1,"softType":4,
//     "softRegName":"lumora","sotfUninstallRegName":"lumoraSetup","serviceUrl":"http://127.0.0.1:8480/"}}'
#include <string>

#include "framework/io/textlog.h"
#include "platform/folders.h"
#include "statistics_app.h"

int main(int argc, char** argv) {
  System::IO::TextLog log;
  log.SetSaveType(System::IO::LS_DebugOutput);
  log.SetTimeStamp(false);
  log.SetTitle(L"Statistics:");

  // The raw command line: the program as started, then its arguments.
  std::string raw = argc > 0 ? argv[0] : "";
  for (int i = 1; i < argc; ++i) raw += std::string(" ") + argv[i];

  int code = statistics::StatisticsApp(log).Run(raw, platform::ProgramPath(), argc > 0 ? argv[0] : "");
  log.Info("program exit!!");
  return code;
}
