// Version packages end to end against the reference server: query, download,
// apply; rollback, MD5 failures, a package already on disk, installers, cancel.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "test_helpers.h"
#include "server_suite.h"
#include "update/update_api.h"
#include "update_paths.h"

namespace {

namespace fs = std::filesystem;
using updatetest::Exists;
using updatetest::ReadFile;
using updatetest::ScratchDir;
using updatetest::WriteFile;

// This is the upper bound for every wait on a completion event. A wait that runs out fails through
// the EXPECT_TRUE or ASSERT_TRUE around it, rather than hanging the suite.
constexpr int kWaitMs = 60000;

class VersionPackageTest : public updatetest::PackageSuite {
 protected:
  // A release whose package is built by the server from `folder` of release_.
  void ReleasePackage(const std::string& manifest, const std::string& archive, const std::string& extra = "") {
    server_->SetRelease(R"({"channels":{"*":{"version":"2.0.0.1","package":{"build_from":"pkg","archive":")" + archive +
                            R"(","manifest":)" + manifest + extra + "}}}}",
                        release_.Path());
  }
  // A release whose package is a file placed in the server's files folder.
  void ReleaseFile(const std::string& file, const std::string& fields) {
    // fields is appended right after the closing quote of the file name, so it must be empty or
    // begin with a comma, as in R"(,"md5":"...")".
    server_->SetRelease(R"({"channels":{"*":{"version":"2.0.0.1","package":{"file":")" + file + "\"" + fields + "}}}}");
  }
  // Starts the download and waits for the event; returns the download's result.
  int DownloadAndWait(updatetest::Event& event) {
    // Returns only the result of starting the download. The outcome is read afterwards through
    // Task() and TarnGetErrorCode(). A timed-out wait is a non-fatal expectation, so the caller
    // still runs its checks.
    const int started = TarnDownloadUpdate(event.Handle());
    EXPECT_TRUE(event.Wait(kWaitMs));
    return started;
  }
  // The first call passes no buffer and is a size query. It is expected to return 2 and to report
  // room for exactly one TaskState. The second call fills that single task and returns 0.
  TaskState Task() {
    unsigned size = 0;
    EXPECT_EQ(TarnGetTasksState(nullptr, &size), 2);
    EXPECT_EQ(size, sizeof(TaskState));
    TaskState task{};
    EXPECT_EQ(TarnGetTasksState(&task, &size), 0);
    return task;
  }

  // Source tree for server-built packages. ReleasePackage points the server at this folder, and it
  // is removed along with the fixture.
  ScratchDir release_{"release"};
};

