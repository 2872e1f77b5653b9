// Token buckets per key (a client address, a cid): each key may take burst
// requests at once and perSecond on average. Memory stays bounded: with too
// many keys, full (idle) buckets are forgotten first.
#pragma once
#include <chrono>
#include <mutex>
#include <string>
#include <unordered_map>

namespace lumora::server {

class RateLimiter {
 public:
  // perSecond <= 0: no limit.
  RateLimiter(double perSecond, double burst, size_t maxKeys = 200000);

  // Takes one token for key; false when its bucket is empty.
  bool Allow(const std::string& key);
  // Same, at a given time (for tests).
  bool AllowAt(const std::string& key, std::chrono::steady_clock::time_point now);
  size_t Keys();

 private:
  struct Bucket {
    double tokens = 0;
    std::chrono::steady_clock::time_point at;
  };
  void Sweep(std::chrono::steady_clock::time_point now);

  const double perSecond_;
  const double burst_;
  const size_t maxKeys_;
  std::mutex mutex_;
  std::unordered_map<std::string, Bucket> buckets_;
};

}  // namespace lumora::server
