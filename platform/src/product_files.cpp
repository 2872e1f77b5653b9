/*
 * Builds per-user paths in a "lumora" folder under the config and state homes. The state and log
 * folders are created with mode 0700 on every call, and a failure to create them is ignored. A
 * program folder counts as package-managed only when its marker file exists as a regular file.
 */
#include "platform/product_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include "file_util.h"
#include "platform/folders.h"

namespace platform {

std::string UserSettingsFile() { return GetKnownFolder(KnownFolder::ConfigHome) + "/lumora/config.ini"; }

std::string ProductStateFolder() {
  const std::string folder = GetKnownFolder(KnownFolder::StateHome) + "/lumora";
  detail::MakeDirectories(folder, 0700);
  return folder;
}

std::string ProductLogFolder() {
  const std::string folder = ProductStateFolder() + "/log";
  detail::MakeDirectories(folder, 0700);
  return folder;
}

bool IsPackageManaged(const std::string& programDir) {
  struct stat st;
  return !programDir.empty() && ::stat((programDir + "/" + kPackageMarkerName).c_str(), &st) == 0 &&
         S_ISREG(st.st_mode);
}

}  // namespace platform
