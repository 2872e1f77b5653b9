// Unpacking of update packages (zip) with minizip.
#pragma once
#include <set>
#include <string>
#include <vector>

namespace update {

struct UnpackResult {
  bool ok = false;
  std::string error;                 // why it failed
  std::vector<std::string> files;    // extracted files, in archive order
  std::vector<std::string> skipped;  // entries refused (outside the folder, links)
  // Extracted files whose permission bits the archive stored (Unix entries);
  // the others are created 0644 (less the umask).
  std::set<std::string> withStoredMode;
};

// Extracts every entry of `zipPath` below `targetDir` (created when
// missing). Entries whose names are absolute, contain "..", or are symbolic
// links are skipped. An existing file is replaced. A file keeps the
// permission bits stored with its entry (without set-id and sticky bits),
// so programs stay executable. Opening is retried every
// second up to five more times while the file cannot be read at all.
UnpackResult UnpackZip(const std::string& zipPath, const std::string& targetDir, int openRetries = 5);

}  // namespace update
