// What the caller's side of CToolsDownload and its download thread share:
// the inputs of one run, the callback, the stop request and the figures.
#pragma once
#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

#include "downloader/ToolsDownload.h"

namespace update::downloader {

struct DownloadInputs {
  std::string url;
  std::string localPath;
  int connectionCount = CToolsDownload::kDefaultConnections;
  int retryDelayMs = CToolsDownload::kDefaultRetryDelayMs;
  int maxRetries = CToolsDownload::kUnlimitedRetries;
};

class DownloadShared {
 public:
  DownloadInputs inputs;     // what the caller set for the next run
  DownloadInputs runInputs;  // copied by Start for the running download; read-only while it runs

  // --- callback ---
  void SetCallback(CToolsDownload::Callback callback, void* userData);
  // Delivers `state` when the order allows it (non-decreasing, each once,
  // Receiving repeating). False when the callback answered 0: the download
  // must stop and nothing more is delivered.
  bool Deliver(DownloadState state);
  DownloadState LastDelivered() const { return static_cast<DownloadState>(lastDelivered_.load()); }

  // --- stop request; the download thread registers a waker ---
  void RequestStop();
  bool StopRequested() const { return stop_.load(); }
  void SetWaker(void (*wake)(void*), void* context);

  // --- figures ---
  std::atomic<int> finalState{static_cast<int>(DownloadState::Error)};
  std::atomic<std::int64_t> contentLength{-1};
  std::atomic<std::int64_t> received{0};
  std::atomic<std::int64_t> speed{0};
  std::atomic<std::int64_t> elapsedSeconds{0};
  std::atomic<std::int64_t> remainingSeconds{0};
  std::atomic<int> httpStatus{0};
  std::atomic<int> errorReason{0};
  std::atomic<int> lastError{0};
  std::atomic<std::int64_t> lastModified{-1};
  std::atomic<bool> rangeSupported{false};
  std::atomic<int> rangeCount{0};
  void SetDispositionName(const std::string& name);
  std::string DispositionName() const;
  void AddServerBytes(const std::string& address, std::int64_t bytes);
  std::map<std::string, std::int64_t> ServerBytes() const;

  // Back to the state after construction, keeping the callback (run start)
  // or clearing it too (Reset).
  void ResetRun();
  void ResetAll();

 private:
  mutable std::mutex callbackMutex_;
  CToolsDownload::Callback callback_ = nullptr;
  void* userData_ = nullptr;
  bool notificationsEnabled_ = true;
  std::atomic<int> lastDelivered_{0};

  std::atomic<bool> stop_{false};
  std::mutex wakerMutex_;
  void (*wake_)(void*) = nullptr;
  void* wakeContext_ = nullptr;

  mutable std::mutex textMutex_;
  std::string dispositionName_;
  std::map<std::string, std::int64_t> serverBytes_;
};

}  // namespace update::downloader
