/*
 * Limits requests per key with token buckets kept in one map under a mutex. AllowAt refills a
 * bucket by elapsed time times perSecond_, capped at burst_, then spends one token. New keys start
 * full, and Sweep trims the map once it reaches maxKeys_.
 */
#include "RateLimiter.h"

#include <algorithm>

namespace lumora::server {

RateLimiter::RateLimiter(double perSecond, double burst, size_t maxKeys)
    : perSecond_(perSecond), burst_(std::max(1.0, burst)), maxKeys_(std::max<size_t>(16, maxKeys)) {}

bool RateLimiter::Allow(const std::string& key) { return AllowAt(key, std::chrono::steady_clock::now()); }

bool RateLimiter::AllowAt(const std::string& key, std::chrono::steady_clock::time_point now) {
  // With no limit, the answer is true without locking or creating a bucket.
  if (perSecond_ <= 0) return true;
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = buckets_.find(key);
  if (it == buckets_.end()) {
    if (buckets_.size() >= maxKeys_) Sweep(now);
    it = buckets_.emplace(key, Bucket{burst_, now}).first;
  }
  Bucket& b = it->second;
  const double elapsed = std::chrono::duration<double>(now - b.at).count();
  if (elapsed > 0) {
    // Example: with perSecond 2 and burst 5, 0.5 tokens and 1 s elapsed give 2.5, so the request
    // passes and 1.5 tokens remain.
    b.tokens = std::min(burst_, b.tokens + elapsed * perSecond_);
    b.at = now;
  }
  if (b.tokens < 1) return false;
  b.tokens -= 1;
  return true;
}

size_t RateLimiter::Keys() {
  std::lock_guard<std::mutex> lock(mutex_);
  return buckets_.size();
}

// Forgets the buckets that have filled up again; they would allow a burst anyway.
void RateLimiter::Sweep(std::chrono::steady_clock::time_point now) {
  for (auto it = buckets_.begin(); it != buckets_.end();) {
    const double elapsed = std::chrono::duration<double>(now - it->second.at).count();
    if (it->second.tokens + elapsed * perSecond_ >= burst_) {
      it = buckets_.erase(it);
    } else {
      ++it;
    }
  }
  // Still full: a flood of new keys; start over rather than grow.
  if (buckets_.size() >= maxKeys_) buckets_.clear();
}

}  // namespace lumora::server
