// libUpdate.so as callers see it: loaded with dlopen, the thirteen functions
// bound by name, their argument and length protocols, and the log file.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "test_helpers.h"
#include "testsupport/reference_server.h"
#include "update/update_api.h"

namespace {

// Holds the dlopen handle and one function pointer per exported entry point; the suite fills it
// once and every test calls the library only through these pointers.
struct Library {
  void* handle = nullptr;
  TarnQueryUpdateFn query = nullptr;
  TarnDownloadUpdateFn download = nullptr;
  TarnApplyUpdateFn apply = nullptr;
  TarnUpdateCancelFn cancel = nullptr;
  TarnDestroyUpdaterFn destroy = nullptr;
  TarnGetErrorCodeFn errorCode = nullptr;
  TarnGetIsNeedTarnQuitFn needQuit = nullptr;
  TarnGetIsNeedRebootFn needReboot = nullptr;
  TarnGetIsSupportSilenceFn silence = nullptr;
  TarnGetNewVersionInformationFn intro = nullptr;
  TarnGetTargetVersionFn targetVersion = nullptr;
  TarnGetNewVersionUpdateTimeFn updateTime = nullptr;
  TarnGetTasksStateFn tasks = nullptr;

  // Looks the C name up in the loaded library and casts the result to the pointer type. A missing
  // export records a failure that names the symbol, but binding continues and leaves that pointer
  // null.
  template <typename F>
  void Bind(F* fn, const char* name) {
    *fn = reinterpret_cast<F>(dlsym(handle, name));
    EXPECT_NE(*fn, nullptr) << name;
  }
};

class ExportsTest : public ::testing::Test {
 protected:
  // Starts the reference server before loading the library. RTLD_NOW resolves every undefined
  // symbol at load, so a broken dependency fails here and not at the first call. RTLD_LOCAL keeps
  // the library's symbols out of the global namespace.
  static void SetUpTestSuite() {
    server_ = new lumora::testing::ReferenceServer();
    lib_.handle = dlopen(updatetest::BinPath("libUpdate.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib_.handle, nullptr) << dlerror();
    lib_.Bind(&lib_.query, "TarnQueryUpdate");
    lib_.Bind(&lib_.download, "TarnDownloadUpdate");
    lib_.Bind(&lib_.apply, "TarnApplyUpdate");
    lib_.Bind(&lib_.cancel, "TarnUpdateCancel");
    lib_.Bind(&lib_.destroy, "TarnDestroyUpdater");
    lib_.Bind(&lib_.errorCode, "TarnGetErrorCode");
    lib_.Bind(&lib_.needQuit, "TarnGetIsNeedTarnQuit");
    lib_.Bind(&lib_.needReboot, "TarnGetIsNeedReboot");
    lib_.Bind(&lib_.silence, "TarnGetIsSupportSilence");
    lib_.Bind(&lib_.intro, "TarnGetNewVersionInformation");
    lib_.Bind(&lib_.targetVersion, "TarnGetTargetVersion");
    lib_.Bind(&lib_.updateTime, "TarnGetNewVersionUpdateTime");
    lib_.Bind(&lib_.tasks, "TarnGetTasksState");
  }
  // The destroy pointer is checked because binding may have failed. The updater is destroyed
  // before the server it may still point at is deleted.
  static void TearDownTestSuite() {
    if (lib_.destroy) lib_.destroy();
    delete server_;
    server_ = nullptr;
  }
  // Stops a test when the library did not bind; tasks is the last export bound. Resetting the
  // server's control state keeps one test's queued answers from reaching the next test.
  void SetUp() override {
    ASSERT_NE(lib_.tasks, nullptr);
    server_->ResetControl();
  }
  // Destroying after each test gives the next test an updater with no query behind it.
  void TearDown() override { lib_.destroy(); }
  int QueryWith(const std::string& answer) {
    server_->AnswerNextWith("Update2", 1, answer);
    return lib_.query(server_->BaseUrl().c_str(), "1.0.0.0", "default", nullptr);
  }

  static Library lib_;
  static lumora::testing::ReferenceServer* server_;
};

Library ExportsTest::lib_;
lumora::testing::ReferenceServer* ExportsTest::server_ = nullptr;

const char kNewVersion[] =
    R"({"state":{"error_code":0},"data":{"target_ver":"2.0.0.1","pack_type":"zip","packet_md5":"AB",
        "patch_download":"http://127.0.0.1:1/notes.txt","intro":"新功能","silent":"1"}})";

