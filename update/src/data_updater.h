// Data files: downloads the tasks of a state-1 answer one after another, all
// on the one thread of a task-download unit, and installs them on apply.
#pragma once
#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "platform/wintypes.h"
#include "task_download.h"
#include "update_event.h"
#include "update_response.h"
#include "update_task.h"

namespace update {

class IDataUpdater {
 public:
  virtual ~IDataUpdater() = default;
  virtual bool Initialize(HANDLE event) = 0;
  virtual int CountTasks() = 0;
  // 0: the downloads run (or a run already under way now sets this event
  // too) and the event is set when the last one ends; 1: nothing to start.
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
  // Starts the first task after the current one that is not downloaded yet;
  // a task the downloader refuses fails and the next is tried. False when
  // none is left or the run is being stopped.
  bool StartNextTask();
  // A task's final state, on the download's thread: records it and starts
  // the next task, or ends the run.
  void OnFinalState(downloader::DownloadState state);
  // The last task is over: the event is set unless Cancel or Reset stops the run.
  void EndRun();
  // Marks the current and every later unfinished task cancelled.
  void MarkRestCancelled();
  // Ends a running run without setting its events: Cancel sets them itself;
  // after Reset or a new answer they wait for the next run's end or a cancel.
  void StopRun();
  int ApplyTask(const UpdateTask& task);

  std::string programDir_;
  std::string updateDir_;
  std::string downloadDir_;
  UpdateResponse response_;
  mutable std::mutex taskMutex_;
  std::vector<UpdateTask> tasks_;
  int current_ = -1;
  std::atomic<HANDLE> event_{nullptr};  // the run reads it when it ends
  std::mutex runMutex_;                 // a run's start and end, and the events waiting for it
  bool running_ = false;
  std::atomic<bool> stopping_{false};
  CDownloadEvent done_;
  bool initialized_ = false;
  std::atomic<int> resultCode_{0};
  CTaskDownload download_;  // last: its thread ends before the members it uses go
};

}  // namespace update
