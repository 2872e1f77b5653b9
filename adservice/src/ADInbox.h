// Configurations on their way from the requester thread to the service window.
// The window takes what it receives out of here, which also proves that the
// pointer in the message is one of ours; the service frees what never arrived.
#pragma once
#include <mutex>
#include <set>

#include "adservice/ADConfig.h"

namespace orinad {

class ADInbox {
 public:
  static void Add(ADConfiguration* config) {
    std::lock_guard<std::mutex> lock(Lock());
    Items().insert(config);
  }
  // The configuration when it was posted and not yet taken, else null.
  static ADConfiguration* Take(ADConfiguration* config) {
    std::lock_guard<std::mutex> lock(Lock());
    return Items().erase(config) ? config : nullptr;
  }
  static void FreeAll() {
    std::lock_guard<std::mutex> lock(Lock());
    for (ADConfiguration* c : Items()) delete c;
    Items().clear();
  }

 private:
  static std::mutex& Lock() {
    static std::mutex lock;
    return lock;
  }
  static std::set<ADConfiguration*>& Items() {
    static std::set<ADConfiguration*> items;
    return items;
  }
};

}  // namespace orinad
