// Writes that fail: the user is told once per kind and run, the journal gets
// a line per folder, and what was told before anyone listened is kept.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "TestEnv.h"
#include "core/KernelModule.h"
#include "core/ProblemReporter.h"
#include "core/StateWatch.h"
#include "platform/encoding.h"

using namespace lumora;
using namespace lumora::testing;

namespace {

// The reporter is a process-wide singleton, so every test resets it and installs a handler that
// records each shown text in shown_.
class ProblemReporterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reporter_.Reset();
    reporter_.SetShowHandler([this](const std::wstring& text) { shown_.push_back(text); });
  }
  void TearDown() override {
    // The handler captures this fixture. It is cleared before the fixture goes away, so no later
    // report reaches a dead shown_.
    reporter_.SetShowHandler(nullptr);
    reporter_.Reset();
  }
  CProblemReporter& reporter_ = CProblemReporter::Instance();
  std::vector<std::wstring> shown_;
  TempHome home_{"problems"};
};

TEST_F(ProblemReporterTest, EachKindIsToldOnceAndEachFolderJournalledOnce) {
  struct Step {
    WriteProblem kind;
    const char* path;
    size_t shownAfter;
    size_t linesAfter;
  };
  // Each step gives the expected number of shown messages after it. A subfolder of a folder that
  // already failed adds nothing. Another folder of the same kind adds a journal line but no
  // message. A new kind adds both, even for a folder seen before. Only the last step's line count
  // is checked: 4.
  const Step steps[] = {
      {WriteProblem::Pictures, "/p/lumora", 1, 1},
      {WriteProblem::Pictures, "/p/lumora/change", 1, 1},  // inside a folder that failed
      {WriteProblem::Pictures, "/p/lumora-other", 1, 2},   // another folder, same kind
      {WriteProblem::Logs, "/s/log", 2, 3},
      {WriteProblem::Logs, "/s/log", 2, 3},
      {WriteProblem::StatisticsQueue, "/p/lumora", 3, 4},  // the same folder, another kind
  };
  ::testing::internal::CaptureStderr();
  std::vector<size_t> lines;
  for (const Step& s : steps) {
    reporter_.Report(s.kind, s.path, ENOSPC, "the folder");
    EXPECT_EQ(shown_.size(), s.shownAfter) << s.path;
  }
  // The journal here is stderr. Each of its lines is counted by the fixed prefix.
  const std::string journal = ::testing::internal::GetCapturedStderr();
  size_t count = 0;
  for (size_t pos = journal.find("Lumora:cannot write"); pos != std::string::npos;
       pos = journal.find("Lumora:cannot write", pos + 1))
    ++count;
  EXPECT_EQ(count, steps[std::size(steps) - 1].linesAfter) << journal;
  // The first message names the folder that failed.
  EXPECT_NE(shown_[0].find(L"/p/lumora"), std::wstring::npos);
  EXPECT_TRUE(reporter_.Told(WriteProblem::Logs));
  EXPECT_FALSE(reporter_.Told(WriteProblem::Settings));
}

// Reports made while no handler is set are kept. The repeated Tell of the same kind is kept once.
// Setting a handler delivers the kept messages at once, in order.
TEST_F(ProblemReporterTest, WhatIsToldBeforeAHandlerIsShownWhenOneIsSet) {
  reporter_.SetShowHandler(nullptr);
  ::testing::internal::CaptureStderr();
  reporter_.Report(WriteProblem::UpdateFiles, "/s/update", EACCES, "the update folder");
  reporter_.Tell(WriteProblem::Settings, "/c/config.ini", EROFS);
  reporter_.Tell(WriteProblem::Settings, "/c/config.ini", EROFS);
  (void)::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(shown_.empty());
  reporter_.SetShowHandler([this](const std::wstring& text) { shown_.push_back(text); });
  ASSERT_EQ(shown_.size(), 2u);
  // The second message starts with the settings text followed by the path.
  EXPECT_EQ(shown_[1].rfind(L"设置无法保存到/c/config.ini", 0), 0u);
}

TEST_F(ProblemReporterTest, StateFoldersThatCannotBeWrittenAreReported) {
  struct Case {
    // The case paths are relative to the program's state folder. "" turns that folder itself into
    // a file.
    const char* file;  // made a file where the folder should be (a folder when it ends in "/")
    WriteProblem kind;
  };
  // The variable is saved so it can be restored at the end. It is overwritten for each case.
  const char* before = std::getenv("XDG_STATE_HOME");
  const std::string saved = before ? before : "";
  const Case cases[] = {{"", WriteProblem::StateFolder},
                        {"/log", WriteProblem::Logs},
                        {"/update", WriteProblem::UpdateFiles},
                        {"/Data", WriteProblem::StatisticsQueue},
                        {"/Data/Operation.db/", WriteProblem::StatisticsQueue}};
  for (const Case& c : cases) {
    reporter_.Reset();
    shown_.clear();
    // The case's index, taken from its address in the array, gives each case its own state folder,
    // state-0 to state-4.
    const std::string state = home_.Dir() + "/state-" + std::to_string(&c - cases);
    ::setenv("XDG_STATE_HOME", state.c_str(), 1);
    ::mkdir(state.c_str(), 0700);
    // Except in the "" case, the program folder is made first, so only the named child is blocked.
    if (*c.file) ::mkdir((state + "/lumora").c_str(), 0700);
    const std::string file = state + "/lumora" + c.file;
    // Here Data/Operation.db is a folder holding a file. This checks that a folder where the queue
    // file belongs is also reported and left alone.
    if (file.back() == '/') {  // a folder where the queue file should be
      ::mkdir((state + "/lumora/Data").c_str(), 0700);
      ::mkdir(file.c_str(), 0700);
      WriteFile(file + "kept", "kept");
    } else {
      WriteFile(file, "kept");
    }
    ::testing::internal::CaptureStderr();
    // Each blocked case fails the check, shows exactly one message of the expected kind, and
    // leaves the blocking file's content as it was.
    EXPECT_FALSE(CheckStateFolders(reporter_)) << c.file;
    (void)::testing::internal::GetCapturedStderr();
    EXPECT_EQ(shown_.size(), 1u) << c.file;
    EXPECT_TRUE(reporter_.Told(c.kind)) << c.file;
    EXPECT_EQ(ReadFile(file.back() == '/' ? file + "kept" : file), "kept") << c.file;
  }
  reporter_.Reset();
  shown_.clear();
  ::setenv("XDG_STATE_HOME", (home_.Dir() + "/state-good").c_str(), 1);
  EXPECT_TRUE(CheckStateFolders(reporter_));
  EXPECT_TRUE(shown_.empty());
  if (before) ::setenv("XDG_STATE_HOME", saved.c_str(), 1);
  else ::unsetenv("XDG_STATE_HOME");
}

