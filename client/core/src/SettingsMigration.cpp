/*
 * Copies settings from the program folder's config file into the user's config once. The source is
 * recorded in a migration marker, so later runs return Done.
 */
#include "core/SettingsMigration.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "platform/ini.h"
#include "platform/product_files.h"

namespace lumora {

namespace {
constexpr const char* kSection = "config";
constexpr const char* kMigrationSection = "migration";
constexpr const char* kFromKey = "from";
constexpr const char* kAbsent = "\x01";

bool HasKey(const std::string& file, const std::string& key) {
  // kAbsent is the default returned for a missing key, so any stored value, even an empty one,
  // counts as present.
  return platform::IniGetString(file, kSection, key, kAbsent) != kAbsent;
}

void SetError(std::string* error, const std::string& text) {
  // An errno of 0 is reported as EIO; error may be null.
  if (error) *error = text + ": " + std::strerror(errno ? errno : EIO);
}
}  // namespace

bool SettingsTakenOverFrom(const std::string& programConfig, const std::string& userConfig) {
  // The marker names the program config that was migrated, so a config at another path is migrated
  // again.
  return platform::IniGetString(userConfig, kMigrationSection, kFromKey, "") == programConfig;
}

SettingsMigration MigrateProgramFolderSettings(const std::string& programConfig, const std::string& userConfig,
                                               std::string* error) {
  if (SettingsTakenOverFrom(programConfig, userConfig)) return SettingsMigration::Done;
  const std::string programDir = std::filesystem::path(programConfig).parent_path().string();
  // A folder the user cannot write, or one the package manager owns, holds
  // vendor defaults only.
  if (::access(programDir.c_str(), W_OK) != 0 || platform::IsPackageManaged(programDir))
    return SettingsMigration::Nothing;
  const std::vector<std::string> keys = platform::IniKeyNames(programConfig, kSection);
  // An empty or missing config section leaves nothing to carry over.
  if (keys.empty()) return SettingsMigration::Nothing;

  std::error_code ec;
  const auto folder = std::filesystem::path(userConfig).parent_path();
  std::filesystem::create_directories(folder, ec);
  for (const std::string& key : keys) {
    // Keys copied by an earlier run that failed midway are skipped in the same way.
    if (HasKey(userConfig, key)) continue;  // set by the user since: that one counts
    errno = 0;
    if (!platform::IniWriteString(userConfig, kSection, key, platform::IniGetString(programConfig, kSection, key))) {
      SetError(error, "cannot write " + userConfig);
      return SettingsMigration::Failed;
    }
  }
  // The marker is written last, so a failure above leaves no marker and the next run tries again.
  errno = 0;
  if (!platform::IniWriteString(userConfig, kMigrationSection, kFromKey, programConfig)) {
    SetError(error, "cannot write " + userConfig);
    return SettingsMigration::Failed;
  }
  return SettingsMigration::Migrated;
}

}  // namespace lumora
