// Debugger output. Each line is appended to the file named by LUMORA_DEBUG_LOG
// when set (tests read it) and goes to standard error only when LUMORA_DEBUG=1
// or standard error is a terminal: a program started from the desktop, whose
// standard error is the session journal, stays quiet. A line feed is added
// when the text has none.
#pragma once
#include <string_view>

namespace platform {

void DebugOutput(std::string_view text);
void DebugOutput(std::u16string_view text);
// printf-style convenience.
void DebugOutputF(const char* format, ...) __attribute__((format(printf, 1, 2)));
// A problem the user must be able to find (a setting that could not be
// saved): like DebugOutput, but standard error (the session journal of a
// desktop program) always gets the line.
void ProblemOutput(std::string_view text);

// For signal handlers: records where debug lines go now (call it outside the
// handler) ...
void PrepareSignalSafeDebugOutput();
// ... and writes one line there with async-signal-safe calls only.
void DebugOutputSignalSafe(const char* text);

}  // namespace platform
