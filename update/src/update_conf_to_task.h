// Turns the data items of a state-1 answer into download tasks, keeping only
// items whose URL, MD5, condition and roll-out rate allow it.
#pragma once
#include <string>
#include <vector>

#include "update_response.h"
#include "update_task.h"

namespace update {

class IUpdateConfToTask {
 public:
  virtual ~IUpdateConfToTask() = default;
  virtual bool Initialize(const std::vector<DataUpdateItem>& items, const std::string& downloadFolder) = 0;
  virtual std::vector<UpdateTask> Convert() = 0;
};

class CUpdateConfToTask : public IUpdateConfToTask {
 public:
  bool Initialize(const std::vector<DataUpdateItem>& items, const std::string& downloadFolder) override;
  std::vector<UpdateTask> Convert() override;

  // Roll-out draw: 1..100 from a generator seeded with the current second.
  static int DrawRate();

 private:
  std::vector<DataUpdateItem> items_;
  std::string downloadFolder_;
};

// The condition of an item evaluated against the files of this machine.
bool ConditionHolds(const std::string& condition);

}  // namespace update
