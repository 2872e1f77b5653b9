// Owner of a module's worker threads: one thread per request, finished ones
// are joined when the next starts, the rest when the owner stops.
#pragma once
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

namespace lumora {

// A sticky stop request that sleeping workers wake up for.
class StopSignal {
 public:
  void Raise() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      raised_ = true;
    }
    cv_.notify_all();
  }
  bool Raised() const { return raised_.load(); }
  // Sleeps up to `ms`; true when the stop request came first.
  bool WaitFor(int ms) {
    std::unique_lock<std::mutex> lock(mutex_);
    return cv_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return raised_.load(); });
  }

 private:
  std::atomic<bool> raised_{false};
  std::mutex mutex_;
  std::condition_variable cv_;
};

class WorkerGroup {
 public:
  WorkerGroup() = default;
  WorkerGroup(const WorkerGroup&) = delete;
  WorkerGroup& operator=(const WorkerGroup&) = delete;
  ~WorkerGroup() { JoinAll(); }

  // False when the thread cannot be created.
  bool Start(std::function<void()> work) {
    std::lock_guard<std::mutex> lock(mutex_);
    ReapFinished();
    auto done = std::make_shared<std::atomic<bool>>(false);
    try {
      workers_.push_back(Worker{std::thread([work = std::move(work), done] {
                                  work();
                                  done->store(true);
                                }),
                                done});
    } catch (const std::exception&) {
      return false;
    }
    return true;
  }

  // Waits for every worker, also for those started while waiting.
  void JoinAll() {
    for (;;) {
      std::list<Worker> batch;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        batch.swap(workers_);
      }
      if (batch.empty()) return;
      for (auto& w : batch) {
        if (w.thread.joinable()) w.thread.join();
      }
    }
  }

  size_t Running() {
    std::lock_guard<std::mutex> lock(mutex_);
    ReapFinished();
    return workers_.size();
  }

 private:
  struct Worker {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };
  void ReapFinished() {
    for (auto it = workers_.begin(); it != workers_.end();) {
      if (it->done->load()) {
        it->thread.join();
        it = workers_.erase(it);
      } else {
        ++it;
      }
    }
  }
  std::mutex mutex_;
  std::list<Worker> workers_;
};

}  // namespace lumora
