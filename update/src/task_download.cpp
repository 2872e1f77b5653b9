/*
 * Start arms the downloader and, when called from outside, starts the unit thread. The
 * downloader's callback records progress and posts the final state. ThreadMain waits for that
 * state, closes the downloader and runs the handler, and loops again when the handler has started
 * another task.
 */
#include "task_download.h"

#include <utility>

namespace update {

using downloader::DownloadState;

CTaskDownload::~CTaskDownload() { Stop(); }

bool CTaskDownload::Start(UpdateTask* task, std::mutex* taskMutex, FinalHandler onFinal, StateLog logState) {
  const bool fromHandler = OnUnitThread();
  // From outside, a download still running is cancelled and its thread joined before the fields
  // are reused.
  if (!fromHandler) Stop();
  std::lock_guard<std::mutex> lock(mutex_);
  // Only an outside start clears the cancel flag, so a cancel holds for every task the handler
  // starts in that run.
  if (!fromHandler) cancelled_ = false;
  task_ = task;
  taskMutex_ = taskMutex;
  onFinal_ = std::move(onFinal);
  logState_ = logState;
  hasFinal_ = false;
  downloader_.Reset();
  downloader_.SetConnectionCount(1);
  downloader_.SetUrl(task->url);
  downloader_.SetLocalPath(task->localPath);
  downloader_.SetCallback(&CTaskDownload::Callback, this);
  if (!downloader_.Start()) {
    downloader_.SetCallback(nullptr, nullptr);
    // On refusal no thread picks the task up; from the handler, restarted_ stays false, so the
    // thread ends once the handler returns.
    onFinal_ = nullptr;
    return false;
  }
  // A cancel that came between two tasks of a run stops the next one too.
  if (cancelled_) downloader_.Cancel();
  if (fromHandler) {
    restarted_ = true;
  } else {
    thread_ = std::thread(&CTaskDownload::ThreadMain, this);
  }
  return true;
}

void CTaskDownload::Cancel() {
  std::lock_guard<std::mutex> lock(mutex_);
  cancelled_ = true;
  downloader_.Cancel();
}

void CTaskDownload::Stop() {
  Cancel();
  // On the unit thread a join would wait for itself, so only the cancel happens.
  if (OnUnitThread()) return;
  if (thread_.joinable()) thread_.join();
}

int CTaskDownload::Callback(DownloadState state, void* self) {
  static_cast<CTaskDownload*>(self)->OnState(state);
  return 1;
}

void CTaskDownload::RecordFigures(bool downloading) {
  std::mutex* guard;
  UpdateTask* task;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The pointers are copied under mutex_, and the task mutex is then taken on its own, so the
    // two locks are never held together here.
    guard = taskMutex_;
    task = task_;
  }
  std::lock_guard<std::mutex> lock(*guard);
  if (downloading) task->state = kTaskDownloading;
  task->received = static_cast<std::int32_t>(downloader_.GetReceivedSize());
  task->total = static_cast<std::int32_t>(downloader_.GetContentLength());
}

void CTaskDownload::OnState(DownloadState state) {
  if (state == DownloadState::Receiving) {
    RecordFigures(true);
    return;
  }
  if (!downloader::IsFinalDownloadState(state)) {
    if (logState_) logState_(state);
    return;
  }
  if (state == DownloadState::Complete) RecordFigures(false);
  std::lock_guard<std::mutex> lock(mutex_);
  hasFinal_ = true;
  final_ = state;
  finalArrived_.notify_all();
}

void CTaskDownload::ThreadMain() {
  threadId_ = std::this_thread::get_id();
  for (;;) {
    DownloadState state;
    FinalHandler handler;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      finalArrived_.wait(lock, [this] { return hasFinal_; });
      hasFinal_ = false;
      state = final_;
    }
    // The final state is the downloader's last word: its thread ends now.
    downloader_.WaitAndClose();
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // Moved out so each final state reaches the handler only once; restarted_ is cleared so that
      // only a Start inside the handler keeps the loop going.
      handler = std::move(onFinal_);
      onFinal_ = nullptr;
      restarted_ = false;
    }
    // Runs without mutex_ held, since the handler may call Start or Cancel, which both take it.
    if (handler) handler(state);
    std::lock_guard<std::mutex> lock(mutex_);
    if (!restarted_) break;
  }
  threadId_ = std::thread::id();
}

}  // namespace update