TEST_F(VersionPackageTest, QueryDownloadApplyReplacesFilesAndRunsCommands) {
  WriteFile(prog_ / "a.txt", "old a");
  WriteFile(prog_ / "lib/b.txt", "old b");
  WriteFile(release_ / "pkg/a.txt", "new a");
  WriteFile(release_ / "pkg/lib/b.txt", "new b");
  WriteFile(release_ / "pkg/docs/c.txt", "new c");
  // need_restart_app is set, and three command kinds are given. The program names are quoted, and
  // "${INSTDIR}" is expanded by the engine. The recorder output checked at the end shows each
  // command's arguments joined by '|' and followed by its working folder.
  ReleasePackage(R"({"need_restart_app":true,"execute_befor_update":"\"recorder\" before",
      "execute_after_update":"\"recorder\" after one","execute_other_after_update":"\"${INSTDIR}recorder\" other"})",
                 "full.zip");
  // -1 is a sentinel, so the check fails if the query never writes the flag.
  int isInstaller = -1;
  ASSERT_EQ(QueryNew(&isInstaller), kResultSuccess);
  EXPECT_EQ(isInstaller, 0);

  updatetest::Event event;
  ASSERT_EQ(DownloadAndWait(event), kResultSuccess);
  const TaskState task = Task();
  EXPECT_EQ(task.state, kTaskReady);
  EXPECT_STREQ(task.name, "full.zip");
  // The downloaded package waits in the update folder inside the program directory until apply.
  EXPECT_EQ(std::string(task.localPath), prog_.Path() + "/update/full.zip");
  EXPECT_EQ(std::string(task.dir), prog_.Path());
  EXPECT_EQ(task.isDataTask, 0);
  EXPECT_EQ(task.received, task.total);
  // received equal to total, and total equal to the server file's size, shows that the whole
  // archive arrived.
  EXPECT_EQ(task.total, static_cast<int>(fs::file_size(ServerFile("full.zip"))));
  int quit = -1;
  EXPECT_EQ(TarnGetIsNeedTarnQuit(&quit), 0);
  // need_restart_app in the manifest shows up as the quit flag before apply and as restart == 1
  // after it.
  EXPECT_EQ(quit, 1);
  int reboot = -1;
  EXPECT_EQ(TarnGetIsNeedReboot(&reboot), 0);
  EXPECT_EQ(reboot, 0);
  EXPECT_EQ(ReadFile(prog_ / "a.txt"), "old a");  // nothing installed before apply

  int restart = -1;
  ASSERT_EQ(TarnApplyUpdate(&restart), kResultSuccess);
  EXPECT_EQ(restart, 1);
  EXPECT_EQ(ReadFile(prog_ / "a.txt"), "new a");
  EXPECT_EQ(ReadFile(prog_ / "lib/b.txt"), "new b");
  EXPECT_EQ(ReadFile(prog_ / "docs/c.txt"), "new c");
  // After a successful apply, no .tmp backup is left next to any replaced file, and the update
  // folder itself is removed.
  EXPECT_FALSE(Exists(prog_ / "a.txt.tmp"));
  EXPECT_FALSE(Exists(prog_ / "lib/b.txt.tmp"));
  EXPECT_FALSE(Exists(prog_ / "update"));
  EXPECT_EQ(ReadFile(prog_ / "recorded.txt"),
            "before @" + prog_.Path() + "\nafter|one @" + prog_.Path() + "\nother @" + prog_.Path() + "\n");
}

TEST_F(VersionPackageTest, CopyFailureOnTheThirdFileRestoresTheFirstTwo) {
  WriteFile(prog_ / "a.txt", "old a");
  WriteFile(prog_ / "b.txt", "old b");
  // A regular file named "blocker" makes it impossible to create blocker/c.txt. The third copy
  // therefore fails after a.txt and b.txt have already been replaced, and both must be restored.
  WriteFile(prog_ / "blocker", "a file where the package expects a folder");
  WriteFile(release_ / "pkg/a.txt", "new a");
  WriteFile(release_ / "pkg/b.txt", "new b");
  WriteFile(release_ / "pkg/blocker/c.txt", "new c");
  ReleasePackage(R"({"execute_befor_update":"\"recorder\" before","execute_after_update":"\"recorder\" after"})",
                 "rollback.zip");
  ASSERT_EQ(QueryNew(), kResultSuccess);
  updatetest::Event event;
  ASSERT_EQ(DownloadAndWait(event), kResultSuccess);
  ASSERT_EQ(Task().state, kTaskReady);

  int restart = -1;
  EXPECT_EQ(TarnApplyUpdate(&restart), kResultReplaceFailed);
  EXPECT_EQ(TarnGetErrorCode(), kResultReplaceFailed);
  EXPECT_EQ(ReadFile(prog_ / "a.txt"), "old a");
  EXPECT_EQ(ReadFile(prog_ / "b.txt"), "old b");
  EXPECT_EQ(ReadFile(prog_ / "blocker"), "a file where the package expects a folder");
  EXPECT_FALSE(Exists(prog_ / "a.txt.tmp"));
  EXPECT_FALSE(Exists(prog_ / "b.txt.tmp"));
  EXPECT_FALSE(Exists(prog_ / "update"));
  // The command before the update ran, but the command after it did not, because the apply stopped
  // at the failed copy.
  EXPECT_EQ(ReadFile(prog_ / "recorded.txt"), "before @" + prog_.Path() + "\n");  // no "after"
}

