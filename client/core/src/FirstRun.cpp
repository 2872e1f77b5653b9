/*
 * Writes the installation's values under the local-machine root through the platform registry
 * layer: the channel and install time under the product key, and the display, version, icon,
 * location and uninstall entries under the uninstall key. WriteEntriesOnFirstStart does this only
 * when either key is missing, and then keeps every value that already exists.
 */
#include "core/FirstRun.h"

#include <cstdio>

#include "platform/debug.h"
#include "platform/registry.h"

namespace lumora {

#ifndef LUMORA_PRODUCT_VERSION
#error "LUMORA_PRODUCT_VERSION must be defined by the build"
#endif

namespace {

using platform::RegRoot;

bool HasValue(const char* key, const char* name) {
  // Asks only for the size with a null buffer, so any existing value, of any type, counts as
  // present.
  DWORD type = 0, size = 0;
  return platform::RegQueryValue(RegRoot::LocalMachine, key, name, &type, nullptr, &size) == ERROR_SUCCESS;
}

bool Write(const char* key, const char* name, const std::string& value, bool onlyMissing, std::string* error) {
  // With onlyMissing, an existing value counts as written and is left alone; on failure the key,
  // value name and error code go into *error.
  if (onlyMissing && HasValue(key, name)) return true;
  LONG rc = platform::RegSetString(RegRoot::LocalMachine, key, name, value);
  if (rc == ERROR_SUCCESS) return true;
  if (error) {
    char text[512];
    std::snprintf(text, sizeof text, "cannot write HKEY_LOCAL_MACHINE\\%s \"%s\" (error %ld)", key, name,
                  static_cast<long>(rc));
    *error = text;
  }
  return false;
}

}  // namespace

const char* ProductVersion() { return LUMORA_PRODUCT_VERSION; }

std::string FormatInstallTime(std::time_t when) {
  std::tm local{};
  ::localtime_r(&when, &local);
  char text[64];
  // Fields are not zero-padded: month 3, day 5 at 09:07 appear as 3, 5 and 9:7.
  std::snprintf(text, sizeof text, "%d.%d.%d %d:%d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                local.tm_hour, local.tm_min);
  return text;
}

std::string UninstallCommand(const std::string& programDir) {
  return "\"" + programDir + "/" + kSetupProgramName + "\" --uninstall";
}

bool WriteInstallEntries(const InstallEntries& e, bool onlyMissing, std::string* error) {
  // An installTime of 0 means the current time.
  const std::time_t when = e.installTime ? e.installTime : std::time(nullptr);
  // The && chain stops at the first value that fails, so *error names that one and later values
  // are not written.
  return Write(kProductKey, "Channel", e.channel, onlyMissing, error) &&
         Write(kProductKey, "InstallTime", FormatInstallTime(when), onlyMissing, error) &&
         Write(kProductUninstallKey, "DisplayName", "Lumora", onlyMissing, error) &&
         Write(kProductUninstallKey, "DisplayVersion", e.version, onlyMissing, error) &&
         Write(kProductUninstallKey, "DisplayIcon", e.programDir + "/lumora", onlyMissing, error) &&
         Write(kProductUninstallKey, "InstallLocation", e.programDir, onlyMissing, error) &&
         Write(kProductUninstallKey, "UninstallString", UninstallCommand(e.programDir), onlyMissing, error);
}

// Returns false both when the entries already exist and when writing fails; only the failure is
// logged.
bool WriteEntriesOnFirstStart(const std::string& programDir) {
  if (platform::RegKeyExists(RegRoot::LocalMachine, kProductKey) &&
      platform::RegKeyExists(RegRoot::LocalMachine, kProductUninstallKey))
    return false;
  InstallEntries entries;
  entries.programDir = programDir;
  std::string error;
  if (!WriteInstallEntries(entries, true, &error)) {
    platform::DebugOutputF("Lumora:first start: %s", error.c_str());
    return false;
  }
  platform::DebugOutput("Lumora:first start: installation entries written");
  return true;
}

}  // namespace lumora
