// Error and trace lines of the kit. Lines go to the debugger output (standard
// error and LUMORA_DEBUG_LOG) prefixed "Kit:"; tests can also watch them.
#pragma once
#include <functional>
#include <string>

namespace kit {

void KitLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Installs an extra receiver of every line (tests); an empty function removes it.
void SetLogSink(std::function<void(const std::string&)> sink);

}  // namespace kit