TEST_F(VersionPackageTest, PackageMd5MismatchGives17AndTouchesNothing) {
  WriteFile(prog_ / "a.txt", "old a");
  updatetest::MakeZip(ServerFile("bad.zip"), {{"updatejson.txt", R"({"data":{"separate":[
      {"name":"update/a.txt","files_to_replace":"a.txt"}]}})"},
                                              {"a.txt", "new a"}});
  // An all-zero MD5 never matches, so the download starts successfully and the failure appears
  // only as the task's check state and error code.
  ReleaseFile("bad.zip", R"(,"md5":"00000000000000000000000000000000")");
  ASSERT_EQ(QueryNew(), kResultSuccess);
  updatetest::Event event;
  EXPECT_EQ(DownloadAndWait(event), kResultSuccess);
  const TaskState task = Task();
  EXPECT_EQ(task.state, kTaskCheckFailed);
  EXPECT_EQ(TarnGetErrorCode(), kResultPackageMd5);
  // The archive is checked before unpacking, so none of its entries appear under update.
  EXPECT_FALSE(Exists(prog_ / "update/a.txt"));  // an unverified archive is not unpacked
  int restart = -1;
  EXPECT_EQ(TarnApplyUpdate(&restart), kResultWrongTaskState);
  EXPECT_EQ(ReadFile(prog_ / "a.txt"), "old a");
}

TEST_F(VersionPackageTest, UnpackedFileWithWrongManifestMd5Gives19) {
  WriteFile(prog_ / "a.txt", "old a");
  updatetest::MakeZip(ServerFile("md5.zip"), {{"updatejson.txt", R"({"data":{"separate":[
      {"name":"update/a.txt","files_to_replace":"a.txt","md5":"0123456789abcdef0123456789abcdef"}]}})"},
                                              {"a.txt", "new a"}});
  ReleaseFile("md5.zip", "");
  ASSERT_EQ(QueryNew(), kResultSuccess);
  updatetest::Event event;
  EXPECT_EQ(DownloadAndWait(event), kResultSuccess);
  EXPECT_EQ(Task().state, kTaskCheckFailed);
  EXPECT_EQ(TarnGetErrorCode(), kResultFileMd5);
  int restart = -1;
  EXPECT_EQ(TarnApplyUpdate(&restart), kResultWrongTaskState);
  EXPECT_EQ(ReadFile(prog_ / "a.txt"), "old a");
}

TEST_F(VersionPackageTest, ManifestListingAMissingFileGives19) {
  // A manifest entry whose source is absent from the archive is reported with the same
  // kResultFileMd5 code as a wrong file hash.
  updatetest::MakeZip(ServerFile("missing.zip"), {{"updatejson.txt", R"({"data":{"separate":[
      {"name":"update/not-there.txt","files_to_replace":"x.txt"}]}})"}});
  ReleaseFile("missing.zip", "");
  ASSERT_EQ(QueryNew(), kResultSuccess);
  updatetest::Event event;
  EXPECT_EQ(DownloadAndWait(event), kResultSuccess);
  EXPECT_EQ(Task().state, kTaskCheckFailed);
  EXPECT_EQ(TarnGetErrorCode(), kResultFileMd5);
}

TEST_F(VersionPackageTest, CorruptArchiveGives18) {
  std::string junk(4096, 'x');
  // The bytes start with the zip local-header signature but the rest is filler, so the archive is
  // recognised as a zip and fails during unpacking.
  junk.replace(0, 4, "PK\x03\x04");
  WriteFile(ServerFile("corrupt.zip"), junk);
  ReleaseFile("corrupt.zip", "");
  ASSERT_EQ(QueryNew(), kResultSuccess);
  updatetest::Event event;
  EXPECT_EQ(DownloadAndWait(event), kResultSuccess);
  EXPECT_EQ(Task().state, kTaskCheckFailed);
  EXPECT_EQ(TarnGetErrorCode(), kResultUnzipFailed);
}

TEST_F(VersionPackageTest, LocalPackageWithTheRightMd5IsNotDownloadedAgain) {
  WriteFile(prog_ / "a.txt", "old a");
  WriteFile(release_ / "pkg/a.txt", "new a");
  ReleasePackage("{}", "local.zip");
  ASSERT_EQ(QueryNew(), kResultSuccess);
  fs::create_directories(prog_ / "update");
  // The server-built archive is placed where the download would write it. Once the server is
  // stopped, a ready task can only come from this local copy.
  fs::copy_file(ServerFile("local.zip"), prog_ / "update/local.zip");
  ASSERT_EQ(server_->Stop(), 0);  // nothing can be fetched from here on

  updatetest::Event event;
  EXPECT_EQ(TarnDownloadUpdate(event.Handle()), kResultSuccess);
  // When the local copy already matches, the event is set before TarnDownloadUpdate returns, with
  // no wait.
  EXPECT_TRUE(event.IsSet());  // set before the call returned
  EXPECT_EQ(Task().state, kTaskReady);
  int restart = -1;
  EXPECT_EQ(TarnApplyUpdate(&restart), kResultSuccess);
  // The manifest is "{}" with no need_restart_app, so restart stays 0.
  EXPECT_EQ(restart, 0);
  EXPECT_EQ(ReadFile(prog_ / "a.txt"), "new a");
}

