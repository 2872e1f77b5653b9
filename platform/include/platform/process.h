// Starting programs, opening folders and addresses, listing and ending processes.
#pragma once
#include <string>
#include <vector>

namespace platform {

using ProcessId = int;

// Starts `path` with `args` (argv[1..]) in `workDir` (empty = inherit) with
// posix_spawn. Returns the pid, or -1 with errno set.
ProcessId StartProgram(const std::string& path, const std::vector<std::string>& args, const std::string& workDir = "");
// Starts `path` (absolute) detached: the program is adopted by init, so the
// caller never has to reap it and leaves no defunct child behind. Returns
// the program's pid, or -1 with errno set when it cannot be started.
ProcessId StartDetachedProgram(const std::string& path, const std::vector<std::string>& args,
                               const std::string& workDir = "");
// The ShellExecute form: `parameters` is one command-line text split by the
// usual rules (blanks separate, double quotes group, backslash-quote escapes).
ProcessId ShellExecute(const std::string& path, const std::string& parameters, const std::string& workDir = "");
std::vector<std::string> SplitCommandLine(const std::string& commandLine);
// Opens a folder, file or web address with xdg-open (not waited for).
bool ShellOpen(const std::string& target);

// Waits up to timeoutMs (-1 = forever). True when the process ended; exit code
// in *exitCode (128+signal when killed).
bool WaitProcess(ProcessId pid, int timeoutMs, int* exitCode = nullptr);
bool IsProcessAlive(ProcessId pid);

struct ProcessInfo {
  ProcessId pid = 0;
  ProcessId parentPid = 0;
  std::string exeName;  // file name of /proc/pid/exe, else /proc/pid/comm
  std::string exePath;  // empty when it cannot be read
};
std::vector<ProcessInfo> ListProcesses();
// Sends SIGTERM (then SIGKILL after graceMs) to every process of this user
// whose executable name equals `exeName` (case-insensitive), except the caller.
// Returns how many were ended.
int TerminateProcessesByName(const std::string& exeName, int graceMs = 2000);

}  // namespace platform
