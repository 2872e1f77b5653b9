/*
 * Runs a sender thread that keeps asking for the server information each turn until one request
 * succeeds. It then waits turnMs and decides whether to run a pass. A pass snapshots the record
 * queue, turns it into bodies of up to five records and posts each one; bodies the server did not
 * accept go to the database queue. Flags set from other threads are atomics, while retry_ and
 * accumulatedMs_ are used by the thread alone. After Join, KeepUnsent stores whatever remains
 * queued.
 */
#include "report_sender.h"

#include <unistd.h>

#include <chrono>

#include "data_base_manage.h"
#include "http_comm.h"
#include "operation_log.h"
#include "record_queue.h"
#include "submit_data.h"

namespace operation {

ReportSender::ReportSender(Parts parts, SenderTiming timing)
    : parts_(std::move(parts)),
      timing_(timing),
      retry_(
          SyncRetry::Timing{timing.fastRetries, 2 * timing.turnMs, timing.maxRetryDelayMs, timing.failureLogIntervalMs},
          static_cast<unsigned>(TickCount()) ^ (static_cast<unsigned>(getpid()) * 2654435761u)) {}

ReportSender::~ReportSender() {
  RequestStop();
  Join();
}

void ReportSender::Start() {
  // Setting sendNow_ at start makes the first turn run a pass without waiting for idlePassMs or a
  // full batch.
  sendNow_ = true;
  thread_ = std::thread(&ReportSender::Run, this);
}

void ReportSender::RequestStop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
}

void ReportSender::Join() {
  if (thread_.joinable()) thread_.join();
}

void ReportSender::Run() {
  while (!stop_) {
    // Synchronisation is tried before the wait on every turn until it succeeds, and SyncRetry
    // decides whether a request actually leaves.
    if (!synchronized_ && initialized_ && !paused_) Synchronize();
    {
      std::unique_lock<std::mutex> lock(mutex_);
      // Only a stop ends the wait early. Queued records and RequestSendNow do not wake the thread;
      // they are seen after the turn's wait.
      wake_.wait_for(lock, std::chrono::milliseconds(timing_.turnMs), [&] { return stop_.load(); });
    }
    if (stop_) break;
    accumulatedMs_ += timing_.turnMs;
    if (paused_) continue;
    // A pass runs when idlePassMs has accumulated, when a send was requested, or when at least a
    // full batch is queued. With the defaults, 3000 turns of 100 ms make up the 300000 ms idle
    // interval.
    if (accumulatedMs_ < timing_.idlePassMs && !sendNow_ && parts_.queue.Count() < static_cast<size_t>(kBatchSize))
      continue;
    Pass();
    // sendNow_ stays set until a pass leaves the queue empty.
    if (parts_.queue.Count() == 0) sendNow_ = false;
  }
}

void ReportSender::Synchronize() {
  if (restartRetries_.exchange(false)) retry_.Reset();
  // TickCount is read again after the request, so the log decision and the failure time use the
  // time at which the request ended.
  if (!retry_.Due(TickCount())) return;
  bool logFailure = retry_.LogFailure(TickCount());
  ++syncAttempts_;
  if (parts_.submit.GetServiceInfo(parts_.softwareVersion(), logFailure) != 0) {
    retry_.Failed(TickCount(), logFailure);
    return;
  }
  retry_.Reset();
  synchronized_ = true;
  // Init receives a post function and a stop test; opening the offline queue re-sends what it
  // holds.
  parts_.database.Init(
      [this](const std::string& body, const std::string& dataTime) {
        return parts_.http.PostWebServerData("api/operation", body, dataTime);
      },
      [this] { return stop_.load(); });
}

void ReportSender::Pass() {
  // The interval restarts even when unsynchronised, so records are held until the next trigger.
  accumulatedMs_ = 0;
  if (!synchronized_) return;  // records wait in memory until the server answered once
  InBatches([this](const std::string& body) { SendBatch(body); }, true);
}

void ReportSender::KeepUnsent() {
  if (!initialized_ || paused_ || parts_.queue.Count() == 0) return;
  if (!parts_.database.OpenOnce()) return;
  InBatches([this](const std::string& body) { parts_.database.Store(body); }, false);
}

void ReportSender::InBatches(const std::function<void(const std::string&)>& handle, bool stopBetweenBatches) {
  // The walk works on the records present now; records queued meanwhile wait
  // for the next one, so none is skipped or handled twice.
  std::vector<RecordQueue::Entry> records = parts_.queue.Snapshot();
  std::string key = parts_.signingKey();
  Poco::JSON::Array::Ptr batch = new Poco::JSON::Array;
  std::vector<RecordQueue::Sequence> taken;
  for (size_t i = 0; i < records.size(); ++i) {
    // A stop ends the walk only at a batch boundary, where taken is empty, so a batch that has
    // started is always finished and removed.
    if (stopBetweenBatches && stop_ && taken.empty()) break;
    const auto& [sequence, nodes] = records[i];
    // An empty node list is counted as taken and removed but adds nothing; a batch of only empty
    // records sends no body.
    if (!nodes->empty()) batch->add(RecordToJson(*nodes, key));
    taken.push_back(sequence);
    // Seven records, for example, give a batch of five and then, at the last record, a batch of
    // two.
    if (batch->size() == static_cast<size_t>(kBatchSize) || i + 1 == records.size()) {
      if (batch->size() > 0) handle(ReportBody(batch));
      // Records leave the queue once handle returns, whatever the post's outcome; SendBatch itself
      // stores the bodies that failed.
      parts_.queue.Remove(taken);
      taken.clear();
      batch = new Poco::JSON::Array;
    }
  }
}

void ReportSender::SendBatch(const std::string& body) {
  std::string answer = parts_.http.PostWebServerData("api/operation", body, "");
  ++posts_;
  // A missing or unreadable answer reads as -1, so such bodies are stored as well.
  int ret = ReadRetCode(answer);
  // 403: the server refuses this batch for good.
  if (ret != 0 && ret != 403) parts_.database.Store(body);
}

}  // namespace operation
