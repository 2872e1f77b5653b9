// Debugger output: the line goes to standard error and, when LUMORA_DEBUG_LOG
// names a file, is appended there (tests read it). A line feed is added when
// the text has none.
#pragma once
#include <string_view>

namespace platform {

void DebugOutput(std::string_view text);
void DebugOutput(std::u16string_view text);
// printf-style convenience.
void DebugOutputF(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace platform
