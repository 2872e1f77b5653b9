// Crash reports written from the signal handler with async-signal-safe calls only.
#include "platform/crash.h"

#include <execinfo.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <ucontext.h>
#include <unistd.h>

#include <pthread.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>

namespace platform {

namespace {

// Fault signals; g_previous keeps each one's earlier action at the same index, so
// RemoveCrashHandler can restore it.
constexpr int kSignals[] = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL};
constexpr int kSignalCount = sizeof(kSignals) / sizeof(kSignals[0]);

// Two path slots: re-pointing writes the idle slot, then flips the index.
char g_paths[2][PATH_MAX];
// The handler reads only the slot this index names, so it sees either the old path or the new one,
// never a half-copied mix.
std::atomic<int> g_pathIndex{0};
std::atomic<CrashHook> g_hook{nullptr};
std::atomic<bool> g_installed{false};
struct sigaction g_previous[kSignalCount];
// SA_ONSTACK runs the handler here; on a stack that has overflowed, the handler would fault again
// before writing anything.
alignas(16) char g_altStack[64 * 1024];

const char* SignalName(int sig) {
  switch (sig) {
    case SIGSEGV: return "SIGSEGV";
    case SIGABRT: return "SIGABRT";
    case SIGBUS: return "SIGBUS";
    case SIGFPE: return "SIGFPE";
    case SIGILL: return "SIGILL";
    default: return "signal";
  }
}

// A tiny formatter into a fixed buffer.
struct Out {
  int fd;
  char buf[512];
  size_t len = 0;
  explicit Out(int f) : fd(f) {}
  void Flush() {
    size_t off = 0;
    while (off < len) {
      ssize_t n = ::write(fd, buf + off, len - off);
      // A failed or zero-length write drops the rest of the buffer, because a handler has no way
      // to recover.
      if (n <= 0) break;
      off += size_t(n);
    }
    len = 0;
  }
  Out& Str(const char* s) {
    while (*s) {
      // A full buffer is written out before the next byte, so long text is emitted in 512-byte
      // pieces with no heap allocation.
      if (len == sizeof buf) Flush();
      buf[len++] = *s++;
    }
    return *this;
  }
  Out& Dec(long long v) {
    char tmp[24];
    int i = 0;
    bool neg = v < 0;
    // Negating in unsigned arithmetic keeps the most negative value correct. Digits come least
    // significant first and are then reversed: -42 becomes "24-" and then "-42".
    unsigned long long u = neg ? 0ULL - (unsigned long long)v : (unsigned long long)v;
    do {
      tmp[i++] = char('0' + u % 10);
      u /= 10;
    } while (u);
    if (neg) tmp[i++] = '-';
    char rev[24];
    for (int j = 0; j < i; ++j) rev[j] = tmp[i - 1 - j];
    rev[i] = 0;
    return Str(rev);
  }
  Out& Hex(unsigned long long v) {
    // Always 16 zero-padded digits: 255 prints as 0x00000000000000ff.
    char tmp[19] = "0x0000000000000000";
    for (int i = 17; i >= 2; --i) {
      tmp[i] = "0123456789abcdef"[v & 15];
      v >>= 4;
    }
    return Str(tmp);
  }
};

void WriteRegisters(Out& out, void* context) {
#if defined(__x86_64__)
  // Only an x86-64 context is read; other targets print no register section.
  if (!context) return;
  const auto* uc = static_cast<const ucontext_t*>(context);
  static const struct {
    const char* name;
    int index;
  } regs[] = {
      {"rip", REG_RIP}, {"rsp", REG_RSP}, {"rbp", REG_RBP}, {"rax", REG_RAX}, {"rbx", REG_RBX}, {"rcx", REG_RCX},
      {"rdx", REG_RDX}, {"rsi", REG_RSI}, {"rdi", REG_RDI}, {"r8", REG_R8},   {"r9", REG_R9},   {"r10", REG_R10},
      {"r11", REG_R11}, {"r12", REG_R12}, {"r13", REG_R13}, {"r14", REG_R14}, {"r15", REG_R15}, {"efl", REG_EFL},
  };
  out.Str("Registers:\n");
  for (const auto& r : regs)
    out.Str("  ").Str(r.name).Str(" = ").Hex((unsigned long long)uc->uc_mcontext.gregs[r.index]).Str("\n");
#else
  (void)out;
  (void)context;
#endif
}

void CopyFileTo(const char* path, int fd) {
  int in = ::open(path, O_RDONLY | O_CLOEXEC);
  if (in < 0) return;
  char buf[4096];
  for (;;) {
    ssize_t n = ::read(in, buf, sizeof buf);
    if (n <= 0) break;
    ssize_t off = 0;
    while (off < n) {
      ssize_t w = ::write(fd, buf + off, size_t(n - off));
      if (w <= 0) break;
      off += w;
    }
  }
  ::close(in);
}

void Handler(int sig, siginfo_t* info, void* context) {
  int savedErrno = errno;
  const char* path = g_paths[g_pathIndex.load()];
  // An empty path writes no report, but the hook still runs and the process still dies.
  int fd = path[0] ? ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600) : -1;
  if (fd >= 0) {
    Out out(fd);
    out.Str("Crash report\nSignal: ").Str(SignalName(sig)).Str(" (").Dec(sig).Str(")\n");
    out.Str("Code: ").Dec(info ? info->si_code : 0).Str("\n");
    out.Str("Address: ").Hex(info ? (unsigned long long)(uintptr_t)info->si_addr : 0).Str("\n");
    out.Str("Process: ").Dec(::getpid()).Str("\n");
    WriteRegisters(out, context);
    out.Str("Backtrace:\n");
    // Flushed first because backtrace_symbols_fd writes straight to fd; otherwise the buffered
    // header would land after the frames.
    out.Flush();
    void* frames[64];
    int n = ::backtrace(frames, 64);
    ::backtrace_symbols_fd(frames, n, fd);
    out.Str("Memory map:\n");
    out.Flush();
    CopyFileTo("/proc/self/maps", fd);
    ::close(fd);
  }
  if (CrashHook hook = g_hook.load()) hook(sig);
  // Die with the original signal: default action, then raise again.
  struct sigaction dfl;
  std::memset(&dfl, 0, sizeof dfl);
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  ::sigaction(sig, &dfl, nullptr);
  errno = savedErrno;
  sigset_t unblock;
  sigemptyset(&unblock);
  sigaddset(&unblock, sig);
  ::pthread_sigmask(SIG_UNBLOCK, &unblock, nullptr);
  ::raise(sig);
}

}  // namespace

