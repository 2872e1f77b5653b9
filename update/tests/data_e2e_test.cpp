// Data files end to end against the reference server: conditions and roll-out
// rate on real files, download and apply, files already downloaded, cancel,
// and a failing task that must not leave the host waiting.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "test_helpers.h"
#include "server_suite.h"
#include "update/update_api.h"
#include "update_paths.h"

namespace {

namespace fs = std::filesystem;
using updatetest::DataFileBytes;
using updatetest::Exists;
using updatetest::ReadFile;
using updatetest::ScratchDir;
using updatetest::WriteFile;

// Upper bound in milliseconds for each wait on a completion event, so a run that never ends fails
// the test instead of hanging it.
constexpr int kWaitMs = 60000;

// Each test points the engine's program folder at its own scratch folder and describes releases to
// the reference server, which builds the data files from release_; the updater is destroyed after
// every test, so each Query starts with no tasks.
class DataUpdateTest : public updatetest::ServerSuite {
 protected:
  void SetUp() override {
    // The server is shared by the suite and is started again only when an earlier test stopped it;
    // ResetControl clears delays and canned answers left behind by earlier tests.
    if (!server_->Running()) server_->Start();
    server_->ResetControl();
    // From here on ${INSTDIR} expands to prog_, so every data file is written inside the scratch
    // folder.
    update::SetProgramDirForTesting(prog_.Path());
  }
  void TearDown() override {
    // The updater is torn down before the program folder is reset.
    TarnDestroyUpdater();
    update::SetProgramDirForTesting("");
  }
  void Release(const std::string& items) {
    server_->SetRelease(R"({"channels":{"*":{"version":"1.0.0.0","data_update":[)" + items + "]}}}", release_.Path());
  }
  int Query() { return TarnQueryUpdate(server_->BaseUrl().c_str(), "1.0.0.0", "default", nullptr); }
  // Two calls: a null buffer asks for the size in bytes, and return code 2 means `size` was filled
  // in; any other code gives an empty list.
  std::vector<TaskState> Tasks() {
    unsigned size = 0;
    if (TarnGetTasksState(nullptr, &size) != 2) return {};
    // `size` counts bytes, so the record count is the size divided by sizeof(TaskState).
    std::vector<TaskState> tasks(size / sizeof(TaskState));
    EXPECT_EQ(TarnGetTasksState(tasks.data(), &size), 0);
    return tasks;
  }
  // Only the state codes, so whole lists can be compared in one expectation.
  updatetest::TaskStates States() {
    updatetest::TaskStates states;
    for (const TaskState& t : Tasks()) states.push_back(static_cast<TaskStateCode>(t.state));
    return states;
  }

