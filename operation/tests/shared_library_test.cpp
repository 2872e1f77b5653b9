// The real libOperation.so: its exported names, load and unload in a host
// process (threads end with the process, also without DllCloseSend, without
// hanging longer than the request in flight), and a second process that
// re-sends what the first one stored.
#include <dlfcn.h>
#include <sys/wait.h>
#include <gtest/gtest.h>

#include <chrono>
#include <set>

#include "cpp_sqlite3.h"
#include "platform/process.h"
#include "test_util.h"
#include "testsupport/reference_server.h"

using namespace operation;

namespace {

std::string BinDir() { return std::getenv("LUMORA_BIN_DIR"); }

TEST(SharedLibrary, ExportsAllTwentyNineUndecoratedNames) {
  const char* names[] = {"DllInit",
                         "DllSetTermOperation",
                         "DllSetImmediatelySend",
                         "DllTermOperationWaitSendCount",
                         "DllCloseSend",
                         "DllGetComputerCode",
                         "DllGetSystemVer",
                         "DllGetSoftVer",
                         "DllGetTarnInstallTime",
                         "DllGetSecurityMaxInfoList",
                         "DllGetFileMd5",
                         "DllGetBasicInfo",
                         "DllAddUploadFiles",
                         "DllGetUploadCount",
                         "DllSubmitSuggest",
                         "DllStatisticsSoftInstall",
                         "DllStatisticssSoftUnload",
                         "DllStatisticsSoftUpdate",
                         "DllStatisticAutoRepair",
                         "DllStatisticsService",
                         "DllStatisticsWhite",
                         "DllStatisticBSOD",
                         "DllStatisticBowser",
                         "DllStatisticOpenSoft",
                         "DllStatisticMobile",
                         "DllStatisticSoftMgrRun",
                         "DllStatisticSoftMgrOperate",
                         "DllStatisticSetSkin",
                         "DllStatisticSoftStart"};
  ASSERT_EQ(std::size(names), 29u);
  void* library = dlopen((BinDir() + "/libOperation.so").c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << dlerror();
  for (const char* name : names) EXPECT_NE(dlsym(library, name), nullptr) << name;
  // Internal classes stay private to the library.
  EXPECT_EQ(dlsym(library, "_ZN9operation16OperationLibrary7CurrentEv"), nullptr);
  auto getCode = reinterpret_cast<std::int32_t (*)(char*)>(dlsym(library, "DllGetComputerCode"));
  char code[64] = {};
  EXPECT_EQ(getCode(code), 0);
  EXPECT_EQ(std::string(code).size(), 32u);
  dlclose(library);
}

class HostProcess : public ::testing::Test {
 protected:
  HostProcess()
      : dir_("host"),
        programDir_("LUMORA_PROGRAM_DIR", dir_.Path().c_str()),
        registry_("LUMORA_REGISTRY_DIR", (dir_.Path() + "/registry").c_str()) {
    std::filesystem::create_directories(dir_.Path() + "/log");
  }

  // Runs the host; returns the exit code and the seconds it took.
  std::pair<int, double> RunHost(const std::vector<std::string>& args) {
    auto start = std::chrono::steady_clock::now();
    platform::ProcessId pid = platform::StartProgram(BinDir() + "/operation_host", args);
    EXPECT_GT(pid, 0);
    int exitCode = -1;
    EXPECT_TRUE(platform::WaitProcess(pid, 120000, &exitCode));
    return {exitCode, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count()};
  }

  std::vector<std::string> StoredRows() {
    std::vector<std::string> rows;
    try {
      CppSQLite3DB db;
      db.open(dir_.Path() + "/Data/Operation.db");
      for (CppSQLite3Query q = db.execQuery("select PostData from Operation order by ID"); !q.eof(); q.nextRow())
        rows.push_back(q.getStringField(0));
    } catch (const CppSQLite3Exception&) {
    }
    return rows;
  }

  ScratchDir dir_;
  ScopedEnv programDir_;
  ScopedEnv registry_;
  lumora::testing::ReferenceServer server_;
};

TEST_F(HostProcess, ExitWithoutCloseSendEndsPromptly) {
  struct Case {
    const char* name;
    std::function<void(lumora::testing::ReferenceServer&)> arm;
    double limitSeconds;
  };
  const Case cases[] = {
      {"server up", [](auto&) {}, 10},
      // The sender is inside a request that answers after 4 s: unload waits for that one request only.
      {"server answering slowly", [](auto& s) { s.DelayNext("api/systemkt", 1, 4000); }, 14},
      // Last: the control surface is gone too while connections are refused.
      {"server refusing connections", [](auto& s) { s.RefuseConnections(1500); }, 10},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    server_.ResetControl();
    c.arm(server_);
    auto [exitCode, seconds] = RunHost({server_.BaseUrl(), "queue:2", "sleep:300"});
    EXPECT_EQ(exitCode, 0);
    EXPECT_LT(seconds, c.limitSeconds);
  }
  EXPECT_TRUE(std::filesystem::exists(dir_.Path() + "/log/Operation.log"));
}

TEST_F(HostProcess, ANewProcessResendsWhatTheLastOneStored) {
  // First process: synchronised, but both posts of its pass fail; the batches are stored.
  server_.FailNextWithStatus("api/operation", 2, 500);
  auto first = RunHost({server_.BaseUrl(), "queue:7", "flush", "close"});
  EXPECT_EQ(first.first, 0);
  ASSERT_EQ(StoredRows().size(), 2u);
  EXPECT_EQ(ParseJson(server_.Received("api/operation")).size(), 0u);

  // Second process: re-sends both rows at synchronisation and deletes them.
  auto second = RunHost({server_.BaseUrl(), "sleep:1500", "flush"});
  EXPECT_EQ(second.first, 0);
  Json::Value posts = ParseJson(server_.Received("api/operation"));
  ASSERT_EQ(posts.size(), 2u);
  size_t records = 0;
  for (const auto& post : posts) {
    EXPECT_TRUE(post["signature_ok"].asBool());
    records += post["json"]["oinfo"].size();
  }
  EXPECT_EQ(records, 7u);
  EXPECT_TRUE(StoredRows().empty());
}

TEST_F(HostProcess, RecordsOfRunsThatNeverReachedTheServerArriveOnceAtTheNextRun) {
  ASSERT_EQ(server_.Stop(), 0);  // connections are refused from the start
  for (const char* queue : {"queue:3", "queue:6"}) {
    auto run = RunHost({server_.BaseUrl(), queue, "sleep:300"});
    EXPECT_EQ(run.first, 0) << queue;
  }
  // Kept at unload in batches of at most five: one row, then two.
  ASSERT_EQ(StoredRows().size(), 3u);

  server_.Start();
  auto run = RunHost({server_.BaseUrl(), "queue:2", "sleep:1500", "flush"});
  EXPECT_EQ(run.first, 0);
  std::multiset<std::string> values;
  for (const auto& post : ParseJson(server_.Received("api/operation"))) {
    EXPECT_TRUE(post["signature_ok"].asBool());
    for (const auto& record : post["json"]["oinfo"]) values.insert(record["3001"]["100000"].asString());
  }
  EXPECT_EQ(values, (std::multiset<std::string>{"0", "1", "2", "0", "1", "2", "3", "4", "5", "0", "1"}));
  EXPECT_TRUE(StoredRows().empty());
}

TEST_F(HostProcess, ExportInFlightWhileTheHostExitsEndsSafely) {
  // The suggestion is answered 2 s late: the host has returned from main and
  // the library has been shut down by then.
  server_.DelayNext("api/userSuggest", 1, 2000);
  std::string command =
      BinDir() + "/operation_exit_host " + BinDir() + "/libOperation.so " + server_.BaseUrl() + " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string output;
  char piece[4096];
  for (size_t n; (n = std::fread(piece, 1, sizeof piece, pipe)) > 0;) output.append(piece, n);
  int status = pclose(pipe);
  ASSERT_TRUE(WIFEXITED(status)) << output;
  EXPECT_EQ(WEXITSTATUS(status), 0) << output;
  // The call in flight completes; an export called after the shutdown fails.
  EXPECT_NE(output.find("suggest=0 after=-1"), std::string::npos) << output;
  EXPECT_EQ(ParseJson(server_.Received("api/userSuggest")).size(), 1u);
}

}  // namespace
