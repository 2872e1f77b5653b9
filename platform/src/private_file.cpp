/*
 * Opens or creates files readable only by their owner. The open mode applies only to newly created
 * files and is reduced by umask, so fchmod also tightens existing files.
 */
#include "platform/private_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

std::FILE* OpenPrivateForAppend(const std::string& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return nullptr;
  ::fchmod(fd, 0600);
  std::FILE* file = ::fdopen(fd, "a");
  // The descriptor is closed here only because fdopen failed; once fdopen succeeds, closing the
  // FILE closes it.
  if (!file) ::close(fd);
  return file;
}

bool MakePrivateFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  const bool ok = ::fchmod(fd, 0600) == 0;
  ::close(fd);
  return ok;
}

}  // namespace platform
