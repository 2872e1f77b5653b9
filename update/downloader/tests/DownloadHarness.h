// Runs one download in this process and records what the callback saw.
#pragma once
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "downloader/ToolsDownload.h"

namespace downloadertest {

using namespace update::downloader;

struct StateLog {
  std::mutex mutex;
  std::vector<int> states;
  // Called for every state with the downloader; a false result answers 0.
  std::function<bool(DownloadState, CToolsDownload&)> onState;
  CToolsDownload* download = nullptr;

  std::vector<int> Snapshot() {
    std::lock_guard<std::mutex> lock(mutex);
    return states;
  }
  static int Callback(DownloadState state, void* userData) {
    auto* log = static_cast<StateLog*>(userData);
    {
      std::lock_guard<std::mutex> lock(log->mutex);
      log->states.push_back(static_cast<int>(state));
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
inline bool StatesInOrder(const std::vector<int>& states) {
  int finals = 0;
  for (std::size_t i = 0; i < states.size(); ++i) {
    if (i > 0 && (states[i] < states[i - 1] || (states[i] == states[i - 1] && states[i] != 6))) return false;
    if (states[i] >= 7) ++finals;
  }
  return finals == 1 && !states.empty() && states.back() >= 7;
}

}  // namespace downloadertest
