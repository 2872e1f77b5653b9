// The statistics service: "api/systemkt", "api/operation", "api/userSuggest",
// "api/basicInfo", "api/file" and "api/upload".
#pragma once
#include <json/value.h>

#include <chrono>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "HttpUtil.h"
#include "RateLimiter.h"
#include "ReportStore.h"
#include "ServerOptions.h"

namespace lumora::server {

class StatisticsApi {
 public:
  StatisticsApi(const ServerOptions& options, ReportStore& store, std::string uploadFolder);
  ~StatisticsApi();
  StatisticsApi(const StatisticsApi&) = delete;
  StatisticsApi& operator=(const StatisticsApi&) = delete;

  // Answers the request when its path belongs to this API; false otherwise.
  bool Handle(const std::string& path, const QueryParams& query, Poco::Net::HTTPServerRequest& request,
              Poco::Net::HTTPServerResponse& response);

  // What arrived since start (or the last clear), newest last, for the control
  // surface (kept only with --test-control, the oldest dropped past its byte cap).
  Json::Value Received(const std::string& endpoint) const;
  void ClearReceived();
  size_t ReceivedBytes() const;

  // What was accepted and refused, by reason: the store's counts and this server's latest.
  std::map<std::string, long long> Counters();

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
  // The client's address: the peer, or the address a trusted proxy names in X-Real-IP.
  std::string ClientAddress(const Poco::Net::HTTPServerRequest& request) const;
  bool OverQuota(const std::string& column, const std::string& value, long long bytes);
  void Count(const std::string& name);
  void FlushCounts(bool always);

  const ServerOptions& options_;
  ReportStore& store_;
  std::string uploadFolder_;
  std::string signingKey_;
  RateLimiter addressLimiter_;
  RateLimiter cidLimiter_;
  mutable std::mutex receivedMutex_;
  std::deque<std::pair<size_t, Json::Value>> received_;  // with each entry's size
  size_t receivedBytes_ = 0;
  std::mutex countMutex_;
  std::map<std::string, long long> pendingCounts_;  // not yet added to the store
  std::chrono::steady_clock::time_point lastFlush_;
};

}  // namespace lumora::server
