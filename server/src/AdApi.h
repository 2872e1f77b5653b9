// The ad service: "/ad_popup_config.php?channel=" and the sample ad pages under "/ads/".
#pragma once
#include <map>
#include <string>

#include "HttpUtil.h"
#include "ServerOptions.h"

namespace lumora::server {

class AdApi {
 public:
  explicit AdApi(const std::map<std::string, AdChannel>& channels) : channels_(channels) {}

  bool Handle(const std::string& path, const QueryParams& query, Poco::Net::HTTPServerRequest& request,
              Poco::Net::HTTPServerResponse& response, const std::string& baseUrl);

  // The configuration text for a channel: "{}" when it has no ads.
  std::string ConfigFor(const std::string& channel, const std::string& baseUrl) const;

 private:
  const std::map<std::string, AdChannel>& channels_;
};

}  // namespace lumora::server
