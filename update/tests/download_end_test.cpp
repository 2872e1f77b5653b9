// How a download ends. The task-download unit hands each task's final state
// to its owner exactly once, on its own thread, also when the download is
// cancelled between two tasks or replaced by another; the caller's event is
// set once per download, at its end (done, failed, cancelled, cancelled while
// the package is checked, or joined by a second download), and not again.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "platform/encoding.h"
#include "server_suite.h"
#include "task_download.h"
#include "test_helpers.h"
#include "update/update_api.h"
#include "update_event.h"

namespace update::downloader {
void PrintTo(DownloadState state, std::ostream* out) { *out << DownloadStateName(state); }
}  // namespace update::downloader

namespace {

namespace fs = std::filesystem;
using update::downloader::DownloadState;
using updatetest::ReadFile;
using updatetest::WriteFile;

constexpr int kWaitMs = 60000;

// ---------------------------------------------------------------------------
// The unit on its own, against the reference server.

// The final states the unit handed over, in order, with the handler's thread.
class FinalStates {
 public:
  void Add(int task, DownloadState state) {
    std::lock_guard<std::mutex> lock(mutex_);
    seen_.push_back({task, state});
    threads_.push_back(std::this_thread::get_id());
    changed_.notify_all();
  }
  // Waits until `count` final states arrived, then a little longer for any
  // that should not come.
  std::vector<std::pair<int, DownloadState>> WaitFor(size_t count) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait_for(lock, std::chrono::milliseconds(kWaitMs), [&] { return seen_.size() >= count; });
    changed_.wait_for(lock, std::chrono::milliseconds(300), [&] { return seen_.size() > count; });
    return seen_;
  }
  std::vector<std::thread::id> Threads() {
    std::lock_guard<std::mutex> lock(mutex_);
    return threads_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::pair<int, DownloadState>> seen_;
  std::vector<std::thread::id> threads_;
};

class TaskDownloadTest : public updatetest::ServerSuite {
 protected:
  void SetUp() override {
    if (!server_->Running()) server_->Start();
    server_->ResetControl();
  }
  // A task for files/<name> of the server, written to the scratch folder.
  update::UpdateTask Task(const std::string& name) {
    update::UpdateTask task;
    task.url = platform::Utf8ToUtf16(server_->BaseUrl() + "files/" + name);
    task.localPath = platform::Utf8ToUtf16(dir_ / name);
    return task;
  }
  std::string ServerFile(const std::string& name) const { return server_->DataDir() + "/files/" + name; }

  updatetest::ScratchDir dir_{"unit"};
};

// A run over a list of tasks: the handler records the final state and starts
// the next task, as the data updater does; `between` runs in the handler just
// before the next task starts.
struct TaskRun {
  update::CTaskDownload unit;
  std::mutex taskMutex;
  std::vector<update::UpdateTask> tasks;
  FinalStates finals;
  std::function<void(int)> between;

