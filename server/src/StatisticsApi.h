// The statistics service: "api/systemkt", "api/operation", "api/userSuggest",
// "api/basicInfo", "api/file" and "api/upload".
#pragma once
#include <json/value.h>

#include <deque>
#include <mutex>
#include <string>

#include "HttpUtil.h"
#include "ReportStore.h"
#include "ServerOptions.h"

namespace lumora::server {

class StatisticsApi {
 public:
  StatisticsApi(const ServerOptions& options, ReportStore& store, std::string uploadFolder);

  // Answers the request when its path belongs to this API; false otherwise.
  bool Handle(const std::string& path, const QueryParams& query, Poco::Net::HTTPServerRequest& request,
              Poco::Net::HTTPServerResponse& response);

  // What arrived since start (or the last clear), newest last, for the control surface.
  Json::Value Received(const std::string& endpoint) const;
  void ClearReceived();

  // Deciphers the hex text of a value enciphered with the signing key; false when it is not one.
  bool Decipher(const std::string& hex, std::string& plain) const;
  const std::string& SigningKeyValue() const { return signingKey_; }

 private:
  void SystemKt(Poco::Net::HTTPServerResponse& response);
  void SignedPost(const std::string& endpoint, Poco::Net::HTTPServerRequest& request,
                  Poco::Net::HTTPServerResponse& response);
  void FileKnown(const QueryParams& query, Poco::Net::HTTPServerResponse& response);
  void Upload(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response);
  Json::Value DecipherValues(const Json::Value& value) const;
  void Remember(Json::Value entry);

  const ServerOptions& options_;
  ReportStore& store_;
  std::string uploadFolder_;
  std::string signingKey_;
  mutable std::mutex receivedMutex_;
  std::deque<Json::Value> received_;
};

}  // namespace lumora::server
