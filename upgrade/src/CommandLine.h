// The upgrade program's command line: cleaning the process command line down
// to the switch text, and reading the switches from it.
//
//   "/opt/lumora/Upgrade" -dautoUpgradMode:1,-dskipVerCheck:1
//   -> "-dautoUpgradMode:1,-dskipVerCheck:1" -> autoUpgradeMode, skipVersionCheck
#pragma once
#include <string>
#include <vector>

namespace upgrade {

struct Switches {
  bool messageBox = false;        // dmsgbox:1
  bool runTime = false;           // druntime:1
  bool skipVersionCheck = false;  // dskipVerCheck:1
  bool autoUpgradeMode = false;   // dautoUpgradMode:1
  std::wstring testPage;          // dtestUI / duiTest
  int logLevel = 0;               // dlevel:n, 0 = not given
};

// The whole command line of this process as one text (argv joined by blanks,
// arguments with blanks in double quotes).
std::wstring ProcessCommandLine();

// Drops the program path (or, failing that, its file name) and everything
// before the first '-' after the start, then trims quotes and white space.
std::wstring CleanCommandLine(const std::wstring& commandLine, const std::wstring& modulePath,
                              const std::wstring& moduleName);

// One switch "-name[:value]" as split from the cleaned text.
struct Switch {
  std::wstring name;
  std::wstring value;
};
std::vector<Switch> SplitSwitches(const std::wstring& cleaned);

// Reads the known switches (names without case; a later one wins; unknown
// ones are ignored; a value that is not a number counts as 0).
Switches ParseSwitches(const std::wstring& cleaned);

}  // namespace upgrade