TEST_F(VersionPackageTest, InstallerIsStartedWithItsParameters) {
  fs::copy_file(updatetest::BinPath("update_arg_recorder"), ServerFile("setup.exe"),
                fs::copy_options::overwrite_existing);
  // pack_type "exe" makes the package an installer. The quoted "/opt/a b" must reach it as one
  // argument, which the expectation below checks as "--silent|/opt/a b".
  ReleaseFile("setup.exe", R"(,"pack_type":"exe","pack_param":"--silent \"/opt/a b\"")");
  int isInstaller = -1;
  ASSERT_EQ(QueryNew(&isInstaller), kResultSuccess);
  EXPECT_EQ(isInstaller, 1);
  updatetest::Event event;
  ASSERT_EQ(DownloadAndWait(event), kResultSuccess);
  EXPECT_EQ(Task().state, kTaskReady);
  int restart = -1;
  EXPECT_EQ(TarnApplyUpdate(&restart), kResultSuccess);
  EXPECT_EQ(restart, 0);
  EXPECT_EQ(ReadFile(prog_ / "recorded.txt"), "--silent|/opt/a b @" + prog_.Path() + "\n");
}

TEST_F(VersionPackageTest, TamperedInstallerIsNotStarted) {
  fs::copy_file(updatetest::BinPath("update_arg_recorder"), ServerFile("tampered.exe"),
                fs::copy_options::overwrite_existing);
  ReleaseFile("tampered.exe", R"(,"pack_type":"exe","pack_param":"x")");
  ASSERT_EQ(QueryNew(), kResultSuccess);
  updatetest::Event event;
  ASSERT_EQ(DownloadAndWait(event), kResultSuccess);
  // The downloaded installer is overwritten after the task became ready, so apply has to check it
  // again rather than trust the earlier check.
  WriteFile(prog_ / "update/tampered.exe", "#!/bin/sh\necho replaced\n");
  int restart = -1;
  EXPECT_EQ(TarnApplyUpdate(&restart), kResultPackageMd5);
  // The replaced installer failed that check and was never run, so the recorder never wrote its
  // file.
  EXPECT_FALSE(Exists(prog_ / "recorded.txt"));
}

TEST_F(VersionPackageTest, MissingPackageEndsInState3AndCancelInState4) {
  // The package URL names a file the server does not have, so the download ends in kTaskFailed
  // rather than a check failure.
  server_->SetRelease(R"({"channels":{"*":{"version":"2.0.0.1","package":{"url":"files/none.zip","md5":"AB"}}}})");
  ASSERT_EQ(QueryNew(), kResultSuccess);
  {
    updatetest::Event event;
    EXPECT_EQ(DownloadAndWait(event), kResultSuccess);
    EXPECT_EQ(Task().state, kTaskFailed);
    EXPECT_EQ(TarnGetErrorCode(), kResultDownloadFailed);
  }
  // A 1 MiB file, together with the delay below, keeps the second download running long enough to
  // be cancelled.
  WriteFile(release_ / "pkg/a.txt", std::string(1 << 20, 'a'));
  ReleasePackage("{}", "slow.zip");
  ASSERT_EQ(QueryNew(), kResultSuccess);
  server_->DelayNext("files/", -1, 5000);
  updatetest::Event event;
  EXPECT_EQ(TarnDownloadUpdate(event.Handle()), kResultSuccess);
  // The event is still clear after 300 ms, which shows the download is in progress when the cancel
  // is sent.
  EXPECT_FALSE(event.Wait(300));
  TarnUpdateCancel();
  EXPECT_TRUE(event.Wait(kWaitMs));
  EXPECT_EQ(Task().state, kTaskCancelled);
  EXPECT_EQ(TarnGetErrorCode(), kResultDownloadCancelled);
}

