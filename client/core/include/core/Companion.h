// What the client hands to the statistics library: initialisation, start and
// stop events, usage records. Built on libOperation.so when it is part of the
// build (LUMORA_HAVE_OPERATION); otherwise the calls only keep the bookkeeping.
#pragma once
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace lumora {

// One node of a usage record before it is packed for the library.
struct UsageNode {
  std::int32_t id = 0;
  std::uint32_t parentId = 0;
  std::uint32_t keyNumber = 0;
  bool isContainer = false;
  std::string value;  // decimal text of a leaf
};

// A root node and one leaf per (keyNumber, value); ids come from the
// process-wide counter that starts at 1.
std::vector<UsageNode> BuildUsageRecord(std::uint32_t rootCode,
                                        const std::vector<std::pair<std::uint32_t, int>>& children);

// Quick changes of the pendant in this run (reported at exit).
extern std::atomic<int> g_quickChangeCount;

// Milliseconds since the latest kind-1 event (the stop event's duration).
std::int64_t MillisecondsSinceLastStart();

bool HaveStatisticsLibrary();

// The stop event of a crashed run travels to the next start: the crash handler
// keeps the run's duration in a marker file (async-signal-safe calls only) ...
void WriteCrashStopMarker(const char* path);
// ... and the next start reports it as 1004 with the crash flag 1 and removes
// the marker. False when there was none.
bool ReportCrashStopFromMarker(const std::string& path);

// The user's consent to usage reports (the option "xuanti"): off, nothing is
// recorded or sent from this process (its ad service included) until it is on.
void SetReportConsent(bool allowed);
// statisticsBaseUrl: the statistics server, ending with "/".
void InitStatistics(const std::string& statisticsBaseUrl);
void ReportSoftStart(int code);
void ReportSoftStop(int crashed);
bool ReportExitUsage();
bool ReportWallpaperSet(int wallpaperId);
bool ReportAutoChange(int intervalMs, int classId);
// Why the statistics library's offline queue last failed to be written
// (errno-style), 0 when it never did or there is no such library.
int StatisticsQueueWriteError();

}  // namespace lumora
