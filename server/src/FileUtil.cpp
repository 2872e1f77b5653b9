/*
 * Creates folder trees, and publishes files by having writers use a temporary name that is then
 * renamed over the target.
 */
#include "FileUtil.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <stdexcept>

namespace lumora::server {

std::string MakeDirs(const std::string& path) {
  std::string partial;
  for (size_t i = 0; i <= path.size(); ++i) {
    // Example: "a/b/c" runs mkdir on "a", "a/b" and "a/b/c". Failures such as folders that already
    // exist are ignored; only the final stat decides.
    if ((i == path.size() || path[i] == '/') && !partial.empty()) ::mkdir(partial.c_str(), 0755);
    if (i < path.size()) partial += path[i];
  }
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) throw std::runtime_error("cannot create folder " + path);
  return path;
}

std::string TempNameFor(const std::string& path) {
  static std::atomic<unsigned> counter{0};
  // The process id plus a process-wide atomic counter keeps names distinct across threads and
  // across processes.
  return path + ".tmp." + std::to_string(::getpid()) + "." + std::to_string(counter++);
}

void PublishFile(const std::string& temp, const std::string& path) {
  if (std::rename(temp.c_str(), path.c_str()) != 0) {
    ::unlink(temp.c_str());
    throw std::runtime_error("cannot write " + path);
  }
}

}  // namespace lumora::server
