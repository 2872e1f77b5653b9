#include "product_info.h"

#include "platform/debug.h"
#include "platform/registry.h"

namespace operation {
namespace {

const char kUninstallKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";

// Reads one text value; an empty or missing value leaves *fact as it was.
void ReadFact(const std::string& key, const char* name, std::string* fact) {
  std::string value;
  if (platform::RegGetString(platform::RegRoot::LocalMachine, key, name, &value) == ERROR_SUCCESS && !value.empty()) {
    if (value.size() > 259) value.resize(259);
    *fact = value;
  }
}

}  // namespace

void ProductInfo::Read(int softType, const std::string& regName, const std::string& uninstallRegName) {
  ProductFacts facts = Facts();
  facts.typeText = std::to_string(softType);

  // The two texts below stay as log readers know them: "RegOpenKeyEx" stands for
  // the key lookup here (platform::RegKeyExists), "UninstallSoftInfo" and
  // "initSoftInfo" for the two lookups of this function, and both numbers are
  // ERROR_FILE_NOT_FOUND, as a missing key is the only way the lookup fails.
  std::string uninstallKey = kUninstallKey + uninstallRegName;
  if (platform::RegKeyExists(platform::RegRoot::LocalMachine, uninstallKey))
    ReadFact(uninstallKey, "DisplayVersion", &facts.version);
  else
    platform::DebugOutputF("UninstallSoftInfo RegOpenKeyEx Ret[%d],LastError[%d]\n", ERROR_FILE_NOT_FOUND,
                           ERROR_FILE_NOT_FOUND);

  std::string productKey = "SOFTWARE\\" + regName;
  if (platform::RegKeyExists(platform::RegRoot::LocalMachine, productKey)) {
    ReadFact(productKey, "InstallTime", &facts.installTime);
    ReadFact(productKey, "Channel", &facts.channel);
  } else {
    platform::DebugOutputF("initSoftInfo RegOpenKeyEx Ret[%d],LastError[%d]\n", ERROR_FILE_NOT_FOUND,
                           ERROR_FILE_NOT_FOUND);
  }
  platform::DebugOutputF("Channel[%s] InstallTime[%s] ver[%s]\n", facts.channel.c_str(), facts.installTime.c_str(),
                         facts.version.c_str());
  std::lock_guard<std::mutex> lock(mutex_);
  facts_ = facts;
}

ProductFacts ProductInfo::Facts() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return facts_;
}

std::string ProductInfo::TypeField() const {
  std::string text = Facts().typeText;
  return text.size() >= 4 ? "1" : text;
}

}  // namespace operation