  bool StartAt(int index) {
    return unit.Start(&tasks[index], &taskMutex, [this, index](DownloadState state) {
      finals.Add(index, state);
      if (index + 1 >= static_cast<int>(tasks.size())) return;
      if (between) between(index + 1);
      StartAt(index + 1);
    });
  }
};

TEST_F(TaskDownloadTest, EveryTaskEndsOnceOnTheUnitsThread) {
  WriteFile(ServerFile("one.bin"), std::string(300 << 10, '1'));
  WriteFile(ServerFile("two.bin"), std::string(5000, '2'));
  struct Case {
    const char* what;
    std::vector<std::string> files;
    std::function<void(TaskRun&)> during;  // after the start, on the test's thread
    bool cancelBetween;                    // the handler cancels before it starts the next task
    std::vector<DownloadState> expected;
  } cases[] = {
      {"two whole files", {"one.bin", "two.bin"}, nullptr, false, {DownloadState::Complete, DownloadState::Complete}},
      {"a missing file, then a whole one",
       {"none.bin", "two.bin"},
       nullptr,
       false,
       {DownloadState::Error, DownloadState::Complete}},
      {"cancelled while the first arrives",
       {"one.bin", "two.bin"},
       [](TaskRun& run) {
         std::this_thread::sleep_for(std::chrono::milliseconds(200));
         run.unit.Cancel();
       },
       false,
       {DownloadState::UserCancel, DownloadState::UserCancel}},
      {"cancelled between the two tasks",
       {"two.bin", "one.bin"},
       nullptr,
       true,
       {DownloadState::Complete, DownloadState::UserCancel}},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    server_->ResetControl();
    if (c.during) server_->DelayNext("files/one.bin", -1, 2000);
    TaskRun run;
    for (const std::string& file : c.files) run.tasks.push_back(Task(file));
    if (c.cancelBetween) run.between = [&run](int) { run.unit.Cancel(); };
    ASSERT_TRUE(run.StartAt(0));
    if (c.during) c.during(run);
    const auto finals = run.finals.WaitFor(c.expected.size());
    ASSERT_EQ(finals.size(), c.expected.size());
    for (size_t i = 0; i < finals.size(); ++i) {
      EXPECT_EQ(finals[i].first, static_cast<int>(i));
      EXPECT_EQ(finals[i].second, c.expected[i]) << "task " << i;
      std::lock_guard<std::mutex> lock(run.taskMutex);
      const update::UpdateTask& task = run.tasks[i];
      if (c.expected[i] == DownloadState::Complete) {
        EXPECT_EQ(task.received, task.total);
        EXPECT_EQ(task.total, static_cast<int>(fs::file_size(ServerFile(c.files[i]))));
        EXPECT_EQ(ReadFile(dir_ / c.files[i]), ReadFile(ServerFile(c.files[i])));
      }
    }
    const auto threads = run.finals.Threads();
    EXPECT_NE(threads.front(), std::this_thread::get_id());
    for (const std::thread::id& id : threads) EXPECT_EQ(id, threads.front());
    run.unit.Stop();
    EXPECT_EQ(run.finals.WaitFor(c.expected.size()).size(), c.expected.size());
  }
}

TEST_F(TaskDownloadTest, StopWaitsForTheHandlerAndRestartStopsTheRunningDownload) {
  WriteFile(ServerFile("slow.bin"), std::string(200 << 10, 's'));
  WriteFile(ServerFile("fast.bin"), "fast");
  server_->DelayNext("files/slow.bin", -1, 3000);
  update::CTaskDownload unit;
  std::mutex taskMutex;
  update::UpdateTask slow = Task("slow.bin");
  update::UpdateTask fast = Task("fast.bin");
  FinalStates finals;
  bool handlerDone = false;
  ASSERT_TRUE(unit.Start(&slow, &taskMutex, [&](DownloadState state) {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the owner's check takes a while
    finals.Add(0, state);
    handlerDone = true;
  }));
  // Started again from outside: the running download ends (its handler has
  // run) before the next one starts.
  ASSERT_TRUE(unit.Start(&fast, &taskMutex, [&](DownloadState state) { finals.Add(1, state); }));
  EXPECT_TRUE(handlerDone);
  const auto seen = finals.WaitFor(2);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0], std::make_pair(0, DownloadState::UserCancel));
  EXPECT_EQ(seen[1], std::make_pair(1, DownloadState::Complete));
  unit.Stop();

  // A URL the downloader refuses: no thread, no handler.
  update::UpdateTask refused;
  refused.url = u"gopher://127.0.0.1:1/x.zip";
  refused.localPath = platform::Utf8ToUtf16(dir_ / "x.zip");
  EXPECT_FALSE(unit.Start(&refused, &taskMutex, [&](DownloadState state) { finals.Add(2, state); }));
  unit.Stop();
  EXPECT_EQ(finals.WaitFor(2).size(), 2u);
}

// ---------------------------------------------------------------------------
// The completion events.

TEST(DownloadEvent, EveryEventTakenIsSetOnceByFinish) {
  updatetest::Event first;
  updatetest::Event second;
  update::CDownloadEvent done;

  done.Take(first.Handle());
  done.Take(second.Handle());  // a second caller waiting for the same download
  done.Take(first.Handle());   // handed twice: still one wait
  done.Take(nullptr);
  EXPECT_FALSE(first.IsSet());
  done.Finish();
  EXPECT_TRUE(first.IsSet());
  EXPECT_TRUE(second.IsSet());
  first.Reset();
  second.Reset();
  done.Finish();  // nothing is waiting any more
  EXPECT_FALSE(first.IsSet());
  EXPECT_FALSE(second.IsSet());

  // The last download's event handed again waits for the new download.
  second.Reset();
  done.Take(first.Handle());
  done.Finish();
  ASSERT_TRUE(first.IsSet());
  done.Take(first.Handle());
  EXPECT_FALSE(first.IsSet());
  done.Forget();  // given up without a word
  done.Finish();
  EXPECT_FALSE(first.IsSet());
}

