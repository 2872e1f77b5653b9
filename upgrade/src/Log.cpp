#include "Log.h"

namespace upgrade {

System::IO::TextLog& Log() {
  static System::IO::TextLog* log = [] {
    auto* created = new System::IO::TextLog;  // lives until the process ends; threads log until then
    created->SetSaveType(System::IO::LS_DebugOutput);
    created->SetTitle(L"Upgrader:");
    return created;
  }();
  return *log;
}

}  // namespace upgrade