// The server announces a body and closes the connection half-way; the
// downloader retries after 10 s. Whatever arrives, a damaged package is never
// installed: either the retried package is whole and applies, or its check fails.
TEST_F(VersionPackageTest, ConnectionDroppedMidPackageNeverInstallsADamagedPackage) {
  WriteFile(prog_ / "a.txt", "old a");
  std::string big;
  // Numbered lines are appended until the file reaches at least 600 KiB (614400 bytes), so a
  // truncated transfer cuts into the package data. The unsigned product wraps, which only varies
  // the text.
  for (int i = 0; big.size() < (600u << 10); ++i) big += std::to_string(i * 2654435761u) + "\n";
  WriteFile(release_ / "pkg/a.txt", big);
  ReleasePackage("{}", "dropped.zip");
  ASSERT_EQ(QueryNew(), kResultSuccess);
  // Only the next response under files/ is cut short. The 10 s retry is served in full, so the
  // test waits for that retry too.
  server_->TruncateNext("files/", 1);
  updatetest::Event event;
  ASSERT_EQ(DownloadAndWait(event), kResultSuccess);
  const TaskState task = Task();
  int restart = -1;
  // Both outcomes are allowed, but in each one the installed a.txt is either the full new content
  // or the untouched old one.
  if (task.state == kTaskReady) {
    EXPECT_EQ(updatetest::Md5Hex(prog_ / "update/dropped.zip"), updatetest::Md5Hex(ServerFile("dropped.zip")));
    ASSERT_EQ(TarnApplyUpdate(&restart), kResultSuccess);
    EXPECT_EQ(ReadFile(prog_ / "a.txt"), big);
  } else {
    EXPECT_EQ(task.state, kTaskCheckFailed);
    EXPECT_EQ(TarnGetErrorCode(), kResultPackageMd5);
    EXPECT_EQ(TarnApplyUpdate(&restart), kResultWrongTaskState);
    EXPECT_EQ(ReadFile(prog_ / "a.txt"), "old a");
  }
}

// Programs keep their execute permission: from the archive entry when it
// stores a Unix mode, else from the installed file they replace; scripts
// shipped in the package run as the commands before and after the update.
TEST_F(VersionPackageTest, ProgramsKeepTheirExecutePermission) {
  // umask can only be read by setting it, so it is set to 0 and then restored at once. The
  // captured mask gives the expected mode for a new file with no stored mode: with mask 022, 0644
  // & ~022 is 0644.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  struct Case {
    std::string file;
    int entryMode;      // updatetest::kNoUnixMode: the archive stores none
    int installedMode;  // -1: not installed before
    int expectedMode;
  } cases[] = {
      {"bin/tool", 0755, 0755, 0755},
      {"bin/helper", updatetest::kNoUnixMode, 0755, 0755},
      {"bin/added", 0755, -1, 0755},
      {"conf.txt", 0600, 0644, 0600},
      {"doc.txt", updatetest::kNoUnixMode, -1, static_cast<int>(0644 & ~mask)},
  };
  std::string separate;
  std::vector<updatetest::ZipEntry> entries;
  for (const Case& c : cases) {
    if (c.installedMode >= 0) {
      WriteFile(prog_ / c.file, "#!/bin/sh\necho old\n");
      ::chmod((prog_ / c.file).c_str(), static_cast<mode_t>(c.installedMode));
    }
    // Manifest entries are joined with commas, with no comma before the first one.
    separate += std::string(separate.empty() ? "" : ",") + R"({"name":"update/)" + c.file +
                R"(","files_to_replace":")" + c.file + "\"}";
    entries.push_back({c.file, "#!/bin/sh\necho new " + c.file + "\n", false, c.entryMode});
  }
  entries.push_back({"setup.sh", "#!/bin/sh\necho \"ran $1\" > ran-setup.txt\n", false, 0755});
  // after.sh has no stored mode, yet it must still run as the command after the update, as
  // ran-after.txt shows.
  entries.push_back({"after.sh", "#!/bin/sh\necho \"ran $1\" > ran-after.txt\n", false, updatetest::kNoUnixMode});
  entries.push_back({"updatejson.txt", R"({"data":{"execute_befor_update":"\"update/setup.sh\" pre",
                                           "execute_after_update":"\"update/after.sh\" post","separate":[)" +
                                           separate + "]}}"});
  updatetest::MakeZip(ServerFile("modes.zip"), entries);
  ReleaseFile("modes.zip", "");
  ASSERT_EQ(QueryNew(), kResultSuccess);
  updatetest::Event event;
  ASSERT_EQ(DownloadAndWait(event), kResultSuccess);
  ASSERT_EQ(Task().state, kTaskReady);
  int restart = -1;
  ASSERT_EQ(TarnApplyUpdate(&restart), kResultSuccess);
  EXPECT_EQ(ReadFile(prog_ / "ran-setup.txt"), "ran pre\n");
  EXPECT_EQ(ReadFile(prog_ / "ran-after.txt"), "ran post\n");
  for (const Case& c : cases) {
    EXPECT_EQ(updatetest::FileMode(prog_ / c.file), c.expectedMode) << c.file;
    // Only files with the owner execute bit are run, and each must print the new content written
    // into its entry.
    if (c.expectedMode & 0100) {
      EXPECT_EQ(updatetest::RunAndRead(prog_ / c.file), "new " + c.file + "\n");
    }
  }
}

