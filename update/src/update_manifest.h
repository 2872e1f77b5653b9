// The package manifest "updatejson.txt" at the top of an update package.
#pragma once
#include <string>
#include <vector>

namespace update {

struct ManifestEntry {
  std::string name;            // unpacked file, relative to the program directory
  std::string filesToReplace;  // installed file it replaces
  std::string md5;             // expected MD5 of the unpacked file (may be empty)
  bool updateOrAdd = false;
};

struct UpdateManifest {
  bool needRestartApp = false;
  bool needRestartComputer = false;
  std::string executeBeforeUpdate;
  std::string executeOtherBeforeUpdate;
  std::string executeAfterUpdate;
  std::string executeOtherAfterUpdate;
  std::vector<ManifestEntry> files;
};

enum class ManifestError { None, NotJson, NoData, WrongType };

// Never throws. Missing keys keep their defaults; a member of another type
// than expected makes the manifest invalid.
ManifestError ParseManifest(const std::string& text, UpdateManifest* out);

}  // namespace update
