// lumora-setup: installs or removes a per-user copy of Lumora (see Setup.h).
#include <cstdio>
#include <string>
#include <vector>

#include "Setup.h"
#include "platform/folders.h"

// Prints usage and exits 0 if any argument is --help or -h, even beside invalid ones. Otherwise it
// parses the options, exiting 2 with usage on error, and installs or uninstalls the folder this
// program lives in, returning that exit code.
int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  for (const std::string& a : args) {
    if (a == "--help" || a == "-h") {
      std::printf("%s", lumora::setup::Usage().c_str());
      return 0;
    }
  }
  lumora::setup::Options options;
  std::string error;
  if (!lumora::setup::ParseOptions(args, &options, &error)) {
    std::fprintf(stderr, "lumora-setup: %s\n%s", error.c_str(), lumora::setup::Usage().c_str());
    return 2;
  }
  lumora::setup::Setup setup(options, platform::ProgramDirectory());
  return options.uninstall ? setup.Uninstall() : setup.Install();
}
