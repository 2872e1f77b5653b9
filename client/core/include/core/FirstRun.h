// The product's registry entries, as the installer writes them, and the
// client's first start for a user who has none yet (a copy installed by the
// Debian package has no per-user installer run).
//
//   HKEY_LOCAL_MACHINE\Software\lumora                  "Channel", "InstallTime"
//   HKEY_LOCAL_MACHINE\Software\...\Uninstall\lumoraSetup  "DisplayVersion", "UninstallString", ...
//
// The registry is per user (platform/registry.h), so these are per-user entries.
#pragma once
#include <ctime>
#include <string>

namespace lumora {

constexpr const char* kProductKey = "Software\\lumora";
constexpr const char* kProductUninstallKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\lumoraSetup";
constexpr const char* kSetupProgramName = "lumora-setup";
constexpr const char* kDefaultChannel = "default";

// The product version of this build ("1.0.0").
const char* ProductVersion();

// "2024.3.6 10:20": the local time as the statistics tool reads "InstallTime".
std::string FormatInstallTime(std::time_t when);

// The uninstall command of a program directory: "\"DIR/lumora-setup\" --uninstall".
std::string UninstallCommand(const std::string& programDir);

struct InstallEntries {
  std::string programDir;  // absolute, no trailing slash
  std::string channel = kDefaultChannel;
  std::string version = ProductVersion();
  std::time_t installTime = 0;
};

// Writes every value. With onlyMissing, values that exist are left as they are.
// Returns false (with *error) when a write fails.
bool WriteInstallEntries(const InstallEntries& entries, bool onlyMissing, std::string* error);

// Called once at the client's start: when the product key or the uninstall
// key is missing, writes the values that are missing for the program
// directory the client runs from. Returns true when it wrote anything.
bool WriteEntriesOnFirstStart(const std::string& programDir);

}  // namespace lumora
