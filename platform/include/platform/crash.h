// Crash reports: a handler for SIGSEGV, SIGABRT, SIGBUS, SIGFPE and SIGILL that
// writes a report (signal name and number, fault address, registers,
// backtrace, /proc/self/maps) to the dump path with async-signal-safe calls,
// calls the hook (if any), then re-raises so the process still dies with the signal.
#pragma once
#include <string>

namespace platform {

// Runs inside the signal handler, so it may only make async-signal-safe calls:
// no allocation, no locks, no waiting.
using CrashHook = void (*)(int signalNumber);

// Installs (or re-points) the handler. The path is copied. Returns false when
// the handlers cannot be installed.
bool InstallCrashHandler(const std::string& dumpPath, CrashHook hook = nullptr);
void RemoveCrashHandler();

}  // namespace platform
