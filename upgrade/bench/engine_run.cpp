// The engine alone, for comparison: query, download, apply from the folder
// this program runs in, as the upgrade program would drive it but without
// any window. Prints "engine_ms <n>" and ends 0 on success.
//   upgrade_engine_run HOST
#include <chrono>
#include <cstdio>

#include "platform/named_objects.h"
#include "platform/folders.h"
#include "update/update_binding.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const auto begin = std::chrono::steady_clock::now();
  update::CUpdateBinding engine;
  if (!engine.Load(platform::ProgramDirectory() + "/libUpdate.so",
                   {"TarnQueryUpdate", "TarnDownloadUpdate", "TarnApplyUpdate"}))
    return 3;
  const update::CUpdateBinding::Exports& tarn = engine.Get();
  if (tarn.TarnQueryUpdate(argv[1], "1.0.0.0", "default", nullptr) != 0) return 4;
  auto event = platform::NamedEvent::Create("upgrade-bench-engine", true, false);
  if (tarn.TarnDownloadUpdate(reinterpret_cast<HANDLE>(event.get())) != 0) return 5;
  event->Wait(-1);
  int restart = 0;
  const int applied = tarn.TarnApplyUpdate(&restart);
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count();
  std::printf("engine_ms %.0f\n", ms);
  return applied == 0 ? 0 : 6;
}