  ScratchDir prog_{"dataprog"};
  ScratchDir release_{"datarelease"};
};

TEST_F(DataUpdateTest, ConditionsAndRateChooseTheTasks) {
  const std::string installed = DataFileBytes("1.0.0.1");
  WriteFile(prog_ / "data/t.dat", installed);
  WriteFile(prog_ / "data/plain.txt", "no header");
  // The lower-case copy of the digest must still match with '=', so the letter case of the digest
  // does not decide the comparison.
  const std::string md5 = updatetest::Md5Hex(prog_ / "data/t.dat");
  std::string lower = md5;
  std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
  struct Case {
    std::string condition;
    int rate;
    bool taken;
  } cases[] = {
      {"${INSTDIR}data/t.dat>1.0.0.0", 100, true},
      {"${INSTDIR}data/t.dat>1.0.0.1", 100, false},
      {"${INSTDIR}data/t.dat=1.0.0.1", 100, true},
      {"${INSTDIR}data/t.dat=1.0.0.2", 100, false},
      {"${INSTDIR}data/t.dat&lt;1.0.0.2", 100, true},
      {"${INSTDIR}data/t.dat<1.0.0.1", 100, false},
      {"${INSTDIR}data/none.dat>9", 100, true},
      {"${INSTDIR}data/plain.txt>1.0", 100, false},
      {"[$MD5$]${INSTDIR}data/t.dat!" + md5, 100, false},
      {"[$MD5$]${INSTDIR}data/t.dat!FFFF", 100, true},
      {"[$MD5$]${INSTDIR}data/t.dat=" + lower, 100, true},
      {"[$MD5$]${INSTDIR}data/none.dat=FFFF", 100, true},
      {"${INSTDIR}data/t.dat>1.0.0.1||[$MD5$]${INSTDIR}data/t.dat!FFFF", 100, true},
      {"${INSTDIR}data/t.dat>1.0.0.1||${INSTDIR}data/t.dat<1.0.0.0", 100, false},
      {"${INSTDIR}data/t.dat>1.0.0.0&&[$MD5$]${INSTDIR}data/t.dat=" + md5, 100, true},
      {"", 100, true},
      {"", 0, false},
      {"${INSTDIR}data/t.dat>1.0.0.0", 0, false},
  };
  // `items` gathers the JSON array, and `expected` gathers the URL of every case marked taken.
  std::string items;
  std::set<std::string> expected;
  for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i) {
    // A distinct URL for each case lets a chosen task be traced back to its case; only Query runs
    // here, so nothing is fetched from it.
    const std::string url = "http://127.0.0.1:1/item" + std::to_string(i) + ".zip";
    if (!items.empty()) items += ",";
    std::string condition = cases[i].condition;
    items += R"({"filename":"t.dat","md5":"AB","path":"${INSTDIR}data/","url":")" + url + R"(","condition":")" +
             condition + R"(","rate":)" + std::to_string(cases[i].rate) + "}";
    if (cases[i].taken) expected.insert(url);
  }
  // The list is served as the answer to the next "Update2" request rather than being built by
  // Release.
  server_->AnswerNextWith("Update2", 1, R"({"state":{"error_code":1},"data":{"data_update":[)" + items + "]}}");
  ASSERT_EQ(Query(), kResultDataPending);
  std::set<std::string> taken;
  for (const TaskState& t : Tasks()) {
    taken.insert(t.url);
    // Every chosen task targets prog_/data: "${INSTDIR}data/" is expanded with the trailing slash
    // dropped.
    EXPECT_EQ(std::string(t.dir), prog_.Path() + "/data");
  }
  // A set comparison, so the order of the tasks does not matter.
  EXPECT_EQ(taken, expected);
}

TEST_F(DataUpdateTest, DownloadAndApplyReplaceTheDataFiles) {
  WriteFile(prog_ / "data/a.dat", DataFileBytes("1.0.0.1", "old a"));
  WriteFile(prog_ / "data/b.dat", DataFileBytes("1.0.0.5", "old b"));
  WriteFile(release_ / "src/a.dat", DataFileBytes("1.0.0.2", "new a"));
  WriteFile(release_ / "src/b.dat", DataFileBytes("1.0.0.2", "new b"));
  WriteFile(release_ / "src/c.dat", DataFileBytes("1.0.0.2", "new c"));
  Release(R"({"filename":"a.dat","version":"1.0.0.2","source":"src/a.dat","path":"${INSTDIR}data/",
              "condition":"${INSTDIR}data/a.dat&lt;1.0.0.2"},
             {"filename":"b.dat","version":"1.0.0.2","source":"src/b.dat","path":"${INSTDIR}data/",
              "condition":"${INSTDIR}data/b.dat&lt;1.0.0.2"},
             {"filename":"c.dat","version":"1.0.0.2","source":"src/c.dat","path":"${INSTDIR}data/new/",
              "condition":"${INSTDIR}data/new/c.dat&lt;1.0.0.2","single":true})");
  ASSERT_EQ(Query(), kResultDataPending);
  std::vector<TaskState> tasks = Tasks();
  // Two tasks, in release order: a.dat, then c.dat.
  ASSERT_EQ(tasks.size(), 2u);
  EXPECT_STREQ(tasks[0].name, "a.dat");
  EXPECT_STREQ(tasks[1].name, "c.dat");
  EXPECT_EQ(tasks[1].singleFile, 1);

  updatetest::Event event;
  ASSERT_EQ(TarnDownloadUpdate(event.Handle()), kResultSuccess);
  ASSERT_TRUE(event.Wait(kWaitMs));
  tasks = Tasks();
  for (const TaskState& t : tasks) {
    EXPECT_EQ(t.state, kTaskReady) << t.name;
    EXPECT_GT(t.total, 0);
    EXPECT_EQ(t.received, t.total);
  }
  int quit = -1;
  // A data-only update does not ask the host to quit.
  EXPECT_EQ(TarnGetIsNeedTarnQuit(&quit), 0);
  EXPECT_EQ(quit, 0);
  int out = 0;
  ASSERT_EQ(TarnApplyUpdate(&out), kResultSuccess);
  // Apply replaces a.dat, leaves b.dat alone and creates data/new for c.dat; no ".tmp" file is
  // left beside a.dat and the download folder ends up empty.
  EXPECT_EQ(ReadFile(prog_ / "data/a.dat"), DataFileBytes("1.0.0.2", "new a"));
  EXPECT_EQ(ReadFile(prog_ / "data/b.dat"), DataFileBytes("1.0.0.5", "old b"));
  EXPECT_EQ(ReadFile(prog_ / "data/new/c.dat"), DataFileBytes("1.0.0.2", "new c"));
  EXPECT_FALSE(Exists(prog_ / "data/a.dat.tmp"));
  EXPECT_TRUE(fs::is_empty(prog_ / "update/download"));
}

