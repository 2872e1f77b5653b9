// Starting programs (posix_spawn), opening things with xdg-open, waiting,
// and the /proc process snapshot.
#include "platform/process.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "file_util.h"

// Spawned children receive this process's current environment unchanged through this global.
extern char** environ;

namespace platform {

namespace {

using Clock = std::chrono::steady_clock;

// Maps a waitpid status to a shell-style code: a normal exit gives its exit status, and a death by
// signal gives 128 plus the signal number (SIGKILL, 9, gives 137). Anything else, such as a
// stopped state, gives -1.
int ExitCodeOf(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

// True only for a regular file that exists and that this process may execute; a directory with the
// execute bit fails the S_ISREG test.
bool IsExecutableFile(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// State letter of /proc/<pid>/stat ('Z' for a zombie), 0 when there is no such process.
char ProcessState(ProcessId pid, ProcessId* parent = nullptr) {
  std::string stat;
  if (!detail::ReadWholeFile("/proc/" + std::to_string(pid) + "/stat", &stat, nullptr, 1 << 16)) return 0;
  // The command name in parentheses may itself contain ')' or spaces, so the last ')' is searched.
  // The state letter follows it after one space and the parent pid after another: in "123 (a) b) S
  // 1 ...", close+2 is 'S' and close+4 starts "1".
  size_t close = stat.rfind(')');
  if (close == std::string::npos || close + 2 >= stat.size()) return 0;
  if (parent) *parent = std::atoi(stat.c_str() + close + 4);
  return stat[close + 2];
}

// Builds argv with the program path as argv[0] followed by args, borrowing the strings for the
// call. With searchPath set, posix_spawnp looks the name up in PATH. Returns the child pid, or -1
// with errno set from the result code, because posix_spawn reports failure through its return
// value rather than errno.
ProcessId Spawn(const std::string& path, const std::vector<std::string>& args, const std::string& workDir,
                bool searchPath) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(path.c_str()));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The chdir happens in the child before exec, so the program runs in workDir while this process
  // keeps its own directory; addchdir_np is a glibc extension.
  if (!workDir.empty()) posix_spawn_file_actions_addchdir_np(&actions, workDir.c_str());
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // The child starts with default signal handling and an empty mask.
  sigset_t all, none;
  sigfillset(&all);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setsigmask(&attr, &none);
  // Without these flags the two attribute settings above would be ignored.
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  pid_t pid = -1;
  int rc = searchPath ? posix_spawnp(&pid, path.c_str(), &actions, &attr, argv.data(), environ)
                      : posix_spawn(&pid, path.c_str(), &actions, &attr, argv.data(), environ);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    errno = rc;
    return -1;
  }
  return pid;
}

}  // namespace

// Returns the child pid, which the caller must reap (for example with WaitProcess), or the child
// stays a zombie after it ends. An empty path fails with ENOENT.
ProcessId StartProgram(const std::string& path, const std::vector<std::string>& args, const std::string& workDir) {
  if (path.empty()) {
    errno = ENOENT;
    return -1;
  }
  // A bare name without '/' is searched in PATH, as a shell would do.
  if (path.find('/') == std::string::npos) return Spawn(path, args, workDir, true);
  // A relative path names a file below our working directory, not below the child's.
  std::string program = path;
  if (program[0] != '/') {
    char cwd[PATH_MAX];
    // If getcwd fails, the path stays relative and is resolved by the child after any chdir to
    // workDir.
    if (::getcwd(cwd, sizeof cwd)) program = std::string(cwd) + "/" + program;
  }
  return Spawn(program, args, workDir, false);
}

namespace {

// Only async-signal-safe calls between fork and exec: everything is prepared before.
bool WriteInt(int fd, int value) { return ::write(fd, &value, sizeof value) == sizeof value; }

// Retries a read cut short by a signal. End of file, a short read or any other error gives false,
// which the callers treat as nothing having been sent.
bool ReadInt(int fd, int* value) {
  for (;;) {
    ssize_t n = ::read(fd, value, sizeof *value);
    if (n == sizeof *value) return true;
    if (n < 0 && errno == EINTR) continue;
    return false;
  }
}

}  // namespace

