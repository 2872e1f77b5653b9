// One run of client_core_child, with its standard input on a pipe; killed and
// reaped on destruction when still running.
#pragma once
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace lumora::testing {

class ClientChildRun {
 public:
  // argv points into program and args, which both outlive posix_spawn; a failed pipe returns early
  // with pid_ -1, so Started() is false and input_ stays -1.
  explicit ClientChildRun(std::vector<std::string> args) {
    const char* binDir = std::getenv("LUMORA_BIN_DIR");
    std::string program = std::string(binDir ? binDir : ".") + "/client_core_child";
    std::vector<char*> argv{program.data()};
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // dup2 gives the child a stdin without close-on-exec, while both original pipe ends, opened
    // O_CLOEXEC, close at exec.
    posix_spawn_file_actions_adddup2(&actions, fds[0], STDIN_FILENO);
    if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    // The parent drops the read end so that closing input_ later gives the child end-of-file.
    close(fds[0]);
    input_ = fds[1];
  }
  // Closing input_ first lets a child blocked on stdin see end-of-file; Wait(0) then kills and
  // reaps any child still running, because its deadline has already passed.
  ~ClientChildRun() {
    if (input_ >= 0) close(input_);
    if (pid_ > 0) Wait(0);
  }
  ClientChildRun(const ClientChildRun&) = delete;
  ClientChildRun& operator=(const ClientChildRun&) = delete;

  bool Started() const { return pid_ > 0; }
  // A write error is ignored, including when the pipe was never made and input_ is -1.
  void SendLine() {
    ssize_t n = write(input_, "\n", 1);
    (void)n;
  }
  // The wait status; -1 when the child was still running after timeoutMs and was killed.
  int Wait(int timeoutMs) {
    // -2 means never started or already reaped; every other path sets pid_ to -1, so a second Wait
    // also returns -2.
    if (pid_ <= 0) return -2;
    int status = 0;
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // Polls every 10 ms with WNOHANG, so a child that exits early is noticed without waiting out
    // the timeout.
    while (waitpid(pid_, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() >= end) {
        kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
        pid_ = -1;
        return -1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    pid_ = -1;
    return status;
  }

 private:
  pid_t pid_ = -1;
  int input_ = -1;
};

}  // namespace lumora::testing
