// The start-up update check through libUpdate.so and the upgrade launch.
#pragma once
#include <functional>
#include <string>

#include "update/update_binding.h"

namespace lumora {

// The engine's entry points, bound by name (the binding Upgrade uses too).
using UpdateBinding = update::CUpdateBinding;

struct UpdateCheckOptions {
  std::string programDir;     // where libUpdate.so and Upgrade live
  std::string updateBaseUrl;  // the update server, ending with "/"
};

constexpr const char* kUpdateLibraryName = "libUpdate.so";
constexpr const char* kUpgradeProgramName = "Upgrade";
constexpr const char* kAutoUpgradeParameters = "-dautoUpgradMode:1,-dskipVerCheck:1";

// Binds the library at `path`; false (and a debug line) when it cannot be
// loaded or one of the six exports the client names is missing.
bool LoadUpdateLibrary(const std::string& path, UpdateBinding* binding);

// The update-check thread: 0 after a query, 1 when libUpdate.so cannot be
// bound, 2 when a registry key cannot be opened. onNewVersion runs when the
// engine reports a new version (the windows turn it into the update tip).
int on_check_upgrade_proc(const UpdateCheckOptions& options, const std::function<void()>& onNewVersion);

// Starts the program directory's Upgrade, detached (never left as a defunct
// child). With autoMode it gets "-dautoUpgradMode:1,-dskipVerCheck:1".
// Returns the process id, or -1 (also for a folder the package manager owns,
// where Upgrade is never started).
int LaunchUpgrade(bool autoMode, const std::string& programDir);

}  // namespace lumora