// Starts the program as a grandchild through a short-lived middle process, so the program is not a
// child of this process and needs no reaping. Only absolute paths are accepted, because no PATH
// search or working-directory fixup is done here. The call blocks until the exec has either
// succeeded or failed, then returns the program's pid, or -1 with errno set.
ProcessId StartDetachedProgram(const std::string& path, const std::vector<std::string>& args,
                               const std::string& workDir) {
  if (path.empty() || path[0] != '/') {
    errno = ENOENT;
    return -1;
  }
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(path.c_str()));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  // The middle process reports the program's pid on one pipe; the program
  // reports a failed exec on the other (it closes by itself on a good one).
  int pidPipe[2], execPipe[2];
  // O_CLOEXEC lets a successful execv close the program's copy of the exec pipe, which the parent
  // then sees as end of file.
  if (::pipe2(pidPipe, O_CLOEXEC) != 0) return -1;
  if (::pipe2(execPipe, O_CLOEXEC) != 0) {
    int e = errno;
    ::close(pidPipe[0]);
    ::close(pidPipe[1]);
    errno = e;
    return -1;
  }
  const pid_t middle = ::fork();
  if (middle < 0) {
    int e = errno;
    for (int fd : {pidPipe[0], pidPipe[1], execPipe[0], execPipe[1]}) ::close(fd);
    errno = e;
    return -1;
  }
  if (middle == 0) {
    ::close(pidPipe[0]);
    ::close(execPipe[0]);
    const pid_t program = ::fork();
    if (program < 0) {
      // A failed second fork is sent as a negative errno, so the parent can tell it from a pid.
      WriteInt(pidPipe[1], -errno);
      ::_exit(1);
    }
    if (program == 0) {
      sigset_t none;
      sigemptyset(&none);
      ::sigprocmask(SIG_SETMASK, &none, nullptr);
      // Signal dispositions and the mask survive fork and exec, so they are reset here; the calls
      // for signals that cannot be changed simply fail.
      for (int sig = 1; sig < NSIG; ++sig) ::signal(sig, SIG_DFL);
      if (!workDir.empty() && ::chdir(workDir.c_str()) != 0) {
        WriteInt(execPipe[1], errno);
        ::_exit(127);
      }
      ::execv(path.c_str(), argv.data());
      WriteInt(execPipe[1], errno);
      ::_exit(127);
    }
    // The middle process exits right after reporting, so the program is reparented and the
    // parent's waitpid below returns promptly.
    WriteInt(pidPipe[1], program);
    ::_exit(0);
  }
  ::close(pidPipe[1]);
  ::close(execPipe[1]);
  int status = 0;
  // The parent closed its own write ends above; without that, the reads below would never see end
  // of file. Reaping the middle first also ensures the pid has already been written.
  while (::waitpid(middle, &status, 0) < 0 && errno == EINTR) {
  }
  int pid = -1, execError = 0;
  const bool havePid = ReadInt(pidPipe[0], &pid);
  ::close(pidPipe[0]);
  // This read blocks until the program either execs (end of file, so no failure) or writes its
  // errno after a failed chdir or execv.
  const bool failed = havePid && pid > 0 && ReadInt(execPipe[0], &execError);
  ::close(execPipe[0]);
  if (!havePid || pid <= 0) {
    // A missing pid means the middle process died before writing, and ECHILD is reported for that
    // case.
    errno = havePid && pid < 0 ? -pid : ECHILD;
    return -1;
  }
  if (failed) {
    errno = execError;
    return -1;
  }
  return pid;
}

// Whitespace outside quotes separates arguments, while quotes group text and are removed. A quote
// also marks an argument as present, so "" gives one empty argument. For example, a "b c" d gives
// [a] [b c] [d].
std::vector<std::string> SplitCommandLine(const std::string& commandLine) {
  std::vector<std::string> out;
  std::string current;
  bool inQuotes = false, haveArg = false;
  for (size_t i = 0; i < commandLine.size(); ++i) {
    char c = commandLine[i];
    if (c == '\\') {
      // Backslashes are literal unless they come before a quote.
      size_t n = 0;
      // Counts the run of backslashes; i ends on the first character after the run.
      while (i < commandLine.size() && commandLine[i] == '\\') {
        ++n;
        ++i;
      }
      // Before a quote, each pair of backslashes becomes one and an odd leftover escapes the
      // quote. Three backslashes and a quote give one backslash and a literal quote, while two
      // give one backslash and toggle quoting.
      if (i < commandLine.size() && commandLine[i] == '"') {
        current.append(n / 2, '\\');
        if (n % 2 == 1) {
          current.push_back('"');
        } else {
          inQuotes = !inQuotes;
        }
      } else {
        current.append(n, '\\');
        // Steps back so the for loop's increment lands on the character after the run instead of
        // skipping it.
        --i;
      }
      haveArg = true;
    } else if (c == '"') {
      inQuotes = !inQuotes;
      haveArg = true;
    } else if ((c == ' ' || c == '\t' || c == '\n' || c == '\r') && !inQuotes) {
      if (haveArg) out.push_back(current);
      current.clear();
      haveArg = false;
    } else {
      current.push_back(c);
      haveArg = true;
    }
  }
  if (haveArg) out.push_back(current);
  return out;
}

