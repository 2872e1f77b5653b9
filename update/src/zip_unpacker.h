// Unpacking of update packages (zip) with minizip.
#pragma once
#include <string>
#include <vector>

namespace update {

struct UnpackResult {
  bool ok = false;
  std::string error;                    // why it failed
  std::vector<std::string> files;       // extracted files, in archive order
  std::vector<std::string> skipped;     // entries refused (outside the folder, links)
};

// Extracts every entry of `zipPath` below `targetDir` (created when
// missing). Entries whose names are absolute, contain "..", or are symbolic
// links are skipped. An existing file is replaced. Opening is retried every
// second up to five more times while the file cannot be read at all.
UnpackResult UnpackZip(const std::string& zipPath, const std::string& targetDir, int openRetries = 5);

}  // namespace update
