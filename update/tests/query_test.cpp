// The update query against the reference server: answers of every kind,
// broken answers and an unreachable server, through the exported functions.
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <stdexcept>
#include <thread>
#include <string>

#include "test_helpers.h"
#include "server_suite.h"
#include "update/update_api.h"
#include "http_fetch.h"
#include "update_paths.h"

namespace {

using updatetest::LocalTime;

using updatetest::ScratchDir;

std::string Text(int (*getter)(char*, unsigned*)) {
  unsigned length = 0;
  if (getter(nullptr, &length) != 2) return std::string();
  std::string text(length, '\0');
  if (getter(&text[0], &length) != 1) return "<copy failed>";
  text.resize(length - 1);
  return text;
}

class QueryTest : public updatetest::ServerSuite {
 protected:
  void SetUp() override {
    // Points the engine at this test's scratch directory and clears answers queued by an earlier
    // test, so each test sees only what it sets up itself.
    update::SetProgramDirForTesting(prog_.Path());
    server_->ResetControl();
  }
  void TearDown() override {
    // Dropping the updater discards the stored answer, so a later test never reads this test's
    // target version, intro or error code.
    TarnDestroyUpdater();
    update::SetProgramDirForTesting("");
  }
  // Queues this body and status, 200 unless given, for the server to return on the Update2 query.
  static void Answer(const std::string& body, int status = 200) { server_->AnswerNextWith("Update2", 1, body, status); }
  int Query(int* isInstaller = nullptr, const char* version = "1.0.0.0") {
    return TarnQueryUpdate(server_->BaseUrl().c_str(), version, "default", isInstaller);
  }

  ScratchDir prog_{"query"};
};

TEST_F(QueryTest, NewVersionFromTheReleaseFile) {
  ScratchDir release("release");
  updatetest::WriteFile(release / "pkg/a.txt", "A");
  server_->SetRelease(R"({"channels":{"*":{"version":"2.0.0.1","package":{"build_from":"pkg","manifest":{},
      "intro":"修复了一些问题","silent":"0","updatetime":"20150102030405"}}}})",
                      release.Path());
  // Starting at -1 shows that a 0 afterwards was written by the call.
  int isInstaller = -1;
  EXPECT_EQ(Query(&isInstaller), kResultSuccess);
  EXPECT_EQ(isInstaller, 0);
  EXPECT_EQ(TarnGetErrorCode(), kResultSuccess);
  int silent = -1;
  EXPECT_EQ(TarnGetIsSupportSilence(&silent), 0);
  EXPECT_EQ(silent, 0);
  // updatetime is read as year, month, day, hour, minute and second in local time:
  // "20150102030405" becomes 2015-01-02 03:04:05.
  EXPECT_EQ(TarnGetNewVersionUpdateTime(), LocalTime(2015, 1, 2, 3, 4, 5));
  EXPECT_EQ(Text(&TarnGetTargetVersion), "2.0.0.1");
  EXPECT_EQ(Text(&TarnGetNewVersionInformation), "修复了一些问题");

  // The same release is current for 2.0.0.1 itself: state 1 without data files.
  EXPECT_EQ(Query(nullptr, "2.0.0.1"), kResultAlreadyLatest);
  // ... and that answer is not stored: the new-version answer stays.
  EXPECT_EQ(Text(&TarnGetTargetVersion), "2.0.0.1");
}