// A path without '/' is a program name for PATH lookup unless it contains ':', as a URL scheme
// does. A path with '/' is a program only if it is an executable regular file. Anything else goes
// to xdg-open with the parameters dropped, and either way the returned pid is a child that must be
// reaped.
ProcessId ShellExecute(const std::string& path, const std::string& parameters, const std::string& workDir) {
  bool isProgram = path.find('/') == std::string::npos ? path.find(':') == std::string::npos : IsExecutableFile(path);
  if (!isProgram) {
    // A folder, a document or an address: the desktop's handler opens it.
    std::vector<std::string> args{path};
    return Spawn("xdg-open", args, workDir, true);
  }
  return StartProgram(path, SplitCommandLine(parameters), workDir);
}

// Returns true once the opener has been forked. The outcome of xdg-open itself, including 127 from
// a failed execlp, is never seen here.
bool ShellOpen(const std::string& target) {
  if (target.empty()) return false;
  // Double fork: the opener is adopted by init, so nobody has to reap it.
  pid_t child = ::fork();
  if (child < 0) return false;
  if (child == 0) {
    pid_t grandchild = ::fork();
    if (grandchild == 0) {
      // stdin and stdout go to /dev/null, so the opener neither reads nor writes this process's
      // terminal or pipes; stderr is left as is.
      int devnull = ::open("/dev/null", O_RDWR);
      if (devnull >= 0) {
        ::dup2(devnull, STDIN_FILENO);
        ::dup2(devnull, STDOUT_FILENO);
      }
      ::execlp("xdg-open", "xdg-open", target.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::_exit(grandchild < 0 ? 1 : 0);
  }
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Waits up to timeoutMs for pid to end: a negative timeout waits without limit, and 0 checks once.
// Returns true with the ExitCodeOf value for a child it reaps, or with -1 for a non-child that
// vanished or became a zombie. Returns false on timeout.
bool WaitProcess(ProcessId pid, int timeoutMs, int* exitCode) {
  if (pid <= 0) return false;
  auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
  // A pidfd becomes readable when the process ends, so poll wakes at once. Where pidfd_open is
  // unavailable the result is negative, and the loop falls back to sleeping.
  int pidfd = int(::syscall(SYS_pidfd_open, pid, 0));
  auto sleepStep = std::chrono::milliseconds(1);
  for (;;) {
    int status = 0;
    pid_t r = ::waitpid(pid, &status, WNOHANG);
    if (r == pid) {
      if (exitCode) *exitCode = ExitCodeOf(status);
      if (pidfd >= 0) ::close(pidfd);
      return true;
    }
    if (r < 0 && errno == ECHILD) {
      // Not our child: we can only see it disappear.
      char state = ProcessState(pid);
      if (state == 0 || state == 'Z' || state == 'X') {
        if (exitCode) *exitCode = -1;
        if (pidfd >= 0) ::close(pidfd);
        return true;
      }
    }
    int left = -1;
    if (timeoutMs >= 0) {
      auto rest = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (rest <= 0) break;
      left = int(rest);
    }
    if (pidfd >= 0) {
      struct pollfd p {
        pidfd, POLLIN, 0
      };
      ::poll(&p, 1, left < 0 ? 1000 : std::min(left, 1000));
    } else {
      std::this_thread::sleep_for(left < 0 ? sleepStep : std::min(sleepStep, std::chrono::milliseconds(left)));
      // The sleep doubles from 1 ms while it is below 50 ms (1, 2, 4 ... 32, 64) and then stays at
      // 64 ms.
      if (sleepStep < std::chrono::milliseconds(50)) sleepStep *= 2;
    }
  }
  if (pidfd >= 0) ::close(pidfd);
  return false;
}

bool IsProcessAlive(ProcessId pid) {
  if (pid <= 0) return false;
  // EPERM means the process exists but belongs to another user, so it still counts. A zombie or
  // dead state is then reported as not alive.
  if (::kill(pid, 0) != 0 && errno != EPERM) return false;
  char state = ProcessState(pid);
  return state != 0 && state != 'Z' && state != 'X';
}

// Lists one entry per numeric /proc directory. exePath comes from the exe link when it is
// readable, with the kernel's " (deleted)" suffix removed. Otherwise only exeName is set, taken
// from comm with its whitespace trimmed.
std::vector<ProcessInfo> ListProcesses() {
  std::vector<ProcessInfo> out;
  DIR* d = ::opendir("/proc");
  if (!d) return out;
  while (struct dirent* e = ::readdir(d)) {
    const char* n = e->d_name;
    // Entries such as "self" are skipped, and pids never start with 0.
    if (*n < '1' || *n > '9') continue;
    bool numeric = true;
    for (const char* p = n; *p; ++p) numeric = numeric && *p >= '0' && *p <= '9';
    if (!numeric) continue;
    ProcessInfo info;
    info.pid = std::atoi(n);
    std::string base = std::string("/proc/") + n;
    char state = ProcessState(info.pid, &info.parentPid);
    if (state == 0) continue;  // ended meanwhile
    char buf[PATH_MAX];
    // readlink does not terminate the buffer, so the returned length bounds the copy.
    ssize_t len = ::readlink((base + "/exe").c_str(), buf, sizeof buf - 1);
    if (len > 0) {
      info.exePath.assign(buf, size_t(len));
      const std::string deleted = " (deleted)";
      if (info.exePath.size() > deleted.size() &&
          info.exePath.compare(info.exePath.size() - deleted.size(), deleted.size(), deleted) == 0) {
        info.exePath.resize(info.exePath.size() - deleted.size());
      }
      info.exeName = detail::BaseName(info.exePath);
    } else {
      std::string comm;
      if (detail::ReadWholeFile(base + "/comm", &comm, nullptr, 4096)) info.exeName = std::string(detail::Trim(comm));
    }
    out.push_back(std::move(info));
  }
  ::closedir(d);
  return out;
}

// Sends SIGTERM to every process of this real user whose executable name matches exeName
// case-insensitively, except this process. The grace period is one deadline shared by all targets,
// not one per process. Whatever is still alive afterwards gets SIGKILL and up to 2 s more each,
// and the result counts how many of the signalled processes are gone at the end.
int TerminateProcessesByName(const std::string& exeName, int graceMs) {
  if (exeName.empty()) return 0;
  ProcessId self = ::getpid();
  uid_t uid = ::getuid();
  std::vector<ProcessId> targets;
  for (const auto& p : ListProcesses()) {
    if (p.pid == self || !detail::EqualsNoCase(p.exeName, exeName)) continue;
    struct stat st;
    // Ownership is judged by the owner of the /proc/<pid> directory.
    if (::stat(("/proc/" + std::to_string(p.pid)).c_str(), &st) != 0 || st.st_uid != uid) continue;
    if (::kill(p.pid, SIGTERM) == 0) targets.push_back(p.pid);
  }
  auto deadline = Clock::now() + std::chrono::milliseconds(graceMs < 0 ? 0 : graceMs);
  int ended = 0;
  for (ProcessId pid : targets) {
    // Our own children are reaped here, so that they do not stay as zombies.
    while (IsProcessAlive(pid) && Clock::now() < deadline) {
      int status;
      // waitpid succeeds only for this process's own children; for others it fails, and the loop
      // keeps polling IsProcessAlive every 10 ms.
      if (::waitpid(pid, &status, WNOHANG) == pid) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (IsProcessAlive(pid)) {
      ::kill(pid, SIGKILL);
      WaitProcess(pid, 2000);
    } else {
      int status;
      ::waitpid(pid, &status, WNOHANG);
    }
    if (!IsProcessAlive(pid)) ++ended;
  }
  return ended;
}

}  // namespace platform
