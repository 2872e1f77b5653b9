// The tool's wrapper around the statistics library: initialise, report an
// install or an uninstall, flush.
#pragma once
#include <cstdint>
#include <string>

#include "framework/io/textlog.h"

namespace statistics {

class Statistics {
 public:
  explicit Statistics(System::IO::TextLog& log) : log_(log) {}

  // Does nothing (and logs) when serviceUrl is empty. Texts longer than the
  // record fields are cut.
  void Initialize(std::int32_t softType, const std::string& softRegName, const std::string& uninstallRegName,
                  const std::string& serviceUrl);
  bool Initialized() const { return initialized_; }
  int SoftInstall(std::int32_t value);
  // kind 0 puts the reason in text0, any other kind in text1; minutes go to code.
  int SoftUninstall(std::int32_t kind, std::int32_t minutes, const std::string& reason);
  void Flush();

 private:
  System::IO::TextLog& log_;
  bool initialized_ = false;
};

}  // namespace statistics
