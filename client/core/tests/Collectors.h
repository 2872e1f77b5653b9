// Slots that keep what the core's signals deliver, for the tests to wait on.
#pragma once
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/DownloaderModule.h"
#include "core/HttpModule.h"
#include "TestEnv.h"

namespace lumora::testing {

// One delivery of the wallpaper page signal, with its arguments in the order the signal passes
// them.
struct PageEvent {
  std::vector<lumora_bizhi_struct> records;
  int total, start, classId, subClassId, code;
};
struct ErrorEvent {
  std::wstring text;
  int code;
};
// One delivery of the download signal, with its arguments in the order the signal passes them.
struct DownloadEvent {
  int id;
  std::wstring url;
  int failed;
  std::wstring error, path;
  int code;
};

// Handlers can run on threads other than the test's own, so every read and write of the stored
// events takes mutex_.
class CatalogueCollector {
 public:
  explicit CatalogueCollector(CHttpModule* http) {
    connections_.push_back(http->ConnectClassList([this](std::vector<lumora_class_struct>* list) {
      std::lock_guard<std::mutex> lock(mutex_);
      // The signal hands over a raw list pointer; wrapping it here frees it together with the
      // collector.
      classes_.emplace_back(list);  // the receiver owns the list
    }));
    connections_.push_back(http->ConnectWallpaperPage(
        [this](std::vector<lumora_bizhi_struct> records, int total, int start, int classId, int sub, int code) {
          std::lock_guard<std::mutex> lock(mutex_);
          pages_.push_back({std::move(records), total, start, classId, sub, code});
        }));
    connections_.push_back(http->ConnectRequestError([this](std::wstring text, int code) {
      std::lock_guard<std::mutex> lock(mutex_);
      errors_.push_back({std::move(text), code});
    }));
  }
  // Connections are cut before the members are destroyed, so later emissions no longer reach this
  // object.
  ~CatalogueCollector() {
    for (auto& c : connections_) c.disconnect();
  }
  // Counts all three kinds together, so WaitEvents(n) does not say which kind arrived; callers
  // inspect Pages, Errors or Classes afterwards.
  size_t Events() {
    std::lock_guard<std::mutex> lock(mutex_);
    return classes_.size() + pages_.size() + errors_.size();
  }
  bool WaitEvents(size_t n, int ms = 15000) {
    return WaitUntil([&] { return Events() >= n; }, ms);
  }
  // Returns copies, so a caller can read them without holding the lock while handlers keep
  // appending.
  std::vector<PageEvent> Pages() {
    std::lock_guard<std::mutex> lock(mutex_);
    return pages_;
  }
  std::vector<ErrorEvent> Errors() {
    std::lock_guard<std::mutex> lock(mutex_);
    return errors_;
  }
  // Copies the i-th class list; an index past the lists received so far gives an empty vector
  // instead of failing.
  std::vector<lumora_class_struct> Classes(size_t i = 0) {
    std::lock_guard<std::mutex> lock(mutex_);
    return i < classes_.size() ? *classes_[i] : std::vector<lumora_class_struct>{};
  }
  size_t ClassLists() {
    std::lock_guard<std::mutex> lock(mutex_);
    return classes_.size();
  }

 private:
  std::mutex mutex_;
  std::vector<std::unique_ptr<std::vector<lumora_class_struct>>> classes_;
  std::vector<PageEvent> pages_;
  std::vector<ErrorEvent> errors_;
  std::vector<boost::signals2::connection> connections_;
};

class DownloadCollector {
 public:
  explicit DownloadCollector(CDownloaderModule* d) {
    connection_ = d->ConnectDownloaded(
        [this](int id, std::wstring url, int failed, std::wstring error, std::wstring path, int code) {
          std::lock_guard<std::mutex> lock(mutex_);
          events_.push_back({id, std::move(url), failed, std::move(error), std::move(path), code});
        });
  }
  ~DownloadCollector() { connection_.disconnect(); }
  size_t Count() {
    std::lock_guard<std::mutex> lock(mutex_);
    return events_.size();
  }
  // Waits until at least n downloads have been reported, for up to ms milliseconds by default 15
  // s.
  bool Wait(size_t n, int ms = 15000) {
    return WaitUntil([&] { return Count() >= n; }, ms);
  }
  std::vector<DownloadEvent> Events() {
    std::lock_guard<std::mutex> lock(mutex_);
    return events_;
  }

 private:
  std::mutex mutex_;
  std::vector<DownloadEvent> events_;
  boost::signals2::connection connection_;
};

}  // namespace lumora::testing
