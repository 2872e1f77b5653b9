// Where the product keeps its files. One rule for every kind of install (a
// per-user copy made by lumora-setup, dist/, the Debian package):
//
//   what                                        where
//   programs, libraries, skins, vendor          the program directory; a running
//   defaults (config.ini, configure.xml,        program never writes there
//   lumora-settings.ini)
//   the user's settings ("config.ini")          $XDG_CONFIG_HOME/lumora/config.ini
//   the registry                                $XDG_CONFIG_HOME/lumora/registry
//   logs                                        $XDG_STATE_HOME/lumora/log
//   update working files                        $XDG_STATE_HOME/lumora/update
//   statistics queue ("Data/Operation.db")      $XDG_STATE_HOME/lumora/Data
//   pictures (the default save folder)          $XDG_DATA_HOME/lumora
//
// The statistics queue is state, not user data: unsent reports that may be
// lost without harm and are worth nothing on another machine.
#pragma once
#include <string>

namespace platform {

// $XDG_CONFIG_HOME/lumora/config.ini (the folder is not created here).
std::string UserSettingsFile();
// $XDG_STATE_HOME/lumora, created (0700) when missing.
std::string ProductStateFolder();
// $XDG_STATE_HOME/lumora/log, created when missing.
std::string ProductLogFolder();

// A file the Debian package ships in the program directory: the package
// manager installs and updates that folder, the product itself never does.
constexpr const char* kPackageMarkerName = "package-managed";
bool IsPackageManaged(const std::string& programDir);

// The line a windowed program prints when it finds no display.
constexpr const char* kNoDisplayMessage =
    "no display: start it in an X session, or a Wayland session with XWayland (DISPLAY must be set)";

}  // namespace platform
