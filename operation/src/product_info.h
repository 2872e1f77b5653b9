// Product facts read by DllInit: type text, host, install time, channel and
// version from the product's registry keys.
#pragma once
#include <mutex>
#include <string>

namespace operation {

struct ProductFacts {
  std::string typeText;     // decimal softType
  std::string installTime;  // "InstallTime" of SOFTWARE\<regName>
  std::string channel;      // "Channel" of SOFTWARE\<regName>, sent as "clid"
  std::string version;      // "DisplayVersion" of the uninstall key, sent as "softver"
};

class ProductInfo {
 public:
  ProductInfo() = default;

  // Reads the facts; empty or missing values leave earlier ones in place.
  void Read(int softType, const std::string& regName, const std::string& uninstallRegName);
  ProductFacts Facts() const;
  // The "type" field: "1" when the decimal text has four or more characters.
  std::string TypeField() const;

 private:
  mutable std::mutex mutex_;
  ProductFacts facts_;
};

}  // namespace operation
