// Unpacking of update packages (zip) with minizip.
#pragma once
#include <cstdint>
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

// What an update may unpack in all; an archive beyond it is refused.
constexpr std::uint64_t kMaxUnpackedBytes = 4ull << 30;

// Extracts every entry of `zipPath` below `targetDir` (created when
// missing). Entries whose names are absolute, contain "..", or are symbolic
// links, and entries whose folder is a link, are skipped. An existing file
// (or link) is replaced, never written through. A file keeps the permission
// bits stored with its entry masked with 0755 (no set-id, sticky or write
// bits for others), set on the opened file, so programs stay executable.
// Unpacking stops with an error once more than `maxTotalBytes` came out.
// Opening is retried every second up to five more times while the file
// cannot be read at all.
UnpackResult UnpackZip(const std::string& zipPath, const std::string& targetDir, int openRetries = 5,
                       std::uint64_t maxTotalBytes = kMaxUnpackedBytes);

}  // namespace update
