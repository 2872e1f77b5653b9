// Statistics library figures: cost of queuing one record, the sender's
// throughput to the reference server, and the CPU, requests and log lines of
// an idle loaded library, with the server up and with it unreachable.
//   operation_bench [--benchmark_filter=...]   (LUMORA_BIN_DIR: where lumora-server is;
//   LUMORA_IDLE_SECONDS: length of the idle measurement, default 60)
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

#include "operation_library.h"
#include "platform/encoding.h"
#include "testsupport/reference_server.h"

using namespace operation;

namespace {

// The process id in the name keeps parallel runs apart; create_directories also makes the parent
// folder and the log folder under it.
std::string ScratchProgramDir(const char* name) {
  std::string dir =
      std::filesystem::temp_directory_path().string() + "/operation-bench-" + name + "-" + std::to_string(getpid());
  std::filesystem::create_directories(dir + "/log");
  return dir;
}

// /proc/self/exe gives the running binary, so lumora-server is looked up beside the benchmark
// unless LUMORA_BIN_DIR says otherwise; setenv with 0 never overwrites a value already set.
void SetupEnvironment() {
  if (!std::getenv("LUMORA_BIN_DIR")) {
    std::string self = std::filesystem::read_symlink("/proc/self/exe").parent_path().string();
    setenv("LUMORA_BIN_DIR", self.c_str(), 0);
  }
  if (!std::getenv("LUMORA_TEST_DATA")) setenv("LUMORA_TEST_DATA", "/tmp/operation-bench-data", 0);
}

// Value-initialising the struct leaves uninstallRegName and the tails of host and regName all
// zero; the copy limits 256 and 260 match the header's array sizes.
OperationInitInfo InitFor(const std::string& url) {
  OperationInitInfo info{};
  info.softType = 4;
  platform::CopyToFixed(info.host, 256, platform::Utf8ToUtf16(url));
  platform::CopyToFixed(info.regName, 260, u"lumora");
  return info;
}

// The record is one object under key 3001 (node id 1, parentId 0) holding key 100000 with "1" and
// key 100201 with a text that flags bit 0 marks for enciphering, both with parentId 1.
std::vector<_tagTermOperationNode> ThreeNodeRecord() {
  std::vector<_tagTermOperationNode> nodes(3);
  std::memset(nodes.data(), 0, nodes.size() * sizeof nodes[0]);
  nodes[0] = {1, 0, 0, 0, 1, 0, 3001, {}, {}};
  nodes[1] = {0, 0, 0, 0, 2, 1, 100000, {}, {}};
  nodes[2] = {0, 0, 1, 0, 3, 1, 100201, {}, {}};
  platform::CopyToFixed(nodes[1].value, 256, u"1");
  platform::CopyToFixed(nodes[2].value, 256, u"an enciphered text of some length");
  return nodes;
}

// Without Start or DllInit, only the cost of queuing one record through DllSetTermOperation is
// timed.
void BM_QueueRecord(benchmark::State& state) {
  std::string dir = ScratchProgramDir("queue");
  auto library = std::make_shared<OperationLibrary>(OperationOptions{dir});
  OperationLibrary::SetCurrent(library);
  auto nodes = ThreeNodeRecord();
  // nodeSize must equal sizeof(_tagTermOperationNode), as the header requires.
  TermOperation op{3, static_cast<std::int32_t>(sizeof(_tagTermOperationNode)), nodes.data()};
  std::int64_t queued = 0;
  for (auto _ : state) {
    DllSetTermOperation(&op);
    // Every 10000 records the timer pauses while all queued sequences are removed, so the queue
    // does not grow across the whole run.
    if (++queued % 10000 == 0) {
      state.PauseTiming();
      std::vector<RecordQueue::Sequence> all;
      for (const auto& entry : library->QueuedRecords()) all.push_back(entry.first);
      library->Queue().Remove(all);
      state.ResumeTiming();
    }
  }
  // The current library is cleared before its folder is removed, so the exports no longer reach
  // it.
  OperationLibrary::SetCurrent(nullptr);
  state.SetItemsProcessed(state.iterations());
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_QueueRecord);

// Records per second from queue to accepted posts (batches of five).
void BM_SenderThroughput(benchmark::State& state) {
  SetupEnvironment();
  lumora::testing::ReferenceServer server;
  std::string dir = ScratchProgramDir("sender");
  auto library = std::make_shared<OperationLibrary>(OperationOptions{dir});
  OperationLibrary::SetCurrent(library);
  library->Start();
  DllInit(InitFor(server.BaseUrl()));
  while (!library->Sender().Synchronized()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  auto nodes = ThreeNodeRecord();
  TermOperation op{3, static_cast<std::int32_t>(sizeof(_tagTermOperationNode)), nodes.data()};
  const int records = static_cast<int>(state.range(0));
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < records; ++i) DllSetTermOperation(&op);
    // An iteration ends only when no record is waiting, so its time covers posting all of them.
    while (DllTermOperationWaitSendCount() > 0) {
      DllSetImmediatelySend();
    }
    // With UseManualTime this figure, not the loop's own clock, is the iteration's time.
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  // With Arg 2000 and 3 iterations the total is 6000 records, which kIsRate turns into a rate per
  // second.
  state.counters["records_per_s"] = benchmark::Counter(
      static_cast<double>(records) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["posts"] = library->Sender().PostsMade();
  OperationLibrary::SetCurrent(nullptr);
  library.reset();
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_SenderThroughput)->Arg(2000)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

// User and system time are added, seconds plus microseconds divided by 1e6.
double ProcessCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// A log file that does not exist yet counts as 0 lines.
size_t LogLines(const std::string& file) {
  std::ifstream in(file);
  size_t lines = 0;
  for (std::string line; std::getline(in, line);) ++lines;
  return lines;
}

// CPU, server-information requests and log lines of a loaded, initialised
// library doing nothing: synchronised (argument 0), or with the server
// refusing connections all along (argument 1).
void BM_IdleCpu(benchmark::State& state) {
  SetupEnvironment();
  const bool offline = state.range(0) == 1;
  const char* env = std::getenv("LUMORA_IDLE_SECONDS");
  // atoi gives 0 for text that is not a number, which makes the measured period zero seconds.
  const int seconds = env ? std::atoi(env) : 60;
  lumora::testing::ReferenceServer server;
  // The server is stopped before DllInit but its URL is still used, so every connection is
  // refused.
  if (offline) server.Stop();
  std::string dir = ScratchProgramDir(offline ? "offline" : "idle");
  auto library = std::make_shared<OperationLibrary>(OperationOptions{dir});
  OperationLibrary::SetCurrent(library);
  library->Start();
  DllInit(InitFor(server.BaseUrl()));
  if (!offline)
    while (!library->Sender().Synchronized()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  // The half second lets work from the start finish before measuring.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  double percent = 0;
  double attemptsPerMinute = 0;
  double linesPerMinute = 0;
  for (auto _ : state) {
    double cpuBefore = ProcessCpuSeconds();
    int attemptsBefore = library->Sender().SyncAttempts();
    size_t linesBefore = LogLines(dir + "/log/Operation.log");
    auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // For example, 0.6 s of CPU over 60 s of wall time gives 1 percent of one core.
    percent = 100.0 * (ProcessCpuSeconds() - cpuBefore) / wall;
    // For example, 4 more attempts over 120 s give 2 server-information requests per minute.
    attemptsPerMinute = 60.0 * (library->Sender().SyncAttempts() - attemptsBefore) / wall;
    linesPerMinute = 60.0 * static_cast<double>(LogLines(dir + "/log/Operation.log") - linesBefore) / wall;
  }
  // Counters take the values of the last iteration, and there is only one.
  state.counters["cpu_percent_of_one_core"] = percent;
  state.counters["server_info_requests_per_min"] = attemptsPerMinute;
  state.counters["log_lines_per_min"] = linesPerMinute;
  OperationLibrary::SetCurrent(nullptr);
  library.reset();
  std::filesystem::remove_all(dir);
}
// Argument 0 measures the synchronised library, argument 1 the offline one, each for a single idle
// period.
BENCHMARK(BM_IdleCpu)->Arg(0)->Arg(1)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

}  // namespace

// BENCHMARK_MAIN supplies main, which reads flags such as --benchmark_filter.
BENCHMARK_MAIN();
