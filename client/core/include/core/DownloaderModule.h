// Single-picture downloads into the client's folders, one worker each.
#pragma once
#include <boost/signals2.hpp>

#include <cstdint>
#include <map>
#include <mutex>
#include <string>

#include "core/WorkerGroup.h"

namespace lumora {

class CCoreModule;

struct DownloadProgress {
  std::int32_t total = 0;     // Content-Length
  std::int32_t received = 0;  // bytes read so far
};

class CDownloaderModule {
 public:
  // (id, url, failed, errorText, localPath, requestCode)
  using DownloadedSignal = boost::signals2::signal<void(int id, std::wstring url, int failed, std::wstring errorText,
                                                        std::wstring localPath, int requestCode)>;
  static constexpr long kConnectTimeoutMs = 8000;
  static constexpr const wchar_t* kErrorText = L"unknown error";

  explicit CDownloaderModule(CCoreModule* core);
  ~CDownloaderModule();
  CDownloaderModule(const CDownloaderModule&) = delete;
  CDownloaderModule& operator=(const CDownloaderModule&) = delete;

  // Fetches url into folder + "/" + fileName, and with it the other
  // monitors' pictures of the same wallpaper (MonitorPictureUrls) before it
  // reports. A second 5005 request for an id that is still downloading is
  // dropped: the running one serves both.
  void Download(const std::wstring& url, const std::wstring& folder, const std::wstring& fileName, int id,
                int requestCode);
  bool IsDownloading(int id);
  bool GetProgress(int id, DownloadProgress* progress);

  boost::signals2::connection ConnectDownloaded(const DownloadedSignal::slot_type& slot);
  void DisconnectDownloaded(boost::signals2::connection& c) { c.disconnect(); }

  size_t RunningWorkers() { return workers_.Running(); }

  CCoreModule* Core() const { return core_; }

 private:
  void DownloadWorker(const std::wstring& url, const std::wstring& folder, const std::wstring& fileName, int id,
                      int requestCode);
  // One file, written whole or not at all; false when it failed.
  bool Fetch(const std::wstring& url, const std::wstring& path, int id, bool tracked);
  void Emit(int id, const std::wstring& url, bool failed, const std::wstring& path, int requestCode);
  void DropProgress(int id, int requestCode);

  CCoreModule* core_;
  std::recursive_mutex lock_;  // running flag and signal emission
  bool running_ = false;
  StopSignal stop_;
  DownloadedSignal sigDownloaded_;
  std::mutex progressLock_;
  std::map<int, DownloadProgress> progress_;  // 5005 downloads only
  WorkerGroup workers_;
};

}  // namespace lumora
