/*
 * Formats printf-style log lines and hands them to a process-wide sink kept in an atomic pointer,
 * so it can be set from any thread. With no sink set, Log returns before formatting. Text that
 * fits the 1024-byte stack buffer goes out directly; longer text is formatted again into a string
 * sized from the first result.
 */
#include "DownloadLog.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <string>

#include "downloader/ToolsDownload.h"

namespace update::downloader {
namespace {
std::atomic<CToolsDownload::LogSink> g_sink{nullptr};
}

void SetLogSink(CToolsDownload::LogSink sink) { g_sink.store(sink); }

void Log(bool isError, const char* file, int line, const char* format, ...) {
  CToolsDownload::LogSink sink = g_sink.load();
  if (sink == nullptr) return;
  char buffer[1024];
  va_list args;
  va_start(args, format);
  int length = std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  if (length < 0) return;
  if (static_cast<size_t>(length) < sizeof buffer) {
    sink(isError, file, line, buffer);
    return;
  }
  // Long texts (URLs up to 2083 characters) get a buffer of their own.
  std::string text(static_cast<size_t>(length) + 1, '\0');
  // The first vsnprintf used up the argument list, so it has to be started again before formatting
  // a second time.
  va_start(args, format);
  std::vsnprintf(text.data(), text.size(), format, args);
  va_end(args);
  text.pop_back();
  sink(isError, file, line, text.c_str());
}

}  // namespace update::downloader
