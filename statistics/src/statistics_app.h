// The statistics tool: reads one JSON object from its command line and reports
// an install or an uninstall of the product through the statistics library.
#pragma once
#include <ctime>
#include <string>

#include "framework/io/textlog.h"

namespace statistics {

// What follows the program's path in the raw command line, trimmed of quotes
// and blanks. The path is matched at the start only (after an opening quote),
// without regard to case; when it is not there, the program as it was started
// is taken off the start instead.
std::string CommandLineArgument(const std::string& rawCommandLine, const std::string& programPath,
                                const std::string& startedAs);

// Minutes component (0 to 59) of the span from an "InstallTime" text
// ("%d.%d.%d %d:%d", local time, seconds 0) to `now`; 0 (with a log line) for a
// text that cannot be read, and 0 for an install time later than `now`.
int InstallMinutes(const std::string& installTime, std::time_t now, System::IO::TextLog& log);

class StatisticsApp {
 public:
  explicit StatisticsApp(System::IO::TextLog& log) : log_(log) {}

  // Runs the tool on the raw command line; returns the exit code (1 when an
  // action was carried out, 0 otherwise).
  int Run(const std::string& rawCommandLine, const std::string& programPath, const std::string& startedAs);

 private:
  int ReadInstallMinutes(const std::string& softRegName);
  System::IO::TextLog& log_;
};

}  // namespace statistics
