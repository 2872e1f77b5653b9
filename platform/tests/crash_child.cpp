// Installs the crash handler and then crashes the way argv[2] says.
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/crash.h"

namespace {

const char* g_hookFile = nullptr;

void Hook(int sig) {
  if (!g_hookFile) return;
  FILE* f = std::fopen(g_hookFile, "w");
  if (f) {
    std::fprintf(f, "hook %d\n", sig);
    std::fclose(f);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  if (argc >= 4) g_hookFile = argv[3];
  struct rlimit noCore = {0, 0};
  ::setrlimit(RLIMIT_CORE, &noCore);  // the tests crash on purpose: no core files
  if (!platform::InstallCrashHandler(argv[1], Hook)) return 3;
  const char* how = argv[2];
  if (std::strcmp(how, "null") == 0) {
    volatile int* p = nullptr;
    *p = 42;
  } else if (std::strcmp(how, "abort") == 0) {
    std::abort();
  } else if (std::strcmp(how, "fpe") == 0) {
    ::raise(SIGFPE);
  } else if (std::strcmp(how, "removed") == 0) {
    platform::RemoveCrashHandler();
    volatile int* p = nullptr;
    *p = 42;
  }
  return 0;
}