TEST_F(DataUpdateTest, FileAlreadyDownloadedCountsAsFinished) {
  WriteFile(release_ / "src/a.dat", DataFileBytes("1.0.0.2", "new a"));
  // "archive" names the zip that the server builds from the source at files/a-data.zip, as the
  // copy below relies on.
  Release(R"({"filename":"a.dat","source":"src/a.dat","archive":"a-data.zip","path":"${INSTDIR}data/"})");
  ASSERT_EQ(Query(), kResultDataPending);
  // The first Query only makes the server build the archive; destroying the updater makes the
  // second Query start afresh and find the copied zip.
  TarnDestroyUpdater();
  fs::create_directories(prog_ / "update/download");
  fs::copy_file(server_->DataDir() + "/files/a-data.zip", prog_ / "update/download/a-data.zip");
  const int size = static_cast<int>(fs::file_size(prog_ / "update/download/a-data.zip"));

  ASSERT_EQ(Query(), kResultDataPending);
  std::vector<TaskState> tasks = Tasks();
  ASSERT_EQ(tasks.size(), 1u);
  EXPECT_EQ(tasks[0].state, kTaskReady);
  EXPECT_EQ(tasks[0].received, size);
  EXPECT_EQ(tasks[0].total, size);
  // With the server down, the download below can only succeed from the zip that is already
  // present.
  ASSERT_EQ(server_->Stop(), 0);  // nothing is fetched again

  updatetest::Event event;
  ASSERT_EQ(TarnDownloadUpdate(event.Handle()), kResultSuccess);
  ASSERT_TRUE(event.Wait(kWaitMs));
  int out = 0;
  EXPECT_EQ(TarnApplyUpdate(&out), kResultSuccess);
  EXPECT_EQ(ReadFile(prog_ / "data/a.dat"), DataFileBytes("1.0.0.2", "new a"));
}

TEST_F(DataUpdateTest, CancelMarksTheRestCancelled) {
  // a.dat is 1 MiB, so its transfer is still running when the cancel arrives.
  WriteFile(release_ / "src/a.dat", DataFileBytes("1.0.0.2", std::string(1 << 20, 'a')));
  WriteFile(release_ / "src/b.dat", DataFileBytes("1.0.0.2", "b"));
  WriteFile(prog_ / "data/a.dat", "installed a");
  Release(R"({"filename":"a.dat","source":"src/a.dat","path":"${INSTDIR}data/"},
             {"filename":"b.dat","source":"src/b.dat","path":"${INSTDIR}data/"})");
  ASSERT_EQ(Query(), kResultDataPending);
  // File requests are delayed by five seconds, so the event cannot be set before the cancel.
  server_->DelayNext("files/", -1, 5000);
  updatetest::Event event;
  ASSERT_EQ(TarnDownloadUpdate(event.Handle()), kResultSuccess);
  // The event must not be set yet: it is set only when the download ends.
  EXPECT_FALSE(event.Wait(300));
  TarnUpdateCancel();
  EXPECT_TRUE(event.Wait(kWaitMs));
  // b.dat, which never started, ends cancelled as well; Apply is then refused and the installed
  // file stays as it was.
  EXPECT_EQ(States(), (updatetest::TaskStates{kTaskCancelled, kTaskCancelled}));
  EXPECT_EQ(TarnGetErrorCode(), kResultDataCancelled);
  int out = 0;
  EXPECT_EQ(TarnApplyUpdate(&out), kResultWrongTaskState);
  EXPECT_EQ(ReadFile(prog_ / "data/a.dat"), "installed a");
}

