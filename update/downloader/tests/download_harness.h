// Runs one download in this process and records what the callback saw.
#pragma once
#include <functional>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include "downloader/ToolsDownload.h"

namespace update::downloader {
// Failures print states by name.
inline void PrintTo(DownloadState state, std::ostream* out) { *out << DownloadStateName(state); }
}  // namespace update::downloader

namespace downloadertest {

using namespace update::downloader;
using States = std::vector<DownloadState>;

struct StateLog {
  std::mutex mutex;
  std::vector<DownloadState> states;
  // Called for every state with the downloader; a false result answers 0.
  std::function<bool(DownloadState, CToolsDownload&)> onState;
  CToolsDownload* download = nullptr;

  std::vector<DownloadState> Snapshot() {
    std::lock_guard<std::mutex> lock(mutex);
    return states;
  }
  static int Callback(DownloadState state, void* userData) {
    auto* log = static_cast<StateLog*>(userData);
    {
      std::lock_guard<std::mutex> lock(log->mutex);
      log->states.push_back(state);
    }
    if (log->onState && !log->onState(state, *log->download)) return 0;
    return 1;
  }
};

struct DownloadOptions {
  DownloadOptions(int connectionCount = 1) : connections(connectionCount) {}
  int connections = 1;
  int retryDelayMs = 100;
  int maxRetries = CToolsDownload::kUnlimitedRetries;
  std::function<bool(DownloadState, CToolsDownload&)> onState;
};

// Fills `download` and `log`, starts and waits. False when Start refused.
inline bool RunDownload(CToolsDownload& download, StateLog& log, const std::string& url, const std::string& path,
                        const DownloadOptions& options) {
  download.Reset();
  download.SetUrl(url);
  download.SetLocalPath(path);
  download.SetConnectionCount(options.connections);
  download.SetRetryDelay(options.retryDelayMs);
  download.SetMaxRetries(options.maxRetries);
  log.download = &download;
  log.onState = options.onState;
  download.SetCallback(&StateLog::Callback, &log);
  if (!download.Start()) return false;
  download.WaitAndClose();
  return true;
}

// States delivered in non-decreasing order, each once except Receiving, and
// exactly one final state, delivered last.
inline bool StatesInOrder(const std::vector<DownloadState>& states) {
  int finals = 0;
  for (std::size_t i = 0; i < states.size(); ++i) {
    if (i > 0 && (states[i] < states[i - 1] || (states[i] == states[i - 1] && states[i] != DownloadState::Receiving)))
      return false;
    if (IsFinalDownloadState(states[i])) ++finals;
  }
  return finals == 1 && !states.empty() && IsFinalDownloadState(states.back());
}

}  // namespace downloadertest
