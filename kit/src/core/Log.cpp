/*
 * Formats log lines with a "Kit: " prefix, truncated to 1023 characters, and sends each line first
 * to the platform debug output and then to the sink installed by SetLogSink.
 */
#include "kit/core/Log.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>

#include "platform/debug.h"

namespace kit {
namespace {
std::mutex g_sinkLock;
std::function<void(const std::string&)> g_sink;
}  // namespace

void SetLogSink(std::function<void(const std::string&)> sink) {
  std::lock_guard<std::mutex> lock(g_sinkLock);
  g_sink = std::move(sink);
}

void KitLog(const char* format, ...) {
  char buffer[1024];
  va_list args;
  va_start(args, format);
  vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  std::string line = std::string("Kit: ") + buffer;
  platform::DebugOutput(line);
  std::lock_guard<std::mutex> lock(g_sinkLock);
  if (g_sink) g_sink(line);
}

}  // namespace kit