TEST_F(DataUpdateTest, FailedTaskDoesNotStopTheOthersNorTheEvent) {
  WriteFile(release_ / "src/b.dat", DataFileBytes("1.0.0.2", "b"));
  // a.dat points at a file the server does not have; b.dat is built from its source.
  Release(R"({"filename":"a.dat","md5":"AB","url":"files/none-such.zip","path":"${INSTDIR}data/"},
             {"filename":"b.dat","source":"src/b.dat","path":"${INSTDIR}data/"})");
  ASSERT_EQ(Query(), kResultDataPending);
  updatetest::Event event;
  ASSERT_EQ(TarnDownloadUpdate(event.Handle()), kResultSuccess);
  ASSERT_TRUE(event.Wait(kWaitMs));
  // The failed task does not stop b.dat, and the event is still set; yet Apply is refused while a
  // task has failed, so b.dat is never written.
  EXPECT_EQ(States(), (updatetest::TaskStates{kTaskFailed, kTaskReady}));
  EXPECT_EQ(TarnGetErrorCode(), kResultDataDownloadError);
  int out = 0;
  EXPECT_EQ(TarnApplyUpdate(&out), kResultWrongTaskState);
  EXPECT_FALSE(Exists(prog_ / "data/b.dat"));
}

TEST_F(DataUpdateTest, BadDataArchiveFailsTheApply) {
  WriteFile(release_ / "src/a.dat", "x");
  // 2048 bytes that begin with the zip local-header signature but hold nothing valid after it.
  std::string junk(2048, 'z');
  junk.replace(0, 4, "PK\x03\x04");
  WriteFile(server_->DataDir() + "/files/junk.zip", junk);
  // The MD5 matches the junk file, so the download passes its check and the failure shows up only
  // when Apply unpacks.
  Release(R"({"filename":"a.dat","url":"files/junk.zip","md5":")" +
          updatetest::Md5Hex(server_->DataDir() + "/files/junk.zip") + R"(","path":"${INSTDIR}data/"})");
  WriteFile(prog_ / "data/a.dat", "installed");
  ASSERT_EQ(Query(), kResultDataPending);
  updatetest::Event event;
  ASSERT_EQ(TarnDownloadUpdate(event.Handle()), kResultSuccess);
  ASSERT_TRUE(event.Wait(kWaitMs));
  int out = 0;
  EXPECT_EQ(TarnApplyUpdate(&out), kResultUnzipFailed);
  EXPECT_EQ(ReadFile(prog_ / "data/a.dat"), "installed");
}

// Target folders leading out through "..", naming an unknown macro or an
// absolute path outside the macros are refused with their own code before
// anything is downloaded.
TEST_F(DataUpdateTest, UnsafeTargetFoldersAreRefused) {
  // The source is written once and shared by every path tried below.
  WriteFile(release_ / "src/a.dat", DataFileBytes("1.0.0.2", "new a"));
  for (const char* path :
       {"${INSTDIR}../", "${INSTDIR}data/../../", "${NOSUCHMACRO}", "/tmp/", "..\\", "C:\\Windows\\"}) {
    SCOPED_TRACE(path);
    std::string escaped;
    // Backslashes are doubled because the path is placed inside a JSON string: "..\" in the C++
    // text becomes "..\\" in the release.
    for (const char* p = path; *p; ++p) escaped += *p == '\\' ? std::string("\\\\") : std::string(1, *p);
    Release(R"({"filename":"a.dat","version":"1.0.0.2","source":"src/a.dat","path":")" + escaped + R"("})");
    ASSERT_EQ(Query(), kResultDataPending);
    ASSERT_EQ(Tasks().size(), 1u);
    // The task is still listed, but the target check already failed at query time.
    EXPECT_EQ(Tasks()[0].state, kTaskCheckFailed);
    updatetest::Event event;
    ASSERT_EQ(TarnDownloadUpdate(event.Handle()), kResultSuccess);
    ASSERT_TRUE(event.Wait(kWaitMs));
    // The download still ends and sets the event, yet nothing was received for the refused task.
    EXPECT_EQ(Tasks()[0].received, 0);  // never downloaded
    int out = 0;
    EXPECT_EQ(TarnApplyUpdate(&out), kResultTargetPathUnsafe);
    EXPECT_EQ(TarnGetErrorCode(), kResultTargetPathUnsafe);
    // Destroyed inside the loop, so each path starts from a fresh query.
    TarnDestroyUpdater();
  }
  // Nothing landed in the parent of the program folder, where "${INSTDIR}../" would lead.
  EXPECT_FALSE(Exists((fs::path(prog_.Path()).parent_path() / "a.dat").string()));
}

}  // namespace
