// A small reader of "[section] key=value" files (';' and '#' start comments).
#pragma once
#include <map>
#include <string>

namespace lumora::server {

class IniFile {
 public:
  // Reads the file; throws std::runtime_error when it cannot be opened.
  static IniFile Load(const std::string& path);
  static IniFile Parse(const std::string& text);

  std::string Get(const std::string& section, const std::string& key, const std::string& fallback = "") const;
  long long GetInt(const std::string& section, const std::string& key, long long fallback) const;
  bool Has(const std::string& section, const std::string& key) const;
  void Set(const std::string& section, const std::string& key, const std::string& value);
  // Names of all sections that start with prefix.
  std::map<std::string, std::map<std::string, std::string>> SectionsWithPrefix(const std::string& prefix) const;

 private:
  std::map<std::string, std::map<std::string, std::string>> sections_;
};

}  // namespace lumora::server
