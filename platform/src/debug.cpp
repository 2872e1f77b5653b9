// Debugger output: one write per line, so lines of several threads and
// processes do not interleave.
#include "platform/debug.h"

#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/encoding.h"

namespace platform {

namespace {

// Retries writes interrupted by a signal and continues after short writes; any other error drops
// the rest silently.
void WriteAll(int fd, const char* p, size_t left) {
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

// Standard error gets debug lines only when LUMORA_DEBUG is exactly "1" or stderr is a terminal;
// "yes" or "true" do not count.
bool StandardErrorWanted() {
  const char* debug = std::getenv("LUMORA_DEBUG");
  if (debug && std::strcmp(debug, "1") == 0) return true;
  return ::isatty(STDERR_FILENO) == 1;
}

void AppendToLog(const char* logPath, const char* line, size_t size) {
  // The log is opened per line with O_APPEND, so every write lands at the current end even when
  // several processes share the log.
  int fd = ::open(logPath, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return;
  WriteAll(fd, line, size);
  ::close(fd);
}

// Where the signal-safe writer goes: two slots, re-pointing writes the idle one
// and then flips the index, so a handler never reads a half-written path.
struct SignalTarget {
  bool toStandardError = false;
  char logPath[PATH_MAX] = {};
};
SignalTarget g_signalTargets[2];
std::atomic<int> g_signalTarget{0};

}  // namespace

void DebugOutput(std::string_view text) {
  std::string line(text);
  if (line.empty() || line.back() != '\n') line.push_back('\n');
  if (StandardErrorWanted()) WriteAll(STDERR_FILENO, line.data(), line.size());
  const char* logPath = std::getenv("LUMORA_DEBUG_LOG");
  if (logPath && *logPath) AppendToLog(logPath, line.data(), line.size());
}

// Unlike DebugOutput, problems always go to standard error, whether or not it is a terminal.
void ProblemOutput(std::string_view text) {
  std::string line(text);
  if (line.empty() || line.back() != '\n') line.push_back('\n');
  WriteAll(STDERR_FILENO, line.data(), line.size());
  const char* logPath = std::getenv("LUMORA_DEBUG_LOG");
  if (logPath && *logPath) AppendToLog(logPath, line.data(), line.size());
}

void DebugOutput(std::u16string_view text) { DebugOutput(std::string_view(Utf16ToUtf8(text))); }

void DebugOutputF(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list copy;
  va_copy(copy, args);
  // The first pass only measures. It consumes its argument list, so it gets a va_copy and the
  // second pass reads the original.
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

void PrepareSignalSafeDebugOutput() {
  // This must run before DebugOutputSignalSafe can write anywhere: until then slot 0 has standard
  // error off and an empty log path. The environment is read here rather than inside a handler.
  int next = 1 - g_signalTarget.load();
  SignalTarget& t = g_signalTargets[next];
  t.toStandardError = StandardErrorWanted();
  const char* logPath = std::getenv("LUMORA_DEBUG_LOG");
  t.logPath[0] = '\0';
  // A log path too long for PATH_MAX leaves the slot's path empty, so signal-safe output goes only
  // to standard error, if that is wanted.
  if (logPath && std::strlen(logPath) < sizeof t.logPath) std::strcpy(t.logPath, logPath);
  g_signalTarget.store(next);
}

void DebugOutputSignalSafe(const char* text) {
  const SignalTarget& t = g_signalTargets[g_signalTarget.load()];
  size_t size = std::strlen(text);
  const char newline = '\n';
  bool addNewline = size == 0 || text[size - 1] != '\n';
  if (t.toStandardError) {
    WriteAll(STDERR_FILENO, text, size);
    if (addNewline) WriteAll(STDERR_FILENO, &newline, 1);
  }
  if (t.logPath[0]) {
    int fd = ::open(t.logPath, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) return;
    WriteAll(fd, text, size);
    if (addNewline) WriteAll(fd, &newline, 1);
    ::close(fd);
  }
}

}  // namespace platform
