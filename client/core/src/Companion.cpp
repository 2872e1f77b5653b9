/*
 * Reports program usage to a statistics library when built with LUMORA_HAVE_OPERATION; otherwise
 * each report does nothing. ReportSoftStart records the start clock. Stop events carry the
 * milliseconds since that start, clamped to int32. They are sent either at a normal stop or, after
 * a crash, from a marker file that WriteCrashStopMarker writes and ReportCrashStopFromMarker sends
 * later. Usage records are trees: one container node holding a code, plus leaf nodes holding
 * values as decimal text, with ids drawn from a process-wide counter.
 */
#include "core/Companion.h"

#include <fcntl.h>
#include <unistd.h>

#include <charconv>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <memory>
#include <new>

#include "platform/debug.h"
#include "platform/encoding.h"

#if LUMORA_HAVE_OPERATION
#include "operation/operation.h"
#endif

namespace lumora {

// Sent by ReportExitUsage as the only leaf of the exit usage record.
std::atomic<int> g_quickChangeCount{0};

namespace {
// Shared by all records of the process, so node ids stay unique across them; starts at 1.
std::atomic<std::int32_t> g_nextNodeId{1};
std::atomic<std::int64_t> g_startTime{0};
// The clock of the latest kind-1 event. A steady clock: the span is the run's
// wall time, as the processor clock of the original platform measured it.
std::atomic<std::int64_t> g_startClockMs{0};

static_assert(std::atomic<std::int64_t>::is_always_lock_free, "the crash handler reads the start clock");

// The steady clock, read the way a signal handler may.
std::int64_t NowMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  // Example: 12 s and 345678901 ns give 12345 ms.
  return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Negative spans become 0, and spans past about 24.8 days saturate at INT32_MAX.
std::int32_t ClampSpan(std::int64_t span) {
  if (span > INT32_MAX) return INT32_MAX;
  return span < 0 ? 0 : static_cast<std::int32_t>(span);
}

void SendStopEvent(int crashed, std::int32_t span) {
#if LUMORA_HAVE_OPERATION
  SoftStartInfo info{1004, 2, crashed, span};
  int rc = DllStatisticSoftStart(&info);
  if (rc != 0) platform::DebugOutputF("Lumora:DllStatisticSoftStart failed,err:%d", rc);
#else
  (void)crashed;
  (void)span;
#endif
}

#if LUMORA_HAVE_OPERATION
bool SendRecord(const std::vector<UsageNode>& nodes) {
  // Value-initialised and nothrow, so a failed allocation makes the record report false instead of
  // throwing.
  std::unique_ptr<_tagTermOperationNode[]> array(new (std::nothrow) _tagTermOperationNode[nodes.size()]());
  if (!array) return false;
  for (size_t i = 0; i < nodes.size(); ++i) {
    _tagTermOperationNode& n = array[i];
    n.isContainer = nodes[i].isContainer ? 1 : 0;
    n.id = nodes[i].id;
    n.parentId = nodes[i].parentId;
    n.keyNumber = nodes[i].keyNumber;
    // The value goes into a 256-unit field as UTF-16, through CopyToFixed.
    platform::CopyToFixed(n.value, 256, platform::Utf8ToUtf16(nodes[i].value));
  }
  TermOperation op{static_cast<std::int32_t>(nodes.size()), static_cast<std::int32_t>(sizeof(_tagTermOperationNode)),
                   array.get()};
  DllSetTermOperation(&op);
  return true;
}
#else
bool SendRecord(const std::vector<UsageNode>&) { return true; }
#endif

}  // namespace

std::vector<UsageNode> BuildUsageRecord(std::uint32_t rootCode,
                                        const std::vector<std::pair<std::uint32_t, int>>& children) {
  std::vector<UsageNode> nodes;
  UsageNode root;
  root.id = g_nextNodeId++;
  root.isContainer = true;
  root.keyNumber = rootCode;
  nodes.push_back(root);
  for (const auto& [key, value] : children) {
    UsageNode leaf;
    leaf.id = g_nextNodeId++;
    // Only leaves get a parentId set, and it is the root's id.
    leaf.parentId = static_cast<std::uint32_t>(root.id);
    leaf.keyNumber = key;
    // Example: children {{300101, 4}} give a root and one leaf whose value is "4".
    leaf.value = std::to_string(value);
    nodes.push_back(leaf);
  }
  return nodes;
}

// Before any ReportSoftStart the start clock is 0, so the span is the monotonic clock's whole
// reading.
std::int64_t MillisecondsSinceLastStart() { return NowMs() - g_startClockMs.load(); }

bool HaveStatisticsLibrary() { return LUMORA_HAVE_OPERATION != 0; }

// Uses only a stack buffer, open, write and close, so it can run in a crash handler. 24 bytes hold
// the ten digits of INT32_MAX plus the newline; a span of 1234 writes "1234\n".
void WriteCrashStopMarker(const char* path) {
  if (!path || !*path) return;
  // Decimal digits of the span, written backwards into a fixed buffer.
  char text[24];
  size_t pos = sizeof text;
  text[--pos] = '\n';
  std::int32_t span = ClampSpan(MillisecondsSinceLastStart());
  do {
    text[--pos] = static_cast<char>('0' + span % 10);
    span /= 10;
  } while (span > 0);
  int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return;
  ssize_t written = write(fd, text + pos, sizeof text - pos);
  (void)written;
  close(fd);
}

bool ReportCrashStopFromMarker(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  char text[32] = {};
  // At most 31 bytes are read, so the zeroed buffer stays NUL-terminated.
  size_t n = std::fread(text, 1, sizeof text - 1, f);
  std::fclose(f);
  // A marker cut short by the crash still counts; its span is then 0.
  std::int64_t span = 0;
  std::from_chars(text, text + n, span);
  SendStopEvent(1, ClampSpan(span));
  // The marker is removed after sending, so a crash is reported once; the function returns false
  // only when the file could not be opened.
  std::remove(path.c_str());
  return true;
}

void SetReportConsent(bool allowed) {
#if LUMORA_HAVE_OPERATION
  DllSetReportConsent(allowed ? 1 : 0);
#else
  (void)allowed;
#endif
}

int StatisticsQueueWriteError() {
#if LUMORA_HAVE_OPERATION
  return DllGetQueueWriteError();
#else
  return 0;
#endif
}

void InitStatistics(const std::string& statisticsBaseUrl) {
#if LUMORA_HAVE_OPERATION
  OperationInitInfo info{};
  info.softType = 4;
  platform::CopyToFixed(info.host, 256, platform::Utf8ToUtf16(statisticsBaseUrl));
  platform::CopyToFixed(info.regName, 260, u"lumora");
  platform::CopyToFixed(info.uninstallRegName, 260, u"lumoraSetup");
  DllInit(info);
#else
  (void)statisticsBaseUrl;
#endif
}

void ReportSoftStart(int code) {
  // g_startTime holds wall-clock seconds, while the spans use the steady clock set on the next
  // line.
  g_startTime = static_cast<std::int64_t>(std::time(nullptr));
  g_startClockMs = NowMs();
#if LUMORA_HAVE_OPERATION
  SoftStartInfo info{code, 1, 0, 0};
  int rc = DllStatisticSoftStart(&info);
  if (rc != 0) platform::DebugOutputF("Lumora:DllStatisticSoftStart failed,err:%d", rc);
#else
  (void)code;
#endif
}

void ReportSoftStop(int crashed) {
  SendStopEvent(crashed, ClampSpan(MillisecondsSinceLastStart()));
#if LUMORA_HAVE_OPERATION
  // Asks the library to send queued records immediately after the stop event.
  DllSetImmediatelySend();
#endif
}

bool ReportExitUsage() { return SendRecord(BuildUsageRecord(6002, {{300101, g_quickChangeCount.load()}})); }

bool ReportWallpaperSet(int wallpaperId) { return SendRecord(BuildUsageRecord(6003, {{300102, wallpaperId}})); }

bool ReportAutoChange(int intervalMs, int classId) {
  return SendRecord(BuildUsageRecord(6004, {{300103, intervalMs}, {300104, classId}}));
}

}  // namespace lumora
