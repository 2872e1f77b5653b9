// For tests: LC_NUMERIC of the test process switched to a locale with a
// decimal comma for the life of the object. An installed one is taken when
// there is one; otherwise one is built with localedef into a scratch folder
// and found through LOCPATH. Active() is false only when neither works.
#pragma once
#include <fcntl.h>
#include <locale.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace lumora_test {

class CommaLocale {
 public:
  CommaLocale() {
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8"})
      if (Use(name)) return;
    if (Build()) Use(kBuiltName);
  }
  ~CommaLocale() {
    ::setlocale(LC_NUMERIC, "C");
    if (!dir_.empty()) {
      if (hadLocPath_) ::setenv("LOCPATH", oldLocPath_.c_str(), 1);
      else ::unsetenv("LOCPATH");
      std::error_code ec;
      std::filesystem::remove_all(dir_, ec);
    }
  }
  CommaLocale(const CommaLocale&) = delete;
  CommaLocale& operator=(const CommaLocale&) = delete;

  bool Active() const { return active_; }

 private:
  // Only LC_NUMERIC is defined, over a one-byte character map: built in milliseconds.
  static constexpr const char* kBuiltName = "lumora_COMMA.ISO-8859-1";

  bool Use(const char* name) {
    if (!::setlocale(LC_NUMERIC, name)) return false;
    active_ = std::strcmp(::localeconv()->decimal_point, ",") == 0;
    if (!active_) ::setlocale(LC_NUMERIC, "C");
    return active_;
  }

  bool Build() {
    const char* base = std::getenv("LUMORA_TEST_DATA");
    std::string root = base && *base ? base : "/tmp";
    std::error_code ec;
    std::filesystem::create_directories(root, ec);
    std::string pattern = root + "/comma-locale-XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (!::mkdtemp(buf.data())) return false;
    dir_ = buf.data();
    const std::string source = dir_ + "/comma.def";
    FILE* f = std::fopen(source.c_str(), "w");
    if (!f) return false;
    std::fputs("LC_NUMERIC\ndecimal_point \",\"\nthousands_sep \".\"\ngrouping 3;3\nEND LC_NUMERIC\n", f);
    std::fclose(f);
    // localedef warns about the categories left out and then exits with 1.
    std::string target = dir_ + "/" + kBuiltName;
    std::vector<std::string> args = {"localedef", "-c", "-i", source, "-f", "ISO-8859-1", target};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(&a[0]);
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    int rc = posix_spawnp(&pid, "localedef", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return false;
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!std::filesystem::exists(target + "/LC_NUMERIC", ec)) return false;
    const char* old = std::getenv("LOCPATH");
    hadLocPath_ = old != nullptr;
    if (old) oldLocPath_ = old;
    ::setenv("LOCPATH", dir_.c_str(), 1);
    return true;
  }

  bool active_ = false;
  std::string dir_;
  bool hadLocPath_ = false;
  std::string oldLocPath_;
};

}  // namespace lumora_test
