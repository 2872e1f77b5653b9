// Registry reads and writes on a file with 1 000 values, and INI reads.
// Run: platform_bench (it works in a scratch folder below $TMPDIR and removes it).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/ini.h"
#include "platform/registry.h"

namespace {

constexpr const char* kKey = "Software\\lumora\\bench";
constexpr int kValues = 1000;

struct Scratch {
  std::string dir;
  Scratch() {
    const char* tmp = std::getenv("TMPDIR");
    std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/platform-bench-XXXXXX";
    dir = ::mkdtemp(tmpl.data()) ? tmpl : "/tmp";
    ::setenv("LUMORA_REGISTRY_DIR", (dir + "/registry").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (dir + "/config").c_str(), 1);
    // A registry file of 1 000 values: half texts, half numbers, in ten keys and one big key.
    for (int i = 0; i < kValues / 2; ++i) {
      platform::RegSetString(platform::RegRoot::CurrentUser, kKey, "text" + std::to_string(i),
                             "value number " + std::to_string(i) + " 壁纸");
      platform::RegSetDword(platform::RegRoot::CurrentUser, std::string(kKey) + "\\k" + std::to_string(i % 10),
                            "n" + std::to_string(i), DWORD(i));
    }
    std::ofstream ini(dir + "/config.ini");
    ini << "; settings\n[config]\n";
    for (int i = 0; i < 50; ++i) ini << "key" << i << "=" << i << "\n";
    ini << "savepath=/home/user/Pictures/lumora\nautochange=1\nautochangetime=3\nflclasses=-14;3;12;\n";
  }
  ~Scratch() {
    if (dir != "/tmp") {
      std::string cmd = "rm -rf '" + dir + "'";
      (void)std::system(cmd.c_str());
    }
  }
};

Scratch& Data() {
  static Scratch s;
  return s;
}

void BM_RegistryReadString(benchmark::State& state) {
  Data();
  std::string value;
  int i = 0;
  for (auto _ : state) {
    LONG rc = platform::RegGetString(platform::RegRoot::CurrentUser, kKey, "TEXT" + std::to_string(i++ % 500), &value);
    if (rc != ERROR_SUCCESS) state.SkipWithError("read failed");
    benchmark::DoNotOptimize(value);
  }
}
BENCHMARK(BM_RegistryReadString);

void BM_RegistryReadDword(benchmark::State& state) {
  Data();
  DWORD value = 0;
  for (auto _ : state) {
    LONG rc = platform::RegGetDword(platform::RegRoot::CurrentUser, std::string(kKey) + "\\K7", "n497", &value);
    if (rc != ERROR_SUCCESS) state.SkipWithError("read failed");
    benchmark::DoNotOptimize(value);
  }
}
BENCHMARK(BM_RegistryReadDword);

void BM_RegistryReadMissing(benchmark::State& state) {
  Data();
  std::string value;
  for (auto _ : state) {
    benchmark::DoNotOptimize(platform::RegGetString(platform::RegRoot::CurrentUser, kKey, "absent", &value));
  }
}
BENCHMARK(BM_RegistryReadMissing);

// A read right after another process changed the file: the whole file is parsed again.
void BM_RegistryReadAfterChange(benchmark::State& state) {
  std::string file = Data().dir + "/registry/HKEY_CURRENT_USER.reg";
  std::string value;
  for (auto _ : state) {
    ::utimensat(AT_FDCWD, file.c_str(), nullptr, 0);  // new time stamps: the cached copy no longer counts
    if (platform::RegGetString(platform::RegRoot::CurrentUser, kKey, "text42", &value) != ERROR_SUCCESS) {
      state.SkipWithError("read failed");
    }
  }
}
BENCHMARK(BM_RegistryReadAfterChange)->Unit(benchmark::kMicrosecond);

// Every write re-reads (from the cache), rewrites the whole 1 000-value file,
// syncs it and renames it into place under the lock.
void BM_RegistryWriteDword(benchmark::State& state) {
  Data();
  DWORD n = 0;
  for (auto _ : state) {
    if (platform::RegSetDword(platform::RegRoot::CurrentUser, kKey, "counter", n++) != ERROR_SUCCESS) {
      state.SkipWithError("write failed");
    }
  }
}
BENCHMARK(BM_RegistryWriteDword)->Unit(benchmark::kMicrosecond);

void BM_IniReadString(benchmark::State& state) {
  std::string path = Data().dir + "/config.ini";
  for (auto _ : state) benchmark::DoNotOptimize(platform::IniGetString(path, "CONFIG", "savepath"));
}
BENCHMARK(BM_IniReadString);

void BM_IniReadInt(benchmark::State& state) {
  std::string path = Data().dir + "/config.ini";
  for (auto _ : state) benchmark::DoNotOptimize(platform::IniGetInt(path, "config", "autochangetime", 30));
}
BENCHMARK(BM_IniReadInt);

void BM_IniWriteString(benchmark::State& state) {
  std::string path = Data().dir + "/config.ini";
  int n = 0;
  for (auto _ : state) platform::IniWriteString(path, "config", "autochange", std::to_string(n++ % 2));
}
BENCHMARK(BM_IniWriteString)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
