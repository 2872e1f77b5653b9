// Without a display the programs with windows say so in one line and end
// with 1 at once: no headless stand-in, no request to any server.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>

#include "platform/process.h"
#include "test_support.h"
#include "testsupport/reference_server.h"

namespace {

using lumora_test::ScopedEnv;
using lumora_test::TempDir;

// Both windowed programs run in turn against a throwaway home and a local reference server, so any
// request they send can be seen.
TEST(NoDisplay, ProgramsWithWindowsSaySoAndEndWithOne) {
  lumora::testing::ReferenceServer server;
  TempDir home;
  ::mkdir((home / "runtime").c_str(), 0700);
  // Every folder the programs use, and the server URL, points into this home or at the reference
  // server.
  ScopedEnv h("HOME", home.path());
  ScopedEnv config("XDG_CONFIG_HOME", home / "config");
  ScopedEnv data("XDG_DATA_HOME", home / "data");
  ScopedEnv state("XDG_STATE_HOME", home / "state");
  ScopedEnv runtime("XDG_RUNTIME_DIR", home / "runtime");
  ScopedEnv registry("LUMORA_REGISTRY_DIR", home / "registry");
  ScopedEnv url("LUMORA_SERVER_URL", server.BaseUrl());
  // A Wayland session without XWayland, an ssh shell, a service: no X display.
  ScopedEnv display("DISPLAY", "");
  ::unsetenv("DISPLAY");
  // As with DISPLAY, the variable is then removed, not left empty, so the programs see it unset.
  ScopedEnv wayland("WAYLAND_DISPLAY", "");
  ::unsetenv("WAYLAND_DISPLAY");
  ScopedEnv headless("LUMORA_KIT_HEADLESS", "");
  ::unsetenv("LUMORA_KIT_HEADLESS");
  server.Received("", true);

  for (const char* program : {"lumora", "Upgrade"}) {
    const std::string err = home / (std::string(program) + ".err");
    const auto start = std::chrono::steady_clock::now();
    // Through sh -c, "$0" is the program path and "$1" the error file; exec makes the returned pid
    // the program itself, with its stderr in the file.
    platform::ProcessId pid =
        platform::StartProgram("/bin/sh", {"-c", "exec \"$0\" 2>\"$1\"", lumora_test::BinDir() + "/" + program, err});
    ASSERT_GT(pid, 0);
    int code = -1;
    ASSERT_TRUE(platform::WaitProcess(pid, 5000, &code)) << program << " still runs after 5 s";
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(code, 1) << program;
    EXPECT_LT(seconds, 5.0) << program;
    const std::string text = lumora_test::ReadFile(err);
    // rfind with position 0 matches only at the start, so the text must begin with the program
    // name and "no display".
    EXPECT_EQ(text.rfind(std::string(program) + ": no display", 0), 0u) << text;
    EXPECT_NE(text.find("XWayland"), std::string::npos) << text;
    // Exactly one newline means the message is one line.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
  }
  // "[]" from the server means neither program sent it any request.
  EXPECT_EQ(server.Received(""), "[]");
}

}  // namespace
