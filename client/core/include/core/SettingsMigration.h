// The one-time take-over of the settings an earlier version kept in the
// program directory's "config.ini", when that folder was the user's own
// (writable, and not managed by the package manager).
#pragma once
#include <string>

namespace lumora {

enum class SettingsMigration {
  Nothing,   // no user settings in the program directory (or it is not the user's)
  Done,      // taken over earlier: the user's file records it
  Migrated,  // taken over now
  Failed,    // the user's file could not be written; tried again at the next start
};

// Copies every key of section "config" of `programConfig` that `userConfig`
// does not hold yet into `userConfig`, then records the take-over there
// (section "migration", key "from"). Values are copied unchanged.
SettingsMigration MigrateProgramFolderSettings(const std::string& programConfig, const std::string& userConfig,
                                               std::string* error = nullptr);

// Whether `userConfig` records a take-over from `programConfig`: the program
// directory's keys of section "config" were the user's, not vendor defaults.
bool SettingsTakenOverFrom(const std::string& programConfig, const std::string& userConfig);

}  // namespace lumora
