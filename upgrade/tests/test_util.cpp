/*
 * Shared helpers for the upgrade tests. ScratchDir creates a unique temporary folder and removes
 * it with all its contents when it goes out of scope. The file helpers create parent folders and
 * read a missing file as empty text. ConfigureXml builds a configuration file whose registry block
 * always names both keys, and InstallProduct writes the matching registry values.
 */
#include "test_util.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/encoding.h"
#include "platform/folders.h"
#include "platform/registry.h"

namespace upgradetest {

ScratchDir::ScratchDir(const std::string& tag) {
  const char* tmp = std::getenv("TMPDIR");
  // An unset or empty TMPDIR falls back to /tmp.
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/" + tag + "-XXXXXX";
  // mkdtemp replaces the XXXXXX in place, so pattern then holds the folder's real name.
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

ScratchDir::~ScratchDir() {
  std::error_code ignored;
  // The error_code overload keeps the destructor from throwing when removal fails.
  std::filesystem::remove_all(path_, ignored);
}

std::wstring ScratchDir::Wide(const std::string& name) const {
  // An empty name gives the folder itself.
  return platform::Utf8ToWide(name.empty() ? path_ : path_ + "/" + name);
}

void WriteFile(const std::string& path, const std::string& text) {
  // Parent folders are created first, so paths inside new subfolders such as registry can be
  // written directly.
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream all;
  // A file that cannot be opened yields an empty string.
  all << in.rdbuf();
  return all.str();
}

bool Exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

std::string BinDir() {
  const char* dir = std::getenv("LUMORA_BIN_DIR");
  return dir && *dir ? dir : platform::ProgramDirectory();
}

std::string ConfigureXml(const std::string& host, const std::string& terminate, const std::string& startup,
                         int loadSpaceTime, const std::string& extra) {
  std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Configuration>\n";
  xml += "  <LoadSpaceTime value=\"" + std::to_string(loadSpaceTime) + "\"/>\n";
  xml += "  <ProductName ename=\"lumora\" cname=\"Lumora 壁纸\"/>\n  <SoftType value=\"1\"/>\n";
  xml += "  <HostUrl value=\"" + host + "\"/>\n  <StatisticsUrl value=\"" + host + "\"/>\n";
  // An empty terminate or startup value leaves its element out entirely.
  if (!terminate.empty()) xml += "  <TerminateProcess><Item value=\"" + terminate + "\"/></TerminateProcess>\n";
  if (!startup.empty()) xml += "  <StartupProcess><Item value=\"" + startup + "\"/></StartupProcess>\n";
  // Both InstallKey and UninstallKey are always written; Configuration refuses a file that lacks
  // UninstallKey.
  xml +=
      "  <Registry>\n    <Item name=\"InstallKey\" root=\"HKLM\" sub=\"Software\\lumora\"/>\n"
      "    <Item name=\"UninstallKey\" root=\"HKLM\" "
      "sub=\"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\lumoraSetup\"/>\n  </Registry>\n";
  xml += extra + "</Configuration>\n";
  return xml;
}

// The two keys are always created; an empty argument only skips its value, which lets a test
// produce a missing value.
void InstallProduct(const std::string& version, const std::string& uninstallString, const std::string& channel) {
  using platform::RegRoot;
  const char* uninstall = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\lumoraSetup";
  platform::RegCreateKey(RegRoot::LocalMachine, uninstall);
  platform::RegCreateKey(RegRoot::LocalMachine, "Software\\lumora");
  if (!version.empty()) platform::RegSetString(RegRoot::LocalMachine, uninstall, "DisplayVersion", version);
  if (!uninstallString.empty())
    platform::RegSetString(RegRoot::LocalMachine, uninstall, "UninstallString", uninstallString);
  if (!channel.empty()) platform::RegSetString(RegRoot::LocalMachine, "Software\\lumora", "Channel", channel);
}

}  // namespace upgradetest
