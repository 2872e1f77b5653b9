/*
 * Holds what the caller's thread and the download thread share, with each part behind its own
 * lock. The callback and its delivery order sit under callbackMutex_, the stop flag sits beside a
 * waker that can interrupt a waiting download thread, and the text figures sit under textMutex_,
 * while the numeric figures are plain atomics. Deliver filters states so the callback sees them in
 * non-decreasing order, logs each one, and after a 0 answer stays silent until ResetRun. Start
 * calls ResetRun before each run, and Reset calls ResetAll.
 */
#include "DownloadShared.h"

#include "DownloadLog.h"
#include "UrlTools.h"

namespace update::downloader {
namespace {
constexpr const char* kLogUnit = "DownloadShared.cpp";
}

// Both values change under the lock Deliver copies them under, so a delivery never pairs one
// callback with another's userData.
void DownloadShared::SetCallback(CToolsDownload::Callback callback, void* userData) {
  std::lock_guard<std::mutex> lock(callbackMutex_);
  callback_ = callback;
  userData_ = userData;
}

bool DownloadShared::Deliver(DownloadState state) {
  const int value = static_cast<int>(state);
  CToolsDownload::Callback callback;
  void* userData;
  {
    std::lock_guard<std::mutex> lock(callbackMutex_);
    // Once a callback has answered 0, every later caller gets false, so every connection learns to
    // stop.
    if (!notificationsEnabled_) return false;
    const int last = lastDelivered_.load();
    // Example: after ConnectedToServer, a late ConnectingToServer is dropped but still returns
    // true, so the run goes on; a repeated Receiving is delivered again; any other repeat is
    // dropped.
    if (value < last || (value == last && state != DownloadState::Receiving)) return true;
    lastDelivered_.store(value);
    callback = callback_;
    userData = userData_;
  }
  // The lock is released before logging and calling back, so the callback may call Cancel,
  // SetCallback or the getters without deadlocking on callbackMutex_.
  switch (state) {
    case DownloadState::ConnectingToServer:
      DL_INFO("ConnectingToServer, Url:%s\n", UrlForLog(runInputs.url).c_str());
      break;
    case DownloadState::ConnectedToServer:
      DL_INFO("ConnectedToServer, Size:%lld", static_cast<long long>(contentLength.load()));
      DL_INFO(", RandomAccess:%d\n", rangeSupported.load() ? 1 : 0);
      break;
    case DownloadState::FileCreated: DL_INFO("FileCreated, Path:%s\n", runInputs.localPath.c_str()); break;
    case DownloadState::Complete: DL_INFO("Complete.\n"); break;
    case DownloadState::Error: DL_ERROR("Error.ReceivedSize:%lld\n", static_cast<long long>(received.load())); break;
    case DownloadState::UserCancel:
      DL_INFO("UserCancel.ReceivedSize:%lld\n", static_cast<long long>(received.load()));
      break;
    default: break;
  }
  // A null callback counts as "go on"; only a 0 answer disables delivery for the rest of the run.
  if (callback == nullptr || callback(state, userData) != 0) return true;
  std::lock_guard<std::mutex> lock(callbackMutex_);
  notificationsEnabled_ = false;
  return false;
}

void DownloadShared::RequestStop() {
  // The flag is set before the wake so the woken thread already sees it; wakerMutex_ keeps
  // SetWaker from swapping the function mid-call.
  stop_.store(true);
  std::lock_guard<std::mutex> lock(wakerMutex_);
  if (wake_ != nullptr) wake_(wakeContext_);
}

void DownloadShared::SetWaker(void (*wake)(void*), void* context) {
  std::lock_guard<std::mutex> lock(wakerMutex_);
  wake_ = wake;
  wakeContext_ = context;
}

void DownloadShared::SetDispositionName(const std::string& name) {
  std::lock_guard<std::mutex> lock(textMutex_);
  dispositionName_ = name;
}

std::string DownloadShared::DispositionName() const {
  std::lock_guard<std::mutex> lock(textMutex_);
  return dispositionName_;
}

void DownloadShared::AddServerBytes(const std::string& address, std::int64_t bytes) {
  std::lock_guard<std::mutex> lock(textMutex_);
  // A new address starts from 0 in the map, so the first call just stores `bytes`.
  serverBytes_[address] += bytes;
}

std::map<std::string, std::int64_t> DownloadShared::ServerBytes() const {
  std::lock_guard<std::mutex> lock(textMutex_);
  return serverBytes_;
}

void DownloadShared::ResetRun() {
  {
    std::lock_guard<std::mutex> lock(callbackMutex_);
    notificationsEnabled_ = true;
    // NotRunning as the last state lets the new run's first state pass the order check in Deliver.
    lastDelivered_.store(static_cast<int>(DownloadState::NotRunning));
  }
  stop_.store(false);
  // Error stays the final state unless the run stores another; contentLength and lastModified go
  // back to -1 like at construction.
  finalState.store(static_cast<int>(DownloadState::Error));
  contentLength.store(-1);
  received.store(0);
  speed.store(0);
  elapsedSeconds.store(0);
  remainingSeconds.store(0);
  httpStatus.store(0);
  errorReason.store(0);
  lastError.store(0);
  lastModified.store(-1);
  rangeSupported.store(false);
  rangeCount.store(0);
  std::lock_guard<std::mutex> lock(textMutex_);
  dispositionName_.clear();
  serverBytes_.clear();
}

void DownloadShared::ResetAll() {
  // runInputs is left as the last run had it; only the next run's inputs return to their defaults.
  ResetRun();
  SetCallback(nullptr, nullptr);
  inputs = DownloadInputs();
}

}  // namespace update::downloader
