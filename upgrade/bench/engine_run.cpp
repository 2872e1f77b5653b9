// The engine alone, for comparison: query, download, apply from the folder
// this program runs in, as the upgrade program would drive it but without
// any window. Prints "engine_ms <n>" and ends 0 on success.
//   upgrade_engine_run HOST
#include <dlfcn.h>

#include <chrono>
#include <cstdio>

#include "platform/named_objects.h"
#include "platform/folders.h"
#include "update/update_api.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const auto begin = std::chrono::steady_clock::now();
  void* lib = dlopen((platform::ProgramDirectory() + "/libUpdate.so").c_str(), RTLD_NOW);
  if (!lib) return 3;
  auto query = reinterpret_cast<TarnQueryUpdateFn>(dlsym(lib, "TarnQueryUpdate"));
  auto download = reinterpret_cast<TarnDownloadUpdateFn>(dlsym(lib, "TarnDownloadUpdate"));
  auto apply = reinterpret_cast<TarnApplyUpdateFn>(dlsym(lib, "TarnApplyUpdate"));
  if (query(argv[1], "1.0.0.0", "default", nullptr) != 0) return 4;
  auto event = platform::NamedEvent::Create("upgrade-bench-engine", true, false);
  if (download(reinterpret_cast<HANDLE>(event.get())) != 0) return 5;
  event->Wait(-1);
  int restart = 0;
  const int applied = apply(&restart);
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count();
  std::printf("engine_ms %.0f\n", ms);
  return applied == 0 ? 0 : 6;
}
