// A private home for one test program: settings file, known folders and
// registry in a temporary directory, and a core built on them.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "core/CoreModule.h"

namespace lumora::testing {

inline std::string MakeTempDir(const std::string& tag) {
  const char* base = std::getenv("LUMORA_TEST_DATA");
  std::string root = base && *base ? base : "/tmp";
  std::filesystem::create_directories(root);
  std::string pattern = root + "/client-core-" + tag + "-XXXXXX";
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  char* made = mkdtemp(buf.data());
  return made ? std::string(made) : std::string();
}

// Points XDG_DATA_HOME, XDG_CONFIG_HOME, XDG_STATE_HOME and LUMORA_REGISTRY_DIR into a fresh
// directory and removes it afterwards.
class TempHome {
 public:
  explicit TempHome(const std::string& tag = "home") : dir_(MakeTempDir(tag)) {
    std::filesystem::create_directories(dir_ + "/data");
    std::filesystem::create_directories(dir_ + "/config");
    std::filesystem::create_directories(dir_ + "/program");
    setenv("XDG_DATA_HOME", (dir_ + "/data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (dir_ + "/config").c_str(), 1);
    setenv("XDG_STATE_HOME", (dir_ + "/state").c_str(), 1);
    setenv("LUMORA_REGISTRY_DIR", (dir_ + "/registry").c_str(), 1);
  }
  ~TempHome() {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  const std::string& Dir() const { return dir_; }
  std::string ProgramDir() const { return dir_ + "/program"; }
  std::string ConfigPath() const { return dir_ + "/program/config.ini"; }
  std::string AppData() const { return dir_ + "/data"; }

  CoreOptions Options(const std::string& baseUrl = "http://127.0.0.1:9/") const {
    CoreOptions o;
    o.programDir = ProgramDir();
    o.programPath = ProgramDir() + "/lumora";
    o.configPath = ConfigPath();
    o.catalogueUrl = baseUrl;
    o.updateUrl = baseUrl;
    o.statisticsUrl = baseUrl;
    return o;
  }

 private:
  std::string dir_;
};

// Waits (generously) until the predicate holds.
inline bool WaitUntil(const std::function<bool()>& ready, int timeoutMs = 10000) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < end) {
    if (ready()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return ready();
}

inline std::string ReadFile(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return std::string();
  std::string text;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
  std::fclose(f);
  return text;
}

inline void WriteFile(const std::string& path, const std::string& text) {
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr) << path;
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);
}

// A disk that fills up while this object lives: the largest file this
// process may write stands in for it (writes past it fail with EFBIG).
class FullDisk {
 public:
  explicit FullDisk(rlim_t bytes) {
    previousSignal_ = std::signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &previous_);
    rlimit limit = previous_;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FullDisk() {
    setrlimit(RLIMIT_FSIZE, &previous_);
    std::signal(SIGXFSZ, previousSignal_);
  }

 private:
  rlimit previous_{};
  void (*previousSignal_)(int) = nullptr;
};

inline int ThreadCount() {
  int n = 0;
  for (auto& e : std::filesystem::directory_iterator("/proc/self/task")) {
    (void)e;
    ++n;
  }
  return n;
}

}  // namespace lumora::testing