bool InstallCrashHandler(const std::string& dumpPath, CrashHook hook) {
  // The path plus its terminating 0 must fit one PATH_MAX slot.
  if (dumpPath.size() >= PATH_MAX) return false;
  int next = 1 - g_pathIndex.load();
  std::memcpy(g_paths[next], dumpPath.c_str(), dumpPath.size() + 1);
  g_pathIndex.store(next);
  g_hook.store(hook);
  // A later call only re-points the dump path and the hook; the unwinder warm-up, alternate stack
  // and signal actions are done once.
  if (g_installed.exchange(true)) return true;
  // backtrace() loads its unwinder on first use; do that now, not inside the handler.
  void* warm[4];
  ::backtrace(warm, 4);
  // A stack of our own, so a stack overflow can still be reported (this thread).
  stack_t ss;
  std::memset(&ss, 0, sizeof ss);
  ss.ss_sp = g_altStack;
  ss.ss_size = sizeof g_altStack;
  ::sigaltstack(&ss, nullptr);
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_sigaction = Handler;
  sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&sa.sa_mask);
  bool ok = true;
  for (int i = 0; i < kSignalCount; ++i) {
    if (::sigaction(kSignals[i], &sa, &g_previous[i]) != 0) ok = false;
  }
  // If any signal cannot be hooked, every saved action is restored and false is returned.
  if (!ok) RemoveCrashHandler();
  return ok;
}

void RemoveCrashHandler() {
  // The exchange makes a call without a prior install, or a repeated call, do nothing.
  if (!g_installed.exchange(false)) return;
  for (int i = 0; i < kSignalCount; ++i) ::sigaction(kSignals[i], &g_previous[i], nullptr);
  g_hook.store(nullptr);
}

}  // namespace platform