// ---------------------------------------------------------------------------
// The exports: one set per download, at its end.

class DownloadEndTest : public updatetest::PackageSuite {
 protected:
  TaskState VersionTask() {
    TaskState task{};
    unsigned size = sizeof(task);
    EXPECT_EQ(TarnGetTasksState(&task, &size), 0);
    return task;
  }
  updatetest::TaskStates States() {
    unsigned size = 0;
    if (TarnGetTasksState(nullptr, &size) != 2) return {};
    std::vector<TaskState> tasks(size / sizeof(TaskState));
    EXPECT_EQ(TarnGetTasksState(tasks.data(), &size), 0);
    updatetest::TaskStates states;
    for (const TaskState& t : tasks) states.push_back(static_cast<TaskStateCode>(t.state));
    return states;
  }
  // A package whose check (MD5, unpacking, manifest) takes a while.
  void ReleaseBigPackage() {
    const std::string big(24u << 20, '\0');
    WriteFile(release_ / "big.bin", big);
    const std::string md5 = updatetest::Md5Hex(release_ / "big.bin");
    updatetest::MakeZip(ServerFile("big.zip"), {{"updatejson.txt", R"({"data":{"separate":[{"name":"update/big.bin",
                            "files_to_replace":"big.bin","md5":")" + md5 +
                                                                       "\"}]}}"},
                                                {"big.bin", big}});
    ReleaseFile("big.zip");
  }
  void ReleaseFile(const std::string& file) {
    server_->SetRelease(R"({"channels":{"*":{"version":"2.0.0.1","package":{"file":")" + file + "\"}}}}");
  }
  void ReleaseData(const std::string& payload) {
    WriteFile(release_ / "src/a.dat", updatetest::DataFileBytes("1.0.0.2", payload));
    WriteFile(release_ / "src/b.dat", updatetest::DataFileBytes("1.0.0.2", "b"));
    server_->SetRelease(R"({"channels":{"*":{"version":"1.0.0.0","data_update":[
        {"filename":"a.dat","source":"src/a.dat","path":"${INSTDIR}data/"},
        {"filename":"b.dat","source":"src/b.dat","path":"${INSTDIR}data/"}]}}})",
                        release_.Path());
  }
  // Waits until the whole package has arrived and its check runs; false when
  // the check was over before it was seen (or nothing came).
  bool WaitForTheCheck() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
    for (TaskState t = VersionTask(); t.state != kTaskDownloading || t.total <= 0 || t.received != t.total;
         t = VersionTask()) {
      if (t.state == kTaskReady || std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }

  updatetest::ScratchDir release_{"endrelease"};
};

