// Data files: downloads the tasks of a state-1 answer one after another on a
// worker thread with its own message loop, and installs them on apply.
#pragma once
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "downloader/ToolsDownload.h"
#include "platform/thread_queue.h"
#include "platform/wintypes.h"
#include "update_response.h"
#include "update_task.h"

namespace update {

// Posted by the downloader callback to the worker thread; wParam = state.
constexpr UINT kMsgDownloadState = 2851;

class IDataUpdater {
 public:
  virtual ~IDataUpdater() = default;
  virtual bool Initialize(HANDLE event) = 0;
  virtual int CountTasks() = 0;
  virtual int Start() = 0;
  virtual int Apply(int* out) = 0;
  virtual void Cancel() = 0;
  virtual int GetResultCode() const = 0;
  virtual std::vector<UpdateTask> GetTasks() const = 0;
  virtual void Reset() = 0;
  // The items of a later answer replace those of the first one.
  virtual void SetResponse(const UpdateResponse& response) = 0;
};

class CDataUpdater : public IDataUpdater {
 public:
  explicit CDataUpdater(const UpdateResponse& response);
  ~CDataUpdater() override;

  bool Initialize(HANDLE event) override;
  int CountTasks() override;
  int Start() override;
  int Apply(int* out) override;
  void Cancel() override;
  int GetResultCode() const override { return resultCode_; }
  std::vector<UpdateTask> GetTasks() const override;
  void Reset() override;
  void SetResponse(const UpdateResponse& response) override;

 private:
  static int DownloadCallback(downloader::DownloadState state, void* self);
  void WorkerMain();
  bool StartNextTask();
  void OnDownloadState(downloader::DownloadState state);
  void StopDownload();
  // Marks the current and every later unfinished task cancelled.
  void MarkRestCancelled();
  // Stops the worker; `signal` sets the caller's event when it was running.
  void StopWorker();
  int ApplyTask(const UpdateTask& task);

  std::string programDir_;
  std::string updateDir_;
  std::string downloadDir_;
  UpdateResponse response_;
  mutable std::mutex taskMutex_;
  std::vector<UpdateTask> tasks_;
  int current_ = -1;
  std::mutex downloaderMutex_;
  downloader::CToolsDownload downloader_;
  std::thread worker_;
  std::atomic<platform::ThreadId> workerId_{0};
  std::atomic<bool> workerReady_{false};
  std::atomic<HANDLE> event_{nullptr};  // a running worker reads it when it ends
  std::atomic<bool> running_{false};
  std::atomic<bool> cancelled_{false};
  std::atomic<bool> signalOnExit_{true};
  bool initialized_ = false;
  std::atomic<int> resultCode_{0};
};

}  // namespace update
