// Debugger output: one write per line, so lines of several threads and
// processes do not interleave.
#include "platform/debug.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/encoding.h"

namespace platform {

namespace {

void WriteAll(int fd, const std::string& text) {
  const char* p = text.data();
  size_t left = text.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    p += n;
    left -= size_t(n);
  }
}

}  // namespace

void DebugOutput(std::string_view text) {
  std::string line(text);
  if (line.empty() || line.back() != '\n') line.push_back('\n');
  WriteAll(STDERR_FILENO, line);
  const char* logPath = std::getenv("LUMORA_DEBUG_LOG");
  if (logPath && *logPath) {
    int fd = ::open(logPath, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd >= 0) {
      WriteAll(fd, line);
      ::close(fd);
    }
  }
}

void DebugOutput(std::u16string_view text) { DebugOutput(std::string_view(Utf16ToUtf8(text))); }

void DebugOutputF(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list copy;
  va_copy(copy, args);
  int n = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  if (n < 0) {
    va_end(args);
    return;
  }
  std::vector<char> buf(size_t(n) + 1);
  std::vsnprintf(buf.data(), buf.size(), format, args);
  va_end(args);
  DebugOutput(std::string_view(buf.data(), size_t(n)));
}

}  // namespace platform