TEST_F(ProblemReporterTest, ACollectionCopyIntoAFileIsTold) {
  const std::string picture = home_.Dir() + "/a.jpg";
  WriteFile(picture, "picture");
  WriteFile(home_.Dir() + "/stored", "not a folder");
  ::testing::internal::CaptureStderr();
  // A picture that is gone: nothing to tell about the folder.
  EXPECT_FALSE(CKernelModule::CopyToCollection(platform::Utf8ToWide(home_.Dir() + "/gone.jpg"),
                                               platform::Utf8ToWide(home_.Dir()), true));
  // A missing source picture is not a folder problem, so Pictures is not told.
  EXPECT_FALSE(reporter_.Told(WriteProblem::Pictures));
  // The destination is a file. Two copies show one message, and the journal names the folder. The
  // file must keep its content.
  EXPECT_FALSE(CKernelModule::CopyToCollection(platform::Utf8ToWide(picture),
                                               platform::Utf8ToWide(home_.Dir() + "/stored"), true));
  EXPECT_FALSE(CKernelModule::CopyToCollection(platform::Utf8ToWide(picture),
                                               platform::Utf8ToWide(home_.Dir() + "/stored"), true));
  const std::string journal = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(shown_.size(), 1u);
  EXPECT_TRUE(reporter_.Told(WriteProblem::Pictures));
  EXPECT_NE(journal.find("cannot write a picture into " + home_.Dir() + "/stored"), std::string::npos) << journal;
  EXPECT_EQ(ReadFile(home_.Dir() + "/stored"), "not a folder");
}

TEST_F(ProblemReporterTest, TheWatchFindsWhatStartsFailingInTheRun) {
  // XDG_STATE_HOME is the test's own (TempHome).
  const std::string root = home_.Dir() + "/state/lumora";
  int queueError = 0;
  // The watch reads the queue error through the lambda, so setting queueError changes what its
  // next check sees. Checks must be at least 2000 ms apart.
  CStateWatch watch(
      reporter_, [&queueError] { return queueError; }, root + "/Data/Operation.db", std::chrono::milliseconds(2000));
  // Times are offsets from a fixed clock point, so the gap is tested without sleeping.
  const CStateWatch::Clock::time_point t0{};
  using std::chrono::milliseconds;
  struct Step {
    int atMs;
    const char* breakIt;  // a folder made a file before the check ("" none)
    int queueError;       // what the statistics library answers
    bool checked;         // the check ran (not within the gap)
    size_t shownAfter;
    bool ok;
  };
  // At 500 the log folder breaks but no check runs. At 2000 the check finds it, shows it and
  // returns false. At 2100, within the gap, it returns true without checking. At 4000 it fails
  // again without a new message. ENOSPC from the queue and then a broken update folder each add
  // one message.
  const Step steps[] = {
      {0, "", 0, true, 0, true},          {500, "log", 0, false, 0, true},  // within the gap: nothing runs
      {2000, "", 0, true, 1, false},                                        // the log folder is a file now
      {2100, "", 0, false, 1, true},      {4000, "", 0, true, 1, false},    // told once, journalled once
      {6000, "", ENOSPC, true, 2, false}, {8000, "update", ENOSPC, true, 3, false},
  };
  ::testing::internal::CaptureStderr();
  for (const Step& s : steps) {
    if (*s.breakIt) {
      // A step breaks a folder by replacing it with a file.
      std::filesystem::remove_all(root + "/" + s.breakIt);
      WriteFile(root + "/" + s.breakIt, "kept");
    }
    queueError = s.queueError;
    // The change in Checks() shows whether this call ran a check or was skipped.
    const int before = watch.Checks();
    EXPECT_EQ(watch.Check(t0 + milliseconds(s.atMs)), s.ok) << s.atMs;
    EXPECT_EQ(watch.Checks() - before, s.checked ? 1 : 0) << s.atMs;
    EXPECT_EQ(shown_.size(), s.shownAfter) << s.atMs;
  }
  const std::string journal = ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(reporter_.Told(WriteProblem::Logs));
  EXPECT_TRUE(reporter_.Told(WriteProblem::StatisticsQueue));
  EXPECT_TRUE(reporter_.Told(WriteProblem::UpdateFiles));
  for (const char* line :
       {"cannot write the log folder", "cannot write the statistics queue", "cannot write the update folder"}) {
    size_t n = 0;
    for (size_t pos = journal.find(line); pos != std::string::npos; pos = journal.find(line, pos + 1)) ++n;
    EXPECT_EQ(n, 1u) << line << "\n" << journal;
  }
  // The file that replaced the log folder is never removed or overwritten.
  EXPECT_EQ(ReadFile(root + "/log"), "kept");
}

}  // namespace
