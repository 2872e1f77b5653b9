// Starting the GTK host against an X server that is not there yet (a program
// started with the session) or not at all. Each case runs in a child process,
// because GTK can be started only once per process, and a private Xvfb on a
// free display number stands in for the session's server.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "kit/host/GtkHost.h"

extern char** environ;

namespace {

int FreeDisplayNumber() {
  for (int n = 300 + getpid() % 200; n < 600; ++n) {
    struct stat st;
    const std::string socket = "/tmp/.X11-unix/X" + std::to_string(n);
    const std::string lock = "/tmp/.X" + std::to_string(n) + "-lock";
    if (stat(socket.c_str(), &st) != 0 && stat(lock.c_str(), &st) != 0) return n;
  }
  return -1;
}

pid_t StartXvfb(int display) {
  std::string name = ":" + std::to_string(display);
  std::string program = "Xvfb", screen = "-screen", size = "0", geometry = "320x240x24", noTcp = "-nolisten",
              tcp = "tcp";
  char* argv[] = {program.data(),  name.data(),  screen.data(), size.data(),
                  geometry.data(), noTcp.data(), tcp.data(),    nullptr};
  pid_t pid = -1;
  if (posix_spawnp(&pid, "Xvfb", nullptr, nullptr, argv, environ) != 0) return -1;
  return pid;
}

void StopXvfb(pid_t pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
}

// The child's exit code: 0 when the host started, 1 when it did not.
int StartHostInChild(int display) {
  const pid_t child = fork();
  if (child == 0) {
    setenv("DISPLAY", (":" + std::to_string(display)).c_str(), 1);
    setenv("GDK_BACKEND", "x11", 1);
    _exit(kit::InstallGtkHost(nullptr, nullptr) ? 0 : 1);
  }
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

TEST(GtkHostStart, FindsAServerThatComesUpAMomentLaterAndGivesUpWithoutOne) {
  const int display = FreeDisplayNumber();
  ASSERT_GT(display, 0);

  // Nobody answers on this display: the host says so and the program goes on.
  EXPECT_EQ(StartHostInChild(display), 1);

  // The server comes up a moment after the program asked for it.
  pid_t xvfb = -1;
  std::thread late([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    xvfb = StartXvfb(display);
  });
  const int code = StartHostInChild(display);
  late.join();
  StopXvfb(xvfb);
  ASSERT_GT(xvfb, 0) << "Xvfb could not be started";
  EXPECT_EQ(code, 0);
}

}  // namespace