// A manifest that names a file outside the program directory, or one target
// twice (its backup would be lost), is refused when the package is checked:
// nothing runs and nothing installed changes.
TEST_F(VersionPackageTest, ManifestPathsOutsideTheProgramOrTargetsNamedTwiceAreRefused) {
  const std::string outsideName = "escaped-" + std::to_string(::getpid()) + ".txt";
  // The target sits beside the program directory rather than inside the scratch folder. The
  // process id in its name keeps parallel runs apart, and it is removed by hand at the end.
  const std::string outside = fs::path(prog_.Path()).parent_path().string() + "/" + outsideName;
  WriteFile(outside, "outside");
  WriteFile(prog_ / "a.txt", "old a");
  // This is a valid entry with a trailing comma. The duplicate-target cases put it first, so the
  // second entry naming the same target is the one refused.
  const std::string a = R"({"name":"update/a.txt","files_to_replace":"a.txt"},)";
  struct Case {
    const char* what;
    std::string separate;
  } cases[] = {
      {"target above", R"({"name":"update/a.txt","files_to_replace":"../)" + outsideName + "\"}"},
      {"target through a folder", R"({"name":"update/a.txt","files_to_replace":"lib/../../)" + outsideName + "\"}"},
      {"target with backslashes", R"({"name":"update/a.txt","files_to_replace":"..\\)" + outsideName + "\"}"},
      {"source above", R"({"name":"update/../../)" + outsideName + R"(","files_to_replace":"b.txt"})"},
      {"target twice", a + R"({"name":"update/b.txt","files_to_replace":"a.txt"})"},
      {"target twice, spelt otherwise", a + R"({"name":"update/b.txt","files_to_replace":"./a.txt"})"},
      {"target twice, leading slash", a + R"({"name":"update/b.txt","files_to_replace":"\\a.txt"})"},
  };
  int index = 0;
  for (const Case& c : cases) {
    // A distinct archive name per case keeps each package apart from the one published before it.
    const std::string zip = "refused" + std::to_string(index++) + ".zip";
    updatetest::MakeZip(ServerFile(zip),
                        {{"updatejson.txt",
                          R"({"data":{"execute_befor_update":"\"recorder\" before","separate":[)" + c.separate + "]}}"},
                         {"a.txt", "new a"},
                         {"b.txt", "new b"}});
    ReleaseFile(zip, "");
    // The query still succeeds. The refusal happens when the downloaded package is checked, which
    // is why the state becomes kTaskCheckFailed.
    ASSERT_EQ(QueryNew(), kResultSuccess) << c.what;
    updatetest::Event event;
    ASSERT_EQ(DownloadAndWait(event), kResultSuccess) << c.what;
    EXPECT_EQ(Task().state, kTaskCheckFailed) << c.what;
    EXPECT_EQ(TarnGetErrorCode(), kResultFileMd5) << c.what;
    int restart = -1;
    EXPECT_EQ(TarnApplyUpdate(&restart), kResultWrongTaskState) << c.what;
    EXPECT_EQ(ReadFile(prog_ / "a.txt"), "old a") << c.what;
    // b.txt never appears, which shows no entry of a refused package was installed, including
    // entries that were valid on their own.
    EXPECT_FALSE(Exists(prog_ / "b.txt")) << c.what;
    EXPECT_EQ(ReadFile(outside), "outside") << c.what;
    EXPECT_FALSE(Exists(prog_ / "recorded.txt")) << c.what;
  }
  fs::remove(outside);
}

