// Small helpers of the upgrade tests: scratch folders, files, the build's
// program folder and the fake engine's controls.
#pragma once
#include <string>

namespace upgradetest {

// A fresh folder below $TMPDIR, removed with everything in it at the end.
class ScratchDir {
 public:
  explicit ScratchDir(const std::string& tag = "upgrade");
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::string& Path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }
  std::wstring Wide(const std::string& name = "") const;

 private:
  std::string path_;
};

void WriteFile(const std::string& path, const std::string& text);
std::string ReadFile(const std::string& path);
bool Exists(const std::string& path);
// $LUMORA_BIN_DIR (the build's bin folder), or the test program's folder.
std::string BinDir();

// A configure.xml with these server addresses and lists; `extra` goes inside
// <Configuration> as it is.
std::string ConfigureXml(const std::string& host, const std::string& terminate = "", const std::string& startup = "",
                         int loadSpaceTime = 200, const std::string& extra = "");

// Writes the installed product's registry values (below LUMORA_REGISTRY_DIR).
void InstallProduct(const std::string& version, const std::string& uninstallString, const std::string& channel);

}  // namespace upgradetest
