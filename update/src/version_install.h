// The install of a checked version package: a zip's files replace the
// installed ones between its commands (rolled back when one cannot be
// replaced); an installer program runs and is waited for.
#pragma once
#include <set>
#include <string>

#include "update_manifest.h"
#include "version_check.h"

namespace update {

class CVersionInstall {
 public:
  // Installs a checked zip: the commands before, the files of `manifest`,
  // the commands after; the update folder is removed in the end.
  // kResultSuccess or the result code of the step that failed.
  static int InstallZip(const VersionPackage& package, const UpdateManifest& manifest,
                        const std::set<std::string>& modeFromArchive);
  // Runs the installer program after checking its MD5 and signature again.
  static int RunInstaller(const VersionPackage& package);
};

}  // namespace update