// A new query and download while the previous package is still being checked
// (unpacked) waits for that check to end: the old download sets the old event,
// and the new event is set only when the new package is ready.
TEST_F(VersionPackageTest, NewDownloadDuringTheCheckOfTheLastOneGetsItsOwnEvent) {
  // 48 MiB of zeros makes the MD5 check and unpacking long enough to be caught in progress. The
  // hash comes from Md5Hex, in upper case.
  WriteFile(release_ / "big.bin", std::string(48u << 20, '\0'));
  const std::string bigMd5 = updatetest::Md5Hex(release_ / "big.bin");
  updatetest::MakeZip(ServerFile("big.zip"),
                      {{"updatejson.txt", R"({"data":{"separate":[{"name":"update/big.bin","files_to_replace":"big.bin",
                          "md5":")" + bigMd5 + "\"}]}}"},
                       {"big.bin", ReadFile(release_ / "big.bin")}});
  // The source copy is removed, so only the archive on the server holds big.bin.
  fs::remove(release_ / "big.bin");
  updatetest::MakeZip(ServerFile("next.zip"), {{"updatejson.txt", R"({"data":{"separate":[
      {"name":"update/a.txt","files_to_replace":"a.txt"}]}})"},
                                               {"a.txt", "next a"}});
  ReleaseFile("big.zip", "");
  ASSERT_EQ(QueryNew(), kResultSuccess);
  // The release is switched after the first query, so the second query is offered next.zip. The
  // delay keeps that package from arriving at once.
  ReleaseFile("next.zip", "");
  server_->DelayNext("files/next.zip", -1, 2000);

  updatetest::Event first;
  ASSERT_EQ(TarnDownloadUpdate(first.Handle()), kResultSuccess);
  // Wait until the whole package has arrived and its check (MD5, unpacking) runs.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
  // The loop polls until all bytes have arrived while the state is still kTaskDownloading, which
  // is the window in which the check runs. Seeing kTaskReady means the window was missed, and the
  // test stops rather than testing nothing.
  for (;;) {
    const TaskState t = Task();
    if (t.state == kTaskDownloading && t.total > 0 && t.received == t.total) break;
    ASSERT_NE(t.state, kTaskReady) << "the check ended before it was seen";
    ASSERT_LT(std::chrono::steady_clock::now(), deadline);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_FALSE(first.IsSet());

  ASSERT_EQ(QueryNew(), kResultSuccess);
  updatetest::Event second;
  // This call returns only after the first download has ended, which the following check of
  // first.IsSet() confirms.
  ASSERT_EQ(TarnDownloadUpdate(second.Handle()), kResultSuccess);
  EXPECT_TRUE(first.IsSet());    // the first download ended (and said so) before the second began
  EXPECT_FALSE(second.IsSet());  // the next package is still on its way
  ASSERT_TRUE(second.Wait(kWaitMs));
  const TaskState task = Task();
  EXPECT_EQ(task.state, kTaskReady);
  EXPECT_STREQ(task.name, "next.zip");
  int restart = -1;
  ASSERT_EQ(TarnApplyUpdate(&restart), kResultSuccess);
  EXPECT_EQ(ReadFile(prog_ / "a.txt"), "next a");
  // The big package was never applied, because only the last ready package is installed.
  EXPECT_FALSE(Exists(prog_ / "big.bin"));
}