TEST_F(QueryTest, AnswerTable) {
  const std::string pkg = R"("patch_download":"http://127.0.0.1:1/p.zip","packet_md5":"abc","target_ver":"2.0")";
  struct Case {
    const char* what;
    std::string body;
    int status;
    int query;
    int download;  // TarnDownloadUpdate right after, 0 = not tried
  } cases[] = {
      {"pack_type ZIP", R"({"state":{"error_code":0},"data":{"pack_type":"ZIP",)" + pkg + "}}", 200, 0, 9},
      {"no state", R"({"data":{"pack_type":"zip",)" + pkg + "}}", 200, 4, 0},
      {"empty body", "", 200, 3, 0},
      {"not JSON", "<html>oops</html>", 200, 4, 0},
      {"error status", R"({"error":"boom"})", 500, 4, 0},
      {"root array", "[1]", 200, 4, 0},
      {"error_code text", R"({"state":{"error_code":"0"}})", 200, 4, 0},
      {"string member number", R"({"state":{"error_code":0},"data":{"pack_type":1}})", 200, 4, 0},
      {"too old", R"({"state":{"error_code":2}})", 200, 6, 0},
      {"unknown state", R"({"state":{"error_code":7}})", 200, 10, 0},
      {"installer required", R"({"state":{"error_code":3},"data":{"pack_type":"exe",)" + pkg + "}}", 200, 7, 9},
      {"latest, no data", R"({"state":{"error_code":1},"data":{}})", 200, 5, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts with no stored answer, so a target version left by an earlier case cannot
    // let this case's download start.
    TarnDestroyUpdater();
    Answer(c.body, c.status);
    int isInstaller = -1;
    EXPECT_EQ(Query(&isInstaller), c.query);
    // The returned code and the stored one must agree for every kind of answer.
    EXPECT_EQ(TarnGetErrorCode(), c.query);
    // Only cases with a download code try one, and the completion event must be set whatever that
    // download returns.
    if (c.download != 0) {
      updatetest::Event event;
      EXPECT_EQ(TarnDownloadUpdate(event.Handle()), c.download);
      EXPECT_TRUE(event.IsSet());
    }
  }
}

TEST_F(QueryTest, DataFilesBuildTheIntroAndSwitchToDataMode) {
  Answer(R"({"state":{"error_code":1},"data":{"data_update":[
      {"filename":"a.dat","md5":"AA","url":"http://127.0.0.1:1/a.zip","path":"${INSTDIR}data/","rate":100},
      {"filename":"b.dat","md5":"BB","url":"http://127.0.0.1:1/b.zip","path":"${INSTDIR}data/","rate":100}]}})");
  int isInstaller = -1;
  // error_code 1 alone means already latest; with data_update items the same state becomes a
  // pending data update.
  EXPECT_EQ(Query(&isInstaller), kResultDataPending);
  EXPECT_EQ(isInstaller, 0);
  // The intro is built from the data file names, one CRLF-ended line per item, in the answer's
  // order.
  EXPECT_EQ(Text(&TarnGetNewVersionInformation), "配置更新：\r\n  [*]a.dat\r\n  [*]b.dat\r\n");
  int silent = 0;
  EXPECT_EQ(TarnGetIsSupportSilence(&silent), 0);
  // Data mode reports silence support even though the answer carries no silent member.
  EXPECT_EQ(silent, 1);
  int quit = -1;
  EXPECT_EQ(TarnGetIsNeedTarnQuit(&quit), 0);
  EXPECT_EQ(quit, 0);
  unsigned size = 0;
  // Task states use a size query as text does: a null buffer returns 2 and a byte count, here one
  // TaskState per data_update item.
  EXPECT_EQ(TarnGetTasksState(nullptr, &size), 2);
  EXPECT_EQ(size, 2 * sizeof(TaskState));
  TaskState tasks[2];
  EXPECT_EQ(TarnGetTasksState(tasks, &size), 0);
  EXPECT_STREQ(tasks[0].name, "a.dat");
  EXPECT_STREQ(tasks[1].name, "b.dat");
  EXPECT_EQ(tasks[0].isDataTask, 1);
  EXPECT_EQ(tasks[0].state, kTaskCreated);
  // The local path is the program directory's update/download folder plus the URL's last segment,
  // b.zip for .../b.zip.
  EXPECT_EQ(std::string(tasks[1].localPath), prog_.Path() + "/update/download/b.zip");
}

TEST_F(QueryTest, SilentValues) {
  // Only the string "0" turns silence off; "1", "true" and even an empty string turn it on.
  const std::pair<const char*, int> cases[] = {{"\"0\"", 0}, {"\"1\"", 1}, {"\"true\"", 1}, {"\"\"", 1}};
  for (const auto& [value, silent] : cases) {
    Answer(std::string(R"({"state":{"error_code":0},"data":{"silent":)") + value + "}}");
    // There is no destroy between cases: each successful query replaces the stored silent flag.
    ASSERT_EQ(Query(), kResultSuccess) << value;
    int out = -1;
    EXPECT_EQ(TarnGetIsSupportSilence(&out), 0);
    EXPECT_EQ(out, silent) << value;
  }
}

TEST_F(QueryTest, BadArgumentsAndUnreachableServer) {
  // An empty or null URL or version fails before any request is made.
  EXPECT_EQ(TarnQueryUpdate("", "1.0", "c", nullptr), kResultInitFailed);
  EXPECT_EQ(TarnQueryUpdate(server_->BaseUrl().c_str(), "", "c", nullptr), kResultInitFailed);
  EXPECT_EQ(TarnQueryUpdate(nullptr, nullptr, nullptr, nullptr), kResultInitFailed);
  server_->RefuseConnections(1000);
  EXPECT_EQ(Query(), kResultBadResponse);
  // Lets the refusal window pass so the shared server accepts connections again for later tests.
  std::this_thread::sleep_for(std::chrono::milliseconds(1300));  // listening again
  // Nothing listens on port 1 and the malformed URL cannot be fetched; both count as no valid
  // answer rather than as an init failure.
  EXPECT_EQ(TarnQueryUpdate("http://127.0.0.1:1", "1.0", "c", nullptr), kResultBadResponse);
  EXPECT_EQ(TarnQueryUpdate("not a url at all", "1.0", "c", nullptr), kResultBadResponse);
}

// An exception on the query's way is "no valid answer", for the export's
// result and for the stored result code alike.
TEST_F(QueryTest, ExceptionInTheQueryIsTheStoredResultToo) {
  // A different result is stored first, so the final check shows that the exception overwrote it.
  Answer(R"({"state":{"error_code":2}})");
  ASSERT_EQ(Query(), kResultTooOld);
  update::SetFetchForTesting([](const std::string&) -> std::string { throw std::runtime_error("out of sockets"); });
  EXPECT_EQ(Query(), kResultBadResponse);
  // Restored before the check so later queries fetch over the network again; the stored code must
  // outlive the restore.
  update::SetFetchForTesting(nullptr);
  EXPECT_EQ(TarnGetErrorCode(), kResultBadResponse);
}

TEST_F(QueryTest, TruncatedAnswerIsNoAnswer) {
  server_->TruncateNext("Update2", 1);
  const int result = Query();
  // A cut body can leave either nothing or unparsable JSON, so either code is accepted.
  EXPECT_TRUE(result == kResultBadResponse || result == kResultEmptyQueryResult) << result;
}

}  // namespace
