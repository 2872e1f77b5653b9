// The application object: the command-line switch, the machine check, and the
// second start that asks the running client to show itself.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/utsname.h>

#include <atomic>
#include <cstring>

#include "../../core/tests/TestEnv.h"
#include "core/App.h"
#include "main/ActivationChannel.h"
#include "platform/named_objects.h"

using namespace lumora;
using namespace lumora::testing;

// The cases make the match exact and case-sensitive: a leading or trailing space or tab, a second
// argument, a slash instead of a dash, or other letter case all give false, and a null command
// line gives false as well.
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
  // isX64OS must give 1 exactly when uname names the machine x86_64, so on any other machine, such
  // as aarch64, it must give 0.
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
    // The variable is set before any named object is made, so the mutex and channel below live in
    // this folder, which owner_all leaves to its owner alone.
    setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
  }
  TempHome home_{"app"};
  std::string runtime_;
};

}  // namespace

TEST_F(SecondInstanceTest, ASecondRunAsksTheFirstToShowItselfAndEndsWithZero) {
  // Holding the single-instance mutex here makes the CApp run below the second start.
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

// With no listener made, Run still ends with 0, and afterwards NotifyRunningInstance finds no one
// to reach.
TEST_F(SecondInstanceTest, ASecondRunBeforeTheFirstListensEndsWithZeroAndShowsNothing) {
  auto first = platform::NamedMutex::Create(lumora::kSingleInstanceMutex);
  ASSERT_TRUE(first && first->Owned());
  std::wstring commandLine;
  EXPECT_EQ(CApp().Run(nullptr, commandLine.data(), 1), 0);
  EXPECT_FALSE(ActivationChannel::NotifyRunningInstance());
}