// Cancel, then download again at once with the same event: the cancelled
// download is over before the new one starts, and the event then waits for
// the new one.
TEST_F(VersionPackageTest, CancelThenDownloadAgainWithTheSameEvent) {
  WriteFile(release_ / "pkg/a.txt", "new a");
  ReleasePackage("{}", "again.zip");
  ASSERT_EQ(QueryNew(), kResultSuccess);
  // The next responses for again.zip are slowed, so the 200 ms sleep lands the cancel while the
  // transfer is still running.
  server_->DelayNext("files/again.zip", 2, 1500);
  updatetest::Event event;
  ASSERT_EQ(TarnDownloadUpdate(event.Handle()), kResultSuccess);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  TarnUpdateCancel();
  ASSERT_EQ(TarnDownloadUpdate(event.Handle()), kResultSuccess);
  // Right after the new call the shared event is clear, so the Wait below can only be satisfied by
  // the new download ending.
  EXPECT_FALSE(event.IsSet());
  ASSERT_TRUE(event.Wait(kWaitMs));
  EXPECT_EQ(Task().state, kTaskReady);
  int restart = -1;
  EXPECT_EQ(TarnApplyUpdate(&restart), kResultSuccess);
  EXPECT_EQ(ReadFile(prog_ / "a.txt"), "new a");
}

TEST_F(VersionPackageTest, BadPackageAddresses) {
  // Each URL is refused by TarnDownloadUpdate itself. Archive types other than zip are refused, as
  // are URLs that end in a folder or a dot segment.
  const std::pair<const char*, int> cases[] = {
      {"http://127.0.0.1:1/pkg.tar.gz", kResultUnsupportedPackage},
      {"http://127.0.0.1:1/dir/", kResultInvalidUrl},
      {"http://127.0.0.1:1/dir/..", kResultInvalidUrl},
      {"http://127.0.0.1:1/.", kResultInvalidUrl},
  };
  for (const auto& [url, code] : cases) {
    // The next Update2 query gets this canned answer, so the query accepts a URL that the download
    // step then refuses.
    server_->AnswerNextWith("Update2", 1,
                            std::string(R"({"state":{"error_code":0},"data":{"pack_type":"zip","packet_md5":"A",
                                "target_ver":"2","patch_download":")") +
                                url + "\"}}");
    ASSERT_EQ(QueryNew(), kResultSuccess) << url;
    updatetest::Event event;
    EXPECT_EQ(TarnDownloadUpdate(event.Handle()), code) << url;
    // The event is set even when the download is refused at once, so a caller waiting on it is
    // released.
    EXPECT_TRUE(event.IsSet()) << url;
  }
}

// A package may only move the product forward: an answer offering the
// installed version or an older one is refused by the query and, if the
// caller downloads anyway, before anything is downloaded.
TEST_F(VersionPackageTest, PackagesNotAboveTheInstalledVersionAreRefused) {
  struct Case {
    const char* installed;
    const char* target;
    int code;
  } cases[] = {
      {"1.0.2", "0.0.1", kResultNotNewer},   {"1.0.2", "1.0.2", kResultNotNewer},
      {"1.0.2", "1.0.2.0", kResultNotNewer}, {"1.0.2.0", "1.0.2", kResultNotNewer},
      {"1.0.10", "1.0.9", kResultNotNewer},  {"1.0.2", "1.0.10", kResultSuccess},
      {"1.0.2", "1.0.2.1", kResultSuccess},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.target) + " over " + c.installed);
    server_->AnswerNextWith("Update2", 1,
                            std::string(R"({"state":{"error_code":0},"data":{"pack_type":"zip","packet_md5":"A",
                                "target_ver":")") +
                                c.target + R"(","patch_download":")" + server_->BaseUrl() + "files/old.zip\"}}");
    // The installed version is passed directly to the query to drive each comparison.
    EXPECT_EQ(TarnQueryUpdate(server_->BaseUrl().c_str(), c.installed, "default", nullptr), c.code);
    // Only refused cases also try the download, which must be refused before any file is fetched.
    if (c.code != kResultNotNewer) continue;
    updatetest::Event event;
    EXPECT_EQ(TarnDownloadUpdate(event.Handle()), kResultNotNewer);
    EXPECT_TRUE(event.IsSet());
    // Nothing was written under update, so the refusal came before any transfer.
    EXPECT_FALSE(Exists(prog_ / "update/old.zip"));
    EXPECT_EQ(TarnGetErrorCode(), kResultNotNewer);
  }
}

}  // namespace
