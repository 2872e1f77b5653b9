// Catalogue client: the category tree and pages of wallpaper records, each
// request on its own worker, results through signals.
#pragma once
#include <boost/signals2.hpp>

#include <mutex>
#include <string>
#include <vector>

#include "core/Records.h"
#include "core/WorkerGroup.h"

namespace lumora {

class CCoreModule;

class CHttpModule {
 public:
  using RequestErrorSignal = boost::signals2::signal<void(std::wstring text, int requestCode)>;
  // The receivers own the list (one of them must delete it).
  using ClassListSignal = boost::signals2::signal<void(std::vector<lumora_class_struct>* classes)>;
  using WallpaperPageSignal = boost::signals2::signal<void(std::vector<lumora_bizhi_struct> records, int total,
                                                           int start, int classId, int subClassId, int requestCode)>;

  // baseUrl: the catalogue server's address, ending with "/".
  CHttpModule(CCoreModule* core, std::string baseUrl);
  ~CHttpModule();
  CHttpModule(const CHttpModule&) = delete;
  CHttpModule& operator=(const CHttpModule&) = delete;

  void RequestAllClass();
  void RequestWallpapers(int classId, const std::wstring& word, int requestCode, int subClassId, int start, int count);

  boost::signals2::connection ConnectClassList(const ClassListSignal::slot_type& slot);
  boost::signals2::connection ConnectWallpaperPage(const WallpaperPageSignal::slot_type& slot);
  boost::signals2::connection ConnectRequestError(const RequestErrorSignal::slot_type& slot);
  void DisconnectClassList(boost::signals2::connection& c) { c.disconnect(); }
  void DisconnectWallpaperPage(boost::signals2::connection& c) { c.disconnect(); }
  void DisconnectRequestError(boost::signals2::connection& c) { c.disconnect(); }

  // Body handlers, public so that answers can be fed in directly.
  void ParseClassList(const std::string& body, int requestCode);
  void ParseWallpaperPage(int classId, int subClassId, int start, const std::string& body, int requestCode);

  const std::string& BaseUrl() const { return baseUrl_; }
  size_t RunningWorkers() { return workers_.Running(); }

  // Pause between attempts of the category list while the server cannot be reached.
  static constexpr int kClassListRetryMs = 3000;
  static constexpr long kConnectTimeoutMs = 5000;
  // The category list keeps the system's usual connect time-out.
  static constexpr long kClassListConnectTimeoutMs = 60000;

  CCoreModule* Core() const { return core_; }

 private:
  void FetchClassList(const std::string& url, int requestCode);
  void FetchPage(const std::string& url, int requestCode, int classId, int subClassId, int start);
  void EmitError(const std::wstring& text, int requestCode);

  CCoreModule* core_;
  std::string baseUrl_;
  std::recursive_mutex lock_;  // running flag and signal emission
  bool running_ = false;
  StopSignal stop_;
  RequestErrorSignal sigRequestError_;
  ClassListSignal sigClassList_;
  WallpaperPageSignal sigWallpaperPage_;
  WorkerGroup workers_;  // last member: joined before the rest goes
};

}  // namespace lumora
