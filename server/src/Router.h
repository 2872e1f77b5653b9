// Builds every part of the server from its options and hands each request to
// the API whose path it names, after any armed fault.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

#include "AdApi.h"
#include "BufferedExchange.h"
#include "Catalogue.h"
#include "CatalogueApi.h"
#include "ControlApi.h"
#include "FaultInjector.h"
#include "FileSender.h"
#include "PictureStore.h"
#include "ReportStore.h"
#include "ServerOptions.h"
#include "StatisticsApi.h"
#include "UpdateApi.h"

namespace lumora::server {

class Services {
 public:
  // Creates the data folder layout and loads the release file; throws std::runtime_error.
  explicit Services(const ServerOptions& options);

  const ServerOptions& options;
  Catalogue catalogue;
  FileSender files;
  PictureStore pictures;
  std::unique_ptr<ReportStore> reports;
  CatalogueApi catalogueApi;
  StatisticsApi statisticsApi;
  UpdateApi updateApi;
  AdApi adApi;
  FaultInjector faults;
  ControlApi controlApi;
  std::string filesFolder;
  std::string fallbackBaseUrl;  // set once the port is known
  std::string controlToken;     // asked of every control request (--test-control)

  // Sleeps for a delay fault; returns early when the server shuts down.
  void Sleep(int ms);
  void Shutdown();

 private:
  std::mutex sleepMutex_;
  std::condition_variable sleepCv_;
  bool shuttingDown_ = false;
};

class Router {
 public:
  explicit Router(Services& services) : services_(services) {}
  // Answers one request; never throws.
  void Handle(BufferedRequest& request, BufferedResponse& response);
  // The largest body a request to path may carry.
  long long BodyLimit(const std::string& path) const;

 private:
  Services& services_;
};

}  // namespace lumora::server
