// The test control surface under "/_control/" (only with --test-control):
// what the statistics API received, armed faults and delays, refused
// connections, and a new release for the update service.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "FaultInjector.h"
#include "HttpUtil.h"
#include "StatisticsApi.h"
#include "UpdateApi.h"

namespace lumora::server {

// The header that carries the control token.
constexpr const char* kControlTokenHeader = "X-Lumora-Control-Token";

class ControlApi {
 public:
  // releaseRoots: the folders a release set here may take files from (the
  // first one also resolves relative folders); empty entries are skipped.
  ControlApi(FaultInjector& faults, StatisticsApi& statistics, UpdateApi& update, long long maxBody,
             std::vector<std::string> releaseRoots);

  // Called with a duration in ms to stop accepting connections for that long.
  void SetRefuseHandler(std::function<void(int)> refuse) { refuse_ = std::move(refuse); }

  void Handle(const std::string& path, const QueryParams& query, Poco::Net::HTTPServerRequest& request,
              Poco::Net::HTTPServerResponse& response);

 private:
  FaultInjector& faults_;
  StatisticsApi& statistics_;
  UpdateApi& update_;
  long long maxBody_;
  std::vector<std::string> releaseRoots_;  // canonical
  std::function<void(int)> refuse_;
};

// The folder a release may take files from: dir (relative to roots[0])
// resolved, when it lies inside one of roots; empty otherwise.
std::string ConfinedFolder(const std::string& dir, const std::vector<std::string>& roots);

}  // namespace lumora::server
