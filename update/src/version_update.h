// Version packages: download the package of a state-0/3 answer, have it
// checked (version_check.h) and installed (version_install.h): a zip with
// "updatejson.txt", or an installer program.
#pragma once
#include <atomic>
#include <mutex>

#include "platform/wintypes.h"
#include "task_download.h"
#include "update_event.h"
#include "update_response.h"
#include "update_task.h"
#include "version_check.h"

namespace update {

class IVersionUpdate {
 public:
  virtual ~IVersionUpdate() = default;
  // Starts downloading the package of `response`. 0: the download runs and
  // sets `event` when it ends. Any other result code: nothing runs and the
  // event is already set. A download still running ends first, with its own
  // event.
  virtual int StartDownload(const UpdateResponse& response, HANDLE event) = 0;
  // The result of the last download, check or apply.
  virtual int GetResultCode() const = 0;
  virtual int Apply(int* needRestartApp) = 0;
  virtual void Cancel() = 0;
  virtual UpdateTask GetTask() const = 0;
  virtual bool NeedRestartApp() const = 0;
  virtual bool NeedRestartComputer() const = 0;
};

class CVersionUpdate : public IVersionUpdate {
 public:
  CVersionUpdate();
  ~CVersionUpdate() override;

  int StartDownload(const UpdateResponse& response, HANDLE event) override;
  int GetResultCode() const override { return resultCode_; }
  int Apply(int* needRestartApp) override;
  void Cancel() override;
  UpdateTask GetTask() const override;
  bool NeedRestartApp() const override { return check_.Manifest().needRestartApp; }
  bool NeedRestartComputer() const override { return check_.Manifest().needRestartComputer; }

 private:
  // Fills the task and starts the download, or checks a package already on
  // disk; false in *running when the download is over on return.
  int BeginDownload(bool* running);
  // The downloader's final state, on the download's thread.
  void OnFinalState(downloader::DownloadState state);
  void SetTaskState(std::int32_t state, std::int32_t error);
  int Fail(int code, std::int32_t taskState);
  // Checks the package at the local path; sets the task to 2 or 7.
  bool CheckPackage(bool fromDownloader);

  VersionPackage package_;  // the answer, the local path and the update folder
  CDownloadEvent done_;
  CVersionCheck check_;  // the last check and the file list it read
  mutable std::mutex taskMutex_;
  UpdateTask task_;
  std::atomic<int> resultCode_{0};
  CTaskDownload download_;  // last: its thread ends before the members it uses go
};

}  // namespace update
