// The report sender thread: synchronises with the server once DllInit has
// run, then posts queued records in batches of at most five to
// "api/operation" and keeps batches the server did not take in the offline queue.
#pragma once
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "sync_retry.h"

namespace operation {

class CDataBaseManage;
class CHttpComm;
class CSubmitData;
class OperationLog;
class RecordQueue;

// How often the sender wakes, and how it retries the server information.
struct SenderTiming {
  int turnMs = 100;                  // one turn of the sender loop
  int idlePassMs = 300000;           // a sending pass at least this often
  int fastRetries = 10;              // failed requests retried at the next turn
  int maxRetryDelayMs = 60000;       // later ones wait twice as long each time, up to this
  int failureLogIntervalMs = 60000;  // a repeated failure is logged at most this often
};

class ReportSender {
 public:
  struct Parts {
    RecordQueue& queue;
    const CHttpComm& http;
    CSubmitData& submit;
    CDataBaseManage& database;
    OperationLog& log;
    std::function<std::string()> softwareVersion;
    std::function<std::string()> signingKey;
  };

  static constexpr int kBatchSize = 5;

  explicit ReportSender(Parts parts, SenderTiming timing = {});
  ~ReportSender();

  void Start();
  void RequestStop();
  void Join();
  // After Join: records still queued go to the offline queue in the batches a
  // pass would post, to be sent after the next synchronisation. Only once
  // DllInit has named a server.
  void KeepUnsent();

  // DllInit ran (again): the server is asked at once, with quick retries.
  void SetInitialized() {
    restartRetries_ = true;
    initialized_ = true;
  }
  void RequestSendNow() { sendNow_ = true; }
  // Paused: no request of any kind leaves (the user said no to reports).
  void SetPaused(bool paused) { paused_ = paused; }
  bool Synchronized() const { return synchronized_; }
  bool Stopping() const { return stop_; }
  // Posts counted since start (for tests and benchmarks).
  int PostsMade() const { return posts_; }
  // Requests for the server information made since start.
  int SyncAttempts() const { return syncAttempts_; }

 private:
  void Run();
  // Asks for the server information when a request is due; on success opens
  // the offline queue, which re-sends what it holds.
  void Synchronize();
  void Pass();
  // Hands the queued records to `handle` as report bodies of at most five
  // records and removes them from the queue; with `stopBetweenBatches` a stop
  // request ends the walk before the next batch.
  void InBatches(const std::function<void(const std::string&)>& handle, bool stopBetweenBatches);
  void SendBatch(const std::string& body);

  Parts parts_;
  SenderTiming timing_;
  SyncRetry retry_;  // used by the sender thread only
  std::atomic<bool> stop_{false};
  std::atomic<bool> sendNow_{false};
  std::atomic<bool> initialized_{false};
  std::atomic<bool> paused_{false};
  std::atomic<bool> synchronized_{false};
  std::atomic<bool> restartRetries_{false};
  std::atomic<int> posts_{0};
  std::atomic<int> syncAttempts_{0};
  int accumulatedMs_ = 0;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::thread thread_;
};

}  // namespace operation
