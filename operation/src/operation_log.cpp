/*
 * Appends timestamped lines to log/Operation.log under the given directory and also sends each
 * message to debug output. Write formats into a fixed buffer and strips trailing line breaks. It
 * opens, writes and closes the file on every call under mutex_, so lines from different threads
 * don't interleave.
 */
#include "operation_log.h"

#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <ctime>

#include "platform/debug.h"
#include "platform/private_file.h"

namespace operation {

std::string LocalTimeText() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[80];
  std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d:%02d:%02d", local.tm_year + 1900, local.tm_mon + 1,
                local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
  return stamp;
}

OperationLog::OperationLog(std::string programDirectory) : path_(std::move(programDirectory) + "/log/Operation.log") {}

void OperationLog::Write(const char* format, ...) {
  char message[2048];
  va_list args;
  va_start(args, format);
  // Longer messages are cut to 2047 characters plus the terminator.
  std::vsnprintf(message, sizeof message, format, args);
  va_end(args);
  std::string_view text(message);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);

  std::string stamp = LocalTimeText();
  {
    // The folder is not created: no "log" folder means no log file.
    std::lock_guard<std::mutex> lock(mutex_);
    if (FILE* file = platform::OpenPrivateForAppend(path_)) {
      // Each line reads "(YYYY-MM-DD hh:mm:ss)<pid>message".
      std::fprintf(file, "(%s)<%d>%.*s\n", stamp.c_str(), static_cast<int>(getpid()), static_cast<int>(text.size()),
                   text.data());
      std::fclose(file);
    }
  }
  platform::DebugOutput(text);
}

}  // namespace operation
