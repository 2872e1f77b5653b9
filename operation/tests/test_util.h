// Small helpers shared by the statistics library's tests.
#pragma once
#include <json/json.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

namespace operation {

// A fresh folder below LUMORA_TEST_DATA (or the temporary folder), removed afterwards.
class ScratchDir {
 public:
  explicit ScratchDir(const std::string& name) {
    const char* base = std::getenv("LUMORA_TEST_DATA");
    std::string root = base && *base ? base : std::filesystem::temp_directory_path().string();
    static std::atomic<int> counter{0};
    path_ = root + "/operation-" + name + "-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~ScratchDir() {
    std::error_code ignored;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ignored);
    std::filesystem::remove_all(path_, ignored);
  }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

// A program directory nobody can write: the folder made read-only, or for
// root (who ignores permissions) a folder of /proc.
class ReadOnlyDir {
 public:
  explicit ReadOnlyDir(const std::string& folder) : folder_(folder) {
    if (geteuid() == 0) {
      path_ = "/proc/self";
    } else {
      chmod(folder.c_str(), 0555);
      path_ = folder;
    }
  }
  ~ReadOnlyDir() {
    if (path_ == folder_) chmod(folder_.c_str(), 0755);
  }
  const std::string& Path() const { return path_; }

 private:
  std::string folder_;
  std::string path_;
};

// Sets (or with nullptr unsets) an environment variable for a scope.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) {
      had_ = true;
      old_ = old;
    }
    if (value) setenv(name, value, 1);
    else unsetenv(name);
  }
  ~ScopedEnv() {
    if (had_) setenv(name_.c_str(), old_.c_str(), 1);
    else unsetenv(name_.c_str());
  }

 private:
  std::string name_;
  std::string old_;
  bool had_ = false;
};

inline std::string ReadFileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

inline Json::Value ParseJson(const std::string& text) {
  Json::Value value;
  Json::CharReaderBuilder builder;
  std::string errors;
  std::istringstream in(text);
  if (!Json::parseFromStream(builder, in, &value, &errors)) return Json::Value();
  return value;
}

inline std::string CompactJson(const Json::Value& value) {
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "";
  builder["emitUTF8"] = true;
  return Json::writeString(builder, value);
}

// Polls `done` every 50 ms for up to `timeoutMs`.
inline bool WaitFor(const std::function<bool()>& done, int timeoutMs) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < end) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return done();
}

// Copies UTF-8 text into a fixed char16_t field.
template <size_t N>
void SetText(char16_t (&field)[N], const std::u16string& text) {
  size_t n = std::min(text.size(), N - 1);
  std::copy(text.begin(), text.begin() + static_cast<long>(n), field);
  field[n] = 0;
}

}  // namespace operation
