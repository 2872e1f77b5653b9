/*
 * Holds finished records behind one mutex, in a map ordered by a sequence number that only
 * increases. Snapshot therefore returns the records oldest first, and Remove deletes exactly the
 * entries a caller took.
 */
#include "record_queue.h"

namespace operation {

RecordQueue::Sequence RecordQueue::Add(NodeList nodes) {
  // The shared_ptr is built before locking, so the node list moves outside the lock, and snapshots
  // share records without copying their nodes.
  auto record = std::make_shared<const NodeList>(std::move(nodes));
  std::lock_guard<std::mutex> lock(mutex_);
  Sequence sequence = next_++;
  records_.emplace(sequence, std::move(record));
  return sequence;
}

std::vector<RecordQueue::Entry> RecordQueue::Snapshot() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return std::vector<Entry>(records_.begin(), records_.end());
}

void RecordQueue::Remove(const std::vector<Sequence>& sequences) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Erasing a sequence that is already gone does nothing.
  for (Sequence sequence : sequences) records_.erase(sequence);
}

size_t RecordQueue::Count() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return records_.size();
}

}  // namespace operation
