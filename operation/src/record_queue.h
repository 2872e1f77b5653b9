// Records waiting for the report sender, keyed by sequence number.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "record_json.h"

namespace operation {

class RecordQueue {
 public:
  using Sequence = std::uint64_t;
  using Entry = std::pair<Sequence, std::shared_ptr<const NodeList>>;

  Sequence Add(NodeList nodes);
  // The records queued right now, in sequence order. Records queued later are
  // not part of it, so a pass never skips or repeats one that arrives meanwhile.
  std::vector<Entry> Snapshot() const;
  void Remove(const std::vector<Sequence>& sequences);
  size_t Count() const;

 private:
  mutable std::mutex mutex_;
  Sequence next_ = 0;
  std::map<Sequence, std::shared_ptr<const NodeList>> records_;
};

}  // namespace operation