TEST_F(DownloadEndTest, TheEventIsSetOnceAtTheEndOfEachDownload) {
  WriteFile(release_ / "pkg/a.txt", std::string(1 << 20, 'a'));
  struct Case {
    const char* what;
    std::function<void()> release;
    bool data;
    // Starts the download(s) with the events and brings about the end.
    std::function<void(updatetest::Event&, updatetest::Event&)> drive;
    bool secondEvent;  // the second event waits for a download too
    updatetest::TaskStates states;
    int errorCode;
  } cases[] = {
      {"package done",
       [] {},
       false,
       [](updatetest::Event& e, updatetest::Event&) { ASSERT_EQ(TarnDownloadUpdate(e.Handle()), kResultSuccess); },
       false,
       {kTaskReady},
       kResultSuccess},
      {"package missing",
       [this] {
         server_->SetRelease(
             R"({"channels":{"*":{"version":"2.0.0.1","package":{"url":"files/none.zip","md5":"AB"}}}})");
       },
       false,
       [](updatetest::Event& e, updatetest::Event&) { ASSERT_EQ(TarnDownloadUpdate(e.Handle()), kResultSuccess); },
       false,
       {kTaskFailed},
       kResultDownloadFailed},
      {"package cancelled",
       [] {},
       false,
       [this](updatetest::Event& e, updatetest::Event&) {
         server_->DelayNext("files/", -1, 5000);
         ASSERT_EQ(TarnDownloadUpdate(e.Handle()), kResultSuccess);
         EXPECT_FALSE(e.Wait(300));
         TarnUpdateCancel();
       },
       false,
       {kTaskCancelled},
       kResultDownloadCancelled},
      {"package cancelled while it is checked",
       [this] { ReleaseBigPackage(); },
       false,
       [this](updatetest::Event& e, updatetest::Event&) {
         ASSERT_EQ(TarnDownloadUpdate(e.Handle()), kResultSuccess);
         ASSERT_TRUE(WaitForTheCheck());
         TarnUpdateCancel();  // too late: the package is whole, the check goes on
       },
       false,
       {kTaskReady},
       kResultSuccess},
      {"package replaced by a new download",
       [this] { ReleaseBigPackage(); },
       false,
       [this](updatetest::Event& e, updatetest::Event& second) {
         ASSERT_EQ(TarnDownloadUpdate(e.Handle()), kResultSuccess);
         ASSERT_TRUE(WaitForTheCheck());
         ASSERT_EQ(QueryNew(), kResultSuccess);
         ASSERT_EQ(TarnDownloadUpdate(second.Handle()), kResultSuccess);
         EXPECT_TRUE(e.IsSet());
       },
       true,
       {kTaskReady},
       kResultSuccess},
      {"data files done",
       [this] { ReleaseData("a"); },
       true,
       [](updatetest::Event& e, updatetest::Event&) { ASSERT_EQ(TarnDownloadUpdate(e.Handle()), kResultSuccess); },
       false,
       {kTaskReady, kTaskReady},
       kResultSuccess},
      {"data files cancelled",
       [this] { ReleaseData(std::string(1 << 20, 'a')); },
       true,
       [this](updatetest::Event& e, updatetest::Event&) {
         server_->DelayNext("files/", -1, 5000);
         ASSERT_EQ(TarnDownloadUpdate(e.Handle()), kResultSuccess);
         EXPECT_FALSE(e.Wait(300));
         TarnUpdateCancel();
       },
       false,
       {kTaskCancelled, kTaskCancelled},
       kResultDataCancelled},
      {"data files joined by a second download",
       [this] { ReleaseData(std::string(1 << 20, 'a')); },
       true,
       [this](updatetest::Event& e, updatetest::Event& second) {
         server_->DelayNext("files/", 1, 1500);
         ASSERT_EQ(TarnDownloadUpdate(e.Handle()), kResultSuccess);
         ASSERT_EQ(TarnDownloadUpdate(second.Handle()), kResultSuccess);  // the run under way serves it
         EXPECT_FALSE(e.IsSet());
         EXPECT_FALSE(second.IsSet());
       },
       true,
       {kTaskReady, kTaskReady},
       kResultSuccess},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    TarnDestroyUpdater();
    fs::remove_all(prog_ / "update");
    server_->ResetControl();
    server_->SetRelease(R"({"channels":{"*":{"version":"2.0.0.1","package":{"build_from":"pkg","archive":"p.zip",
                            "manifest":{}}}}})",
                        release_.Path());
    c.release();
    ASSERT_EQ(QueryNew(), c.data ? kResultDataPending : kResultSuccess);
    updatetest::Event event;
    updatetest::Event second;
    c.drive(event, second);
    ASSERT_TRUE(event.Wait(kWaitMs));
    if (c.secondEvent) {
      ASSERT_TRUE(second.Wait(kWaitMs));
    }
    EXPECT_EQ(States(), c.states);
    EXPECT_EQ(TarnGetErrorCode(), c.errorCode);
    // Set once: nothing sets the events again afterwards.
    event.Reset();
    second.Reset();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    TarnUpdateCancel();  // a cancel after the end sets nothing either
    EXPECT_FALSE(event.IsSet());
    EXPECT_FALSE(second.IsSet());
  }
}

}  // namespace
