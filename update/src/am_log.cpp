/*
 * Keeps one log file for the whole process: InitLog opens it, and Info and Error both go through
 * Write, with one mutex guarding the open file and its path. Write formats the message outside the
 * lock, trims trailing line breaks and escapes inner ones, so each call adds exactly one line,
 * which it then appends and flushes. When no file is open, the text is dropped. The module name is
 * accepted but never written, and LogPath reports the path of the open file.
 */
#include "am_log.h"
#include "platform/private_file.h"

#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>

namespace update {

namespace {

// A function-local static is created on first use, so the mutex exists before any caller can lock
// it.
std::mutex& LogMutex() {
  static std::mutex m;
  return m;
}

struct LogFile {
  std::string path;
  std::FILE* file = nullptr;
  // The file is closed when this static is destroyed at process exit.
  ~LogFile() {
    if (file) std::fclose(file);
  }
};

LogFile& Current() {
  static LogFile log;
  return log;
}

void Write(const char* moduleName, const char* format, va_list args) {
  char stack[1024];
  va_list copy;
  va_copy(copy, args);
  // Formats a copy of the arguments first, because vsnprintf consumes a va_list and the original
  // args are still needed when the text is too long for the stack buffer.
  const int n = std::vsnprintf(stack, sizeof(stack), format, copy);
  va_end(copy);
  if (n < 0) return;
  std::string text;
  if (static_cast<size_t>(n) < sizeof(stack)) {
    text.assign(stack, static_cast<size_t>(n));
  } else {
    // Example: n=1500 does not fit in 1024 bytes, so the string grows to 1501 to hold the
    // terminator, is formatted again, and is cut back to 1500.
    text.resize(static_cast<size_t>(n) + 1);
    std::vsnprintf(&text[0], text.size(), format, args);
    text.resize(static_cast<size_t>(n));
  }
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  // One record per line: line breaks inside a message (server answers) are written escaped.
  std::string line;
  line.reserve(text.size());
  for (char c : text) {
    if (c == '\n') {
      line += "\\n";
    } else if (c == '\r') {
      line += "\\r";
    } else {
      line += c;
    }
  }
  text.swap(line);
  std::lock_guard<std::mutex> lock(LogMutex());
  LogFile& log = Current();
  if (!log.file) return;
  (void)moduleName;
  std::fprintf(log.file, "%s\n", text.c_str());
  std::fflush(log.file);
}

}  // namespace

bool InitLog(const std::string& filePath, const char* /*moduleName*/, int /*flag*/) {
  std::lock_guard<std::mutex> lock(LogMutex());
  LogFile& log = Current();
  // The same path that is already open returns true without reopening it.
  if (log.file && log.path == filePath) return true;
  std::error_code ec;
  // Errors here are ignored through ec; a folder that is still missing shows up as a failed open
  // below.
  std::filesystem::create_directories(std::filesystem::path(filePath).parent_path(), ec);
  std::FILE* f = platform::OpenPrivateForAppend(filePath);
  if (!f) return false;
  // The old file is closed only after the new one has opened, so a failed switch keeps logging to
  // the old path.
  if (log.file) std::fclose(log.file);
  log.file = f;
  log.path = filePath;
  return true;
}

void Info(const char* moduleName, const char* format, ...) {
  va_list args;
  va_start(args, format);
  Write(moduleName, format, args);
  va_end(args);
}

void Error(const char* moduleName, const char* format, ...) {
  va_list args;
  va_start(args, format);
  Write(moduleName, format, args);
  va_end(args);
}

std::string LogPath() {
  std::lock_guard<std::mutex> lock(LogMutex());
  return Current().path;
}

}  // namespace update
