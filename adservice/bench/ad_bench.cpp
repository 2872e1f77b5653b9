// Benchmark program of the ad service: memory and CPU of a host program with
// the service idle between popups and with a popup open (compared with the
// same program without the service), whether WebKit's processes outlive the
// popup, and how long Uninstance takes while the ad server hangs.
//   adservice_bench [SECONDS]       (needs DISPLAY; SECONDS per measurement, default 10)
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "adservice/ADService.h"
#include "kit/host/HeadlessHost.h"
#include "operation/operation.h"
#include "platform/encoding.h"
#include "platform/process.h"
#include "testsupport/reference_server.h"

namespace {

using lumora::testing::ReferenceServer;
using lumora::testing::ReferenceServerOptions;

// The directory of this executable, taken from /proc/self/exe by cutting the last path element.
// readlink writes no terminator, so n sets the length. If readlink fails, exe is empty and
// substr(0, npos) gives an empty string.
std::string BinDir() {
  char path[4096];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  std::string exe(path, n > 0 ? static_cast<size_t>(n) : 0);
  return exe.substr(0, exe.rfind('/'));
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Resident memory in kB from the VmRSS line; stol skips the blanks after "VmRSS:" and stops at "
// kB". 0 when there is no such line.
long RssKb(int pid) {
  std::istringstream status(ReadFile("/proc/" + std::to_string(pid) + "/status"));
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  return 0;
}

// User plus system CPU time in clock ticks, which are fields 14 and 15 of /proc/<pid>/stat. The
// command name in field 2 is in parentheses and may hold spaces, so reading starts after the last
// ')' plus its space; the first token there is field 3, so i starts at 3.
long CpuTicks(int pid) {
  const std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
  const size_t close = stat.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream rest(stat.substr(close + 2));
  std::string field;
  long utime = 0, stime = 0;
  for (int i = 3; rest >> field; ++i) {
    if (i == 14) utime = std::stol(field);
    if (i == 15) {
      stime = std::stol(field);
      break;
    }
  }
  return utime + stime;
}

// out grows while it is walked, so each child found is searched for children in turn, giving the
// whole tree from one snapshot of the process list.
std::vector<int> Descendants(int pid) {
  std::vector<int> out{pid};
  const auto all = platform::ListProcesses();
  for (size_t i = 0; i < out.size(); ++i)
    for (const auto& p : all)
      if (p.parentPid == out[i]) out.push_back(p.pid);
  return out;
}

struct Figures {
  long hostRssKb = 0;
  long treeRssKb = 0;
  double hostCpuPercent = 0;
  double treeCpuPercent = 0;
  size_t processes = 0;
};

// The start sum covers the tree present at the start and the end sum the tree present at the end.
// RSS and the process count are read once, at the end.
Figures Measure(int pid, int seconds) {
  auto sum = [](const std::vector<int>& pids, long (*f)(int)) {
    long total = 0;
    for (int p : pids) total += f(p);
    return total;
  };
  const std::vector<int> before = Descendants(pid);
  const long hostStart = CpuTicks(pid), treeStart = sum(before, CpuTicks);
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  const std::vector<int> after = Descendants(pid);
  Figures f;
  // With 100 ticks per second and 10 s, ticks is 1000, so 50 ticks used gives 5 % of one core.
  const double ticks = static_cast<double>(sysconf(_SC_CLK_TCK)) * seconds;
  f.hostCpuPercent = 100.0 * (CpuTicks(pid) - hostStart) / ticks;
  f.treeCpuPercent = 100.0 * (sum(after, CpuTicks) - treeStart) / ticks;
  f.hostRssKb = RssKb(pid);
  f.treeRssKb = sum(after, RssKb);
  f.processes = after.size();
  return f;
}

// Rereads the whole file every 100 ms until text appears; false once ms have passed.
bool WaitForText(const std::string& file, const std::string& text, int ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (ReadFile(file).find(text) == std::string::npos) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return true;
}

void Print(const char* what, const Figures& f) {
  std::printf("%-44s host RSS %7.1f MB  all processes %7.1f MB (%zu)  CPU host %5.2f %%  all %5.2f %%\n", what,
              f.hostRssKb / 1024.0, f.treeRssKb / 1024.0, f.processes, f.hostCpuPercent, f.treeCpuPercent);
}

// Runs the host program for channel and measures it once `ready` appears in its debug log.
Figures RunHost(const ReferenceServer& server, const std::string& dir, const std::string& channel,
                const std::vector<std::string>& extra, const std::string& ready, int seconds, int* pid = nullptr) {
  // Each channel gets its own debug log in dir, set in the environment before the program starts.
  const std::string log = dir + "/debug-" + channel + ".log";
  setenv("LUMORA_DEBUG_LOG", log.c_str(), 1);
  // The mutex name comes from this benchmark's pid, the same name the in-process service uses
  // below.
  std::vector<std::string> args{server.BaseUrl(), channel, "--mutex", "lumora-ad-bench-" + std::to_string(getpid())};
  args.insert(args.end(), extra.begin(), extra.end());
  const int host = platform::StartProgram(BinDir() + "/adservice_host", args);
  Figures f;
  // Without a ready text there is a fixed 3 s wait. A ready text that never appears is only
  // reported, and the measurement goes on.
  if (ready.empty()) std::this_thread::sleep_for(std::chrono::seconds(3));
  else if (!WaitForText(log, ready, 120000))
    std::fprintf(stderr, "%s: never saw \"%s\"\n", channel.c_str(), ready.c_str());
  std::this_thread::sleep_for(std::chrono::seconds(2));  // settle
  f = Measure(host, seconds);
  // When pid is given, the host keeps running and the caller must stop it.
  if (pid) {
    *pid = host;
    return f;
  }
  kill(host, SIGTERM);
  platform::WaitProcess(host, 30000);
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  // A non-numeric argument gives 0 from atoi and then 1 s.
  const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
  // With overwrite 0, a LUMORA_BIN_DIR or LUMORA_TEST_DATA already set is kept; the program and
  // registry directories are always this run's directory.
  setenv("LUMORA_BIN_DIR", BinDir().c_str(), 0);
  char dirTemplate[] = "/tmp/adservice-bench-XXXXXX";
  const std::string dir = mkdtemp(dirTemplate);
  setenv("LUMORA_TEST_DATA", dir.c_str(), 0);
  setenv("LUMORA_PROGRAM_DIR", dir.c_str(), 1);
  setenv("LUMORA_REGISTRY_DIR", dir.c_str(), 1);
  // "idle" waits 3600000 ms before the first popup, so no popup shows while it is measured;
  // "quick" shows one after 500 ms.
  std::ofstream(dir + "/server.ini") << "[ads.idle]\nss = 3600000\nti = 3600000\nadt = 3\nurls = ads/1.html\n"
                                     << "[ads.quick]\nss = 500\nti = 3600000\nadt = 3\nurls = ads/1.html\n";
  ReferenceServerOptions options;
  options.configFile = dir + "/server.ini";
  ReferenceServer server(options);

  std::printf("ad service benchmark, %d s per measurement\n", seconds);
  const Figures base = RunHost(server, dir, "idle", {"--no-ads"}, "", seconds);
  Print("host program without the ad service", base);
  const Figures idle = RunHost(server, dir, "idle", {}, "_RequestProc succeed", seconds);
  Print("ad service idle between popups", idle);
  std::printf("%-44s %+.1f MB RSS, %+.2f %% CPU\n", "  idle service adds", (idle.hostRssKb - base.hostRssKb) / 1024.0,
              idle.hostCpuPercent - base.hostCpuPercent);
  int host = 0;
  // The popup closes after (seconds + 4) s, 14 s for 10, which outlasts the 2 s settle and 10 s
  // measurement after "popup visible".
  const Figures open = RunHost(server, dir, "quick", {"--close-after", std::to_string((seconds + 4) * 1000)},
                               "popup visible", seconds, &host);
  Print("popup open on a simple page", open);
  // A 3 s pause and a short measurement after the close show whether the descendant processes went
  // away with the popup.
  WaitForText(dir + "/debug-quick.log", "popup closed", 60000);
  std::this_thread::sleep_for(std::chrono::seconds(3));
  const Figures closed = Measure(host, 2);
  Print("after the popup closed", closed);
  kill(host, SIGTERM);
  platform::WaitProcess(host, 30000);

  // Uninstance while the ad server holds the request (in this process, headless windows).
  setenv("LUMORA_KIT_HEADLESS", "1", 1);
  kit::HeadlessHost::Install();
  server.DelayNext("ad_popup_config.php", -1, 60000);
  std::vector<double> ms;
  for (int i = 0; i < 20; ++i) {
    orinad::ADServiceOptions o;
    o.mutexName = "lumora-ad-bench-" + std::to_string(getpid());
    orinad::CADService* service = orinad::CADService::Instance(o);
    service->Start(platform::Utf8ToWide(server.BaseUrl()).c_str(), L"quick");
    // Gives the requester thread time to reach its held request before Uninstance.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const auto start = std::chrono::steady_clock::now();
    orinad::CADService::Uninstance();
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  // After sorting, element 10 of the 20 is the median and the last is the maximum.
  std::sort(ms.begin(), ms.end());
  std::printf("%-44s median %.2f ms, max %.2f ms (20 runs)\n", "Uninstance with a hanging ad server", ms[ms.size() / 2],
              ms.back());
  server.ResetControl();
  std::system(("rm -rf '" + dir + "'").c_str());
  return 0;
}
