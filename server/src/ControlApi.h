// The test control surface under "/_control/" (only with --test-control):
// what the statistics API received, armed faults and delays, refused
// connections, and a new release for the update service.
#pragma once
#include <functional>
#include <string>

#include "FaultInjector.h"
#include "HttpUtil.h"
#include "StatisticsApi.h"
#include "UpdateApi.h"

namespace lumora::server {

class ControlApi {
 public:
  ControlApi(FaultInjector& faults, StatisticsApi& statistics, UpdateApi& update, long long maxBody)
      : faults_(faults), statistics_(statistics), update_(update), maxBody_(maxBody) {}

  // Called with a duration in ms to stop accepting connections for that long.
  void SetRefuseHandler(std::function<void(int)> refuse) { refuse_ = std::move(refuse); }

  void Handle(const std::string& path, const QueryParams& query, Poco::Net::HTTPServerRequest& request,
              Poco::Net::HTTPServerResponse& response);

 private:
  FaultInjector& faults_;
  StatisticsApi& statistics_;
  UpdateApi& update_;
  long long maxBody_;
  std::function<void(int)> refuse_;
};

}  // namespace lumora::server
