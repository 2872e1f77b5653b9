// A client run for the crash tests, against the statistics server named by argv[2]:
//   crash  starts, then crashes while the statistics queue is locked
//   start  starts (a crashed run's stop event goes now), sends, ends
#include <dlfcn.h>
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "Companion.h"
#include "KernelModule.h"
#include "operation/operation.h"

namespace {
thread_local bool t_crashAtNextLock = false;
}  // namespace

// Stands in front of the C library's lock: once armed, the calling thread takes
// the next lock it asks for (inside the statistics library: its queue lock) and
// crashes while holding it.
extern "C" int pthread_mutex_lock(pthread_mutex_t* mutex) {
  using LockFn = int (*)(pthread_mutex_t*);
  static LockFn next = reinterpret_cast<LockFn>(dlsym(RTLD_NEXT, "pthread_mutex_lock"));
  int rc = next(mutex);
  if (t_crashAtNextLock) {
    t_crashAtNextLock = false;
    raise(SIGSEGV);
  }
  return rc;
}

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  struct rlimit noCore = {0, 0};
  setrlimit(RLIMIT_CORE, &noCore);  // crashes on purpose: no core files
  const std::string mode = argv[1];
  InitStatistics(argv[2]);
  ReportSoftStart(1003);
  if (!CKernelModule::InstallCrashFilter()) return 3;
  if (mode == "crash") {
    usleep(300 * 1000);  // a measurable run
    t_crashAtNextLock = true;
    ReportWallpaperSet(1);
    return 4;  // not reached
  }
  DllSetImmediatelySend();
  return 0;
}