// Only the C entry points may resolve. Mangled C++ symbols of internal code must stay hidden.
TEST_F(ExportsTest, OnlyTheThirteenFunctionsAreExported) {
  EXPECT_EQ(dlsym(lib_.handle, "_ZN6update14CVurEzodorrImpC1Ev"), nullptr);
  EXPECT_EQ(dlsym(lib_.handle, "_ZN8platform14GetKnownFolderENS_11KnownFolderE"), nullptr);
}

// With no query yet, download still signals its event, and the error code remembers
// kResultQueryFirst. silence reports -1 for a null pointer and otherwise zeroes its output. tasks
// returns 1 for null or non-null size. Every string and time getter returns 0, and apply has no
// updater to run.
TEST_F(ExportsTest, BeforeAnyQuery) {
  updatetest::Event event;
  EXPECT_EQ(lib_.download(event.Handle()), kResultQueryFirst);
  EXPECT_TRUE(event.IsSet());
  EXPECT_EQ(lib_.errorCode(), kResultQueryFirst);
  EXPECT_EQ(lib_.silence(nullptr), -1);
  int silent = 7;
  EXPECT_EQ(lib_.silence(&silent), kResultQueryFirst);
  EXPECT_EQ(silent, 0);
  unsigned size = 1234;
  EXPECT_EQ(lib_.tasks(nullptr, &size), 1);
  EXPECT_EQ(lib_.tasks(nullptr, nullptr), 1);
  unsigned length = 10;
  char text[10];
  EXPECT_EQ(lib_.targetVersion(text, &length), 0);
  EXPECT_EQ(lib_.intro(nullptr, &length), 0);
  EXPECT_EQ(lib_.updateTime(), 0);
  int quit = 7;
  EXPECT_EQ(lib_.needQuit(&quit), 0);
  EXPECT_EQ(quit, 0);
  int reboot = 7;
  EXPECT_EQ(lib_.needReboot(&reboot), 0);
  EXPECT_EQ(reboot, 0);
  EXPECT_EQ(lib_.apply(&quit), kResultNoVersionUpdater);
  lib_.cancel();
}

TEST_F(ExportsTest, StringGettersLengthProtocol) {
  ASSERT_EQ(QueryWith(kNewVersion), kResultSuccess);
  unsigned length = 0;
  EXPECT_EQ(lib_.targetVersion(nullptr, &length), 2);
  EXPECT_EQ(length, 8u);
  char buffer[32];
  length = 0;
  EXPECT_EQ(lib_.targetVersion(buffer, &length), 2);
  EXPECT_EQ(length, 8u);
  // Filling the buffer with 'x' first makes EXPECT_STREQ prove the terminator was written.
  std::memset(buffer, 'x', sizeof(buffer));
  EXPECT_EQ(lib_.targetVersion(buffer, &length), 1);
  EXPECT_STREQ(buffer, "2.0.0.1");
  length = 5;
  EXPECT_EQ(lib_.targetVersion(buffer, &length), 2);
  EXPECT_EQ(length, 5u);
  EXPECT_EQ(lib_.targetVersion(buffer, nullptr), 0);
  length = sizeof(buffer);
  EXPECT_EQ(lib_.intro(buffer, &length), 1);
  EXPECT_STREQ(buffer, "新功能");
  int silent = 0;
  EXPECT_EQ(lib_.silence(&silent), 0);
  EXPECT_EQ(silent, 1);
}

