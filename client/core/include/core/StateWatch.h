// Writes that start failing in the middle of a run: the folders under
// $XDG_STATE_HOME/lumora that the client and its libraries write (logs,
// update working files, the statistics queue) are tried again now and then,
// and the statistics library is asked whether its queue failed. What fails
// goes to the problem reporter, which journals each folder and tells the
// user once per kind; the libraries themselves never show a window.
#pragma once
#include <chrono>
#include <functional>
#include <string>

#include "core/ProblemReporter.h"

namespace lumora {

class CStateWatch {
 public:
  using Clock = std::chrono::steady_clock;
  // errno-style reason of the statistics queue's last failed write, 0 none.
  using QueueError = std::function<int()>;

  // The window that owns the watch calls Check from a timer of this period.
  static constexpr int kPeriodMs = 60000;
  // At most one check in this much real time: a clock that jumps (a resume,
  // a test host's virtual clock) does not run the checks back to back.
  static constexpr std::chrono::milliseconds kMinGap{2000};

  // The client's reporter, the statistics library's answer and its queue file.
  CStateWatch();
  CStateWatch(CProblemReporter& reporter, QueueError queueError, std::string queuePath,
              std::chrono::milliseconds minGap);

  // Checks the folders and asks the queue when minGap has passed since the
  // last check. True when it checked and everything could be written.
  bool Check(Clock::time_point now = Clock::now());
  int Checks() const { return checks_; }

 private:
  CProblemReporter& reporter_;
  QueueError queueError_;
  std::string queuePath_;
  std::chrono::milliseconds minGap_;
  Clock::time_point last_{};
  bool checked_ = false;
  int checks_ = 0;
};

}  // namespace lumora
