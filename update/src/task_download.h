// One task's download from start to final state. CTaskDownload starts the
// downloader on a task's URL and local path (one connection), writes the
// progress into the task, and hands the final state (Complete, Error or
// UserCancel) once to its owner's handler. The handler runs on the unit's own
// thread after the downloader's thread has ended, so checking and unpacking
// never run inside the downloader's callback. The handler may start the next
// task, which keeps one thread for a whole list of tasks.
#pragma once
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "downloader/ToolsDownload.h"
#include "update_task.h"

namespace update {

class CTaskDownload {
 public:
  // The owner's part of a final state; runs on the unit's thread.
  using FinalHandler = std::function<void(downloader::DownloadState)>;
  // Logs the states before data arrives (called on the downloader's thread).
  using StateLog = void (*)(downloader::DownloadState);

  CTaskDownload() = default;
  ~CTaskDownload();  // Stop()
  CTaskDownload(const CTaskDownload&) = delete;
  CTaskDownload& operator=(const CTaskDownload&) = delete;

  // Downloads task->url into task->localPath. While data arrives the task is
  // in state 1 with the bytes received and the total (-1 while unknown),
  // written under `taskMutex`; at Complete the last figures are written too.
  // Called from another thread, a download of this unit still running is
  // stopped first; called from the handler, it is the next task of the same
  // run. False when the downloader refuses (the URL is not http, https or
  // ftp): then nothing runs and the handler is not called for this task.
  bool Start(UpdateTask* task, std::mutex* taskMutex, FinalHandler onFinal, StateLog logState = nullptr);
  // Any thread: the running download, and any the handler starts after it,
  // end with UserCancel.
  void Cancel();
  // Cancels and waits until the handler has run and the thread has ended.
  // From the handler itself it only cancels.
  void Stop();

  // Why the last download failed, for the log.
  downloader::DownloadErrorReason GetErrorReason() const { return downloader_.GetErrorReason(); }
  int GetLastError() const { return downloader_.GetLastError(); }

 private:
  static int Callback(downloader::DownloadState state, void* self);
  void OnState(downloader::DownloadState state);
  void RecordFigures(bool downloading);
  void ThreadMain();
  bool OnUnitThread() const { return std::this_thread::get_id() == threadId_.load(); }

  downloader::CToolsDownload downloader_;
  std::mutex mutex_;  // guards the fields below and every Start and Cancel of the downloader
  std::condition_variable finalArrived_;
  UpdateTask* task_ = nullptr;
  std::mutex* taskMutex_ = nullptr;
  FinalHandler onFinal_;
  StateLog logState_ = nullptr;
  bool hasFinal_ = false;
  downloader::DownloadState final_ = downloader::DownloadState::NotRunning;
  bool cancelled_ = false;
  bool restarted_ = false;  // the handler started the next task
  std::thread thread_;
  std::atomic<std::thread::id> threadId_{};
};

}  // namespace update
