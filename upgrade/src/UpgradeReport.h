// The upgrade report sent through the statistics library at exit.
#pragma once
#include <string>

namespace upgrade {

class Configuration;

struct UpgradeReport {
  int kind = 2;          // 1 automatic, 2 started by hand
  int result = 0;        // engine result, 0 success
  std::wstring text;     // the result's text
  int milliseconds = 0;  // how long the program ran
  std::wstring detail;   // "<installed version>-><target version>"
};

// Initialises the statistics library from the configuration and sends the
// report at once. Returns the library's answer.
int SendUpgradeReport(const Configuration& configuration, const UpgradeReport& report);

}  // namespace upgrade
