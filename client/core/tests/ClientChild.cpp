// Client runs for the tests that end a process.
//   crash <statistics url>   starts, then crashes while the statistics queue is locked
//   start <statistics url>   starts (a crashed run's stop event goes now), sends, ends
//   exit <update url> <dir>  starts the update check with dir's libUpdate.so, then
//                            ends through the exit path when a line arrives on stdin
//   report-exit <statistics url>  starts, sets a wallpaper, ends through the exit path
#include <dlfcn.h>
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

#include "core/ClientExit.h"
#include "core/Companion.h"
#include "core/CoreModule.h"
#include "core/KernelModule.h"
#if LUMORA_HAVE_OPERATION
#include "operation/operation.h"
#endif

using namespace lumora;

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

namespace {

int ExitDuringUpdateCheck(const std::string& updateUrl, const std::string& programDir) {
  CoreOptions options;
  options.programDir = programDir;
  options.programPath = programDir + "/lumora";
  options.configPath = std::string(std::getenv("XDG_CONFIG_HOME")) + "/config.ini";
  options.catalogueUrl = options.updateUrl = options.statisticsUrl = updateUrl;
  // Held only as the process-wide core, as after the message loop has ended.
  CCoreModule::Create(options)->GetKernel()->StartUpdateCheck(programDir, updateUrl, nullptr);
  std::string line;
  std::getline(std::cin, line);
  lumora::ExitClientNow(0);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  struct rlimit noCore = {0, 0};
  setrlimit(RLIMIT_CORE, &noCore);  // crashes on purpose: no core files
  const std::string mode = argv[1];
  if (mode == "exit") return argc < 4 ? 2 : ExitDuringUpdateCheck(argv[2], argv[3]);
  InitStatistics(argv[2]);
  ReportSoftStart(1003);
  if (!CKernelModule::InstallCrashFilter()) return 3;
  if (mode == "report-exit") {
    ReportWallpaperSet(77);
    lumora::ExitClientNow(0);
  }
  if (mode == "crash") {
    usleep(300 * 1000);  // a measurable run
    t_crashAtNextLock = true;
    ReportWallpaperSet(1);
    return 4;  // not reached
  }
#if LUMORA_HAVE_OPERATION
  DllSetImmediatelySend();
#endif
  return 0;
}
