/*
 * Rechecks the state folders and the statistics queue at most once per minGap, and reports
 * failures through CProblemReporter.
 */
#include "core/StateWatch.h"

#include <utility>

#include "core/Companion.h"
#include "platform/folders.h"

namespace lumora {

namespace {

std::string DefaultQueuePath() {
  return platform::GetKnownFolder(platform::KnownFolder::StateHome) + "/lumora/Data/Operation.db";
}

}  // namespace

CStateWatch::CStateWatch()
    : CStateWatch(CProblemReporter::Instance(), StatisticsQueueWriteError, DefaultQueuePath(), kMinGap) {}

CStateWatch::CStateWatch(CProblemReporter& reporter, QueueError queueError, std::string queuePath,
                         std::chrono::milliseconds minGap)
    : reporter_(reporter), queueError_(std::move(queueError)), queuePath_(std::move(queuePath)), minGap_(minGap) {}

bool CStateWatch::Check(Clock::time_point now) {
  // Calls within minGap of the last check return true without checking; the first call always
  // checks.
  if (checked_ && now - last_ < minGap_) return true;
  checked_ = true;
  last_ = now;
  ++checks_;
  bool ok = CheckStateFolders(reporter_);
  // An absent queueError callback counts as no error.
  if (int error = queueError_ ? queueError_() : 0) {
    reporter_.Report(WriteProblem::StatisticsQueue, queuePath_, error, "the statistics queue");
    ok = false;
  }
  return ok;
}

}  // namespace lumora