// After the refused download, tasks reports 2 and the required size when the buffer is null or the
// size is too small (100). The call with the size it returned fills the state and returns 0.
TEST_F(ExportsTest, TasksStateSizeProtocol) {
  ASSERT_EQ(QueryWith(kNewVersion), kResultSuccess);
  updatetest::Event event;
  EXPECT_EQ(lib_.download(event.Handle()), kResultUnsupportedPackage);  // ".txt" is neither zip nor exe
  EXPECT_TRUE(event.IsSet());
  unsigned size = 0;
  EXPECT_EQ(lib_.tasks(nullptr, &size), 2);
  EXPECT_EQ(size, 3472u);
  TaskState state;
  size = 100;
  EXPECT_EQ(lib_.tasks(&state, &size), 2);
  EXPECT_EQ(size, 3472u);
  EXPECT_EQ(lib_.tasks(&state, &size), 0);
  EXPECT_EQ(state.isDataTask, 0);
}

// destroy clears the query: silence is back to kResultQueryFirst, the error code is back to
// success, and the version getter has nothing to return. Extra destroy calls on an already fresh
// updater are tolerated.
TEST_F(ExportsTest, DestroyGivesAFreshUpdater) {
  ASSERT_EQ(QueryWith(kNewVersion), kResultSuccess);
  lib_.destroy();
  int silent = 5;
  EXPECT_EQ(lib_.silence(&silent), kResultQueryFirst);
  EXPECT_EQ(lib_.errorCode(), kResultSuccess);
  unsigned length = 0;
  EXPECT_EQ(lib_.targetVersion(nullptr, &length), 0);
  lib_.destroy();
  lib_.destroy();
}

// Error code 1 with data items gives kResultDataPending. In data mode the updater counts as
// silent, never needs the program to quit, and has task state to report.
TEST_F(ExportsTest, DataAnswerSwitchesToDataMode) {
  EXPECT_EQ(QueryWith(R"({"state":{"error_code":1},"data":{"data_update":[
      {"filename":"a.dat","md5":"AA","url":"http://127.0.0.1:1/a.zip","path":"${TEMP}lumora-none/","rate":100}]}})"),
            kResultDataPending);
  int silent = 0;
  EXPECT_EQ(lib_.silence(&silent), 0);
  EXPECT_EQ(silent, 1);
  int quit = 5;
  EXPECT_EQ(lib_.needQuit(&quit), 0);
  EXPECT_EQ(quit, 0);
  unsigned size = 0;
  EXPECT_EQ(lib_.tasks(nullptr, &size), 2);
  EXPECT_EQ(size, 3472u);
  // Without data tasks the same answer is just "latest".
  EXPECT_EQ(QueryWith(R"({"state":{"error_code":1},"data":{"data_update":[]}})"), kResultAlreadyLatest);
}

// An error_code 2 answer leaves log lines. The log must sit under $XDG_STATE_HOME/lumora/log and
// not beside the binaries.
TEST_F(ExportsTest, LogLinesNameTheirSource) {
  QueryWith(R"({"state":{"error_code":2}})");
  // The log is the user's state, not a file in the program directory.
  const char* state = std::getenv("XDG_STATE_HOME");
  // The variable must hold an absolute path, or the log path built from it would be relative.
  ASSERT_TRUE(state && *state == '/');
  EXPECT_FALSE(std::filesystem::exists(updatetest::BinPath("log/TarnUpdate.txt")));
  std::ifstream in(std::string(state) + "/lumora/log/TarnUpdate.txt");
  ASSERT_TRUE(in);
  std::string line;
  int ours = 0;
  bool started = false;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    EXPECT_EQ(line[0], '[') << line;
    // rfind with position 0 is a prefix test: it counts lines that begin with this source tag.
    if (line.rfind("[VurEzodorrImp(", 0) == 0) ++ours;
    if (line.find("开始记录日志！") != std::string::npos) started = true;
  }
  EXPECT_GT(ours, 3);
  EXPECT_TRUE(started);
}

}  // namespace
