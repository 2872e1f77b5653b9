// The application object: the command-line switch, the machine check, and the
// second start that asks the running client to show itself.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <future>
#include <thread>

#include "../../core/tests/TestEnv.h"
#include "core/App.h"
#include "main/ActivationChannel.h"
#include "platform/named_objects.h"

using namespace lumora;
using namespace lumora::testing;

TEST(CApp, OnlyTheExactHideSwitchHidesTheWindow) {
  struct Case {
    const wchar_t* commandLine;
    bool hidden;
  } cases[] = {
      {L"-dHide", true},     {L"-dhide", false}, {L" -dHide", false}, {L"-dHide ", false}, {L"/dHide", false},
      {L"-dHide -x", false}, {L"", false},       {nullptr, false},    {L"-DHIDE", false},  {L"-dHide\t", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(lumora::IsHideCommandLine(c.commandLine), c.hidden) << (c.commandLine ? "case" : "null");
}

TEST(CApp, SixtyFourBitOnlyOnX86_64) {
  struct utsname u;
  ASSERT_EQ(uname(&u), 0);
  EXPECT_EQ(CApp().isX64OS(), std::strcmp(u.machine, "x86_64") == 0 ? 1 : 0);
}

namespace {

// A private runtime folder so the named objects are this test's own.
class SecondInstanceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    runtime_ = home_.Dir() + "/runtime";
    std::filesystem::create_directories(runtime_);
    std::filesystem::permissions(runtime_, std::filesystem::perms::owner_all);
    setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
  }
  TempHome home_{"app"};
  std::string runtime_;
};

}  // namespace

TEST_F(SecondInstanceTest, ASecondRunAsksTheFirstToShowItselfAndEndsWithZero) {
  auto first = platform::NamedMutex::Create(lumora::kSingleInstanceMutex);
  ASSERT_TRUE(first && first->Owned());
  std::atomic<int> value{0};
  ActivationChannel channel;
  ASSERT_TRUE(channel.CreateListener(nullptr, [&](HWND, std::int32_t v) { value = v; }));
  std::wstring commandLine = L"-dHide";
  EXPECT_EQ(CApp().Run(nullptr, commandLine.data(), 1), 0);
  EXPECT_TRUE(WaitUntil([&] { return value.load() == ActivationChannel::kShowMainWindow; }));
  channel.Close();  // wakes and joins the listener
  EXPECT_FALSE(channel.Listening());
}

TEST_F(SecondInstanceTest, ASecondRunBeforeTheFirstListensEndsWithZeroAndShowsNothing) {
  auto first = platform::NamedMutex::Create(lumora::kSingleInstanceMutex);
  ASSERT_TRUE(first && first->Owned());
  std::wstring commandLine;
  EXPECT_EQ(CApp().Run(nullptr, commandLine.data(), 1), 0);
  EXPECT_FALSE(ActivationChannel::NotifyRunningInstance());
}

// A running client of the same session (another process on the same names,
// taking every signal at once) must not keep this one from ending: closing
// the channel ends within its bound, each of many times.
TEST_F(SecondInstanceTest, ClosingEndsInTimeWhileAnotherProcessListensOnTheSameNames) {
  const std::string helper = std::string(getenv("LUMORA_BIN_DIR")) + "/platform_test_helper";
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  pid_t other = fork();
  if (other == 0) {
    dup2(out[1], 1);
    execl(helper.c_str(), helper.c_str(), "steal", ActivationChannel::kEventName, static_cast<char*>(nullptr));
    _exit(127);
  }
  close(out[1]);
  char ready[8] = {};
  ASSERT_GT(read(out[0], ready, sizeof ready - 1), 0);
  ASSERT_EQ(std::string(ready), "ready\n");
  std::atomic<int> shown{0};
  for (int round = 0; round < 10; ++round) {
    ActivationChannel channel;
    ASSERT_TRUE(channel.CreateListener(nullptr, [&](HWND, std::int32_t) { ++shown; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    auto closing = std::async(std::launch::async, [&] { channel.Close(); });
    // 200 ms is the listener's bound; a second leaves room for a loaded machine.
    if (closing.wait_for(std::chrono::seconds(2)) != std::future_status::ready) {
      ADD_FAILURE() << "round " << round << ": Close did not end; the listener sleeps on the shared event";
      kill(other, SIGKILL);
      _exit(1);  // the listener can never be joined now
    }
  }
  EXPECT_EQ(shown, 0) << "closing must not signal the other process's listener either";
  kill(other, SIGKILL);
  waitpid(other, nullptr, 0);
  close(out[0]);
}
