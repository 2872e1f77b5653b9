/*
 * Keeps the armed faults in a mutex-guarded list that Add and Clear change. Each request's Take
 * returns the first matching fault and counts it down.
 */
#include "FaultInjector.h"

namespace lumora::server {

void FaultInjector::Add(const Fault& fault) {
  std::lock_guard<std::mutex> lock(mutex_);
  faults_.push_back(fault);
}

void FaultInjector::Clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  faults_.clear();
}

std::optional<Fault> FaultInjector::Take(const std::string& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (auto it = faults_.begin(); it != faults_.end(); ++it) {
    if (it->endpoint != "*" && path.compare(0, it->endpoint.size(), it->endpoint) != 0) continue;
    Fault taken = *it;
    // The copy is taken before the count-down. A fault with remaining -1 is never decremented and
    // stays until Clear; one with 1 is removed after this answer.
    if (it->remaining > 0 && --it->remaining == 0) faults_.erase(it);
    return taken;
  }
  return std::nullopt;
}

size_t FaultInjector::Armed() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return faults_.size();
}

}  // namespace lumora::server
