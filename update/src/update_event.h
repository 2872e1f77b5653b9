// The caller's completion event: a platform::NamedEvent* passed as HANDLE.
#pragma once
#include <algorithm>
#include <mutex>
#include <vector>

#include "platform/named_objects.h"
#include "platform/wintypes.h"

namespace update {

// The events waiting for one download. Finish is the one place an event is
// set: every event taken since the last Finish is set once, however the
// download ended (done, failed, refused or cancelled).
class CDownloadEvent {
 public:
  // `event` waits for the download about to start. The event of the previous
  // download handed again is cleared first, so that it waits for this one
  // and not for the download that already set it.
  void Take(HANDLE event) {
    if (!event) return;
    std::lock_guard<std::mutex> lock(mutex_);
    if (std::find(waiting_.begin(), waiting_.end(), event) != waiting_.end()) return;
    if (event == last_) static_cast<platform::NamedEvent*>(event)->Reset();
    waiting_.push_back(event);
    last_ = event;
  }

  void Finish() {
    std::lock_guard<std::mutex> lock(mutex_);
    for (HANDLE event : waiting_) static_cast<platform::NamedEvent*>(event)->Set();
    waiting_.clear();
  }

  // The download is given up without a word (its owner is being reset or
  // destroyed): the events taken are not set.
  void Forget() {
    std::lock_guard<std::mutex> lock(mutex_);
    waiting_.clear();
  }

 private:
  std::mutex mutex_;
  std::vector<HANDLE> waiting_;
  HANDLE last_ = nullptr;
};

}  // namespace update
