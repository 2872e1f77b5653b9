// Upgrade benchmark: a full upgrade of a 50 MB package on loopback against
// the reference server, measured from outside the program (wall time to the
// finished page, peak resident memory), compared with the engine alone; and
// the CPU the main window uses while it polls a download that is held back.
//   upgrade_bench [--mb N] [--runs N]
// Uses the real window host when DISPLAY is set, the headless one otherwise.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/folders.h"
#include "platform/registry.h"
#include "testsupport/reference_server.h"

// Declared so Spawn can copy this process's whole environment into each child after its own
// variables.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// A file that cannot be opened gives an empty string, which StatusKb reports as -1 and the log
// checks treat as not yet written.
std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void Write(const std::string& path, const std::string& text) {
  fs::create_directories(fs::path(path).parent_path());
  // Missing parent folders are created first, so callers can write into a release tree that does
  // not exist yet.
  std::ofstream(path, std::ios::binary) << text;
}

// main always passes 200 as loadSpaceTime, the 200 ms the polling measurement reports, and the
// server's base URL as both host and statistics URL.
std::string Configure(const std::string& host, int loadSpaceTime) {
  return "<?xml version='1.0' encoding='UTF-8'?><Configuration><LoadSpaceTime value='" + std::to_string(loadSpaceTime) +
         "'/><ProductName ename='lumora'/><SoftType value='1'/><HostUrl value='" + host + "'/><StatisticsUrl value='" +
         host +
         "'/><Registry><Item name='InstallKey' root='HKLM' sub='Software\\lumora'/>"
         "<Item name='UninstallKey' root='HKLM' "
         "sub='Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\lumoraSetup'/>"
         "</Registry></Configuration>";
}

void Registry(const std::string& dir) {
  using platform::RegRoot;
  // Set before the writes below so they run with the variable pointing at this folder; Spawn
  // passes the same folder to the child.
  setenv("LUMORA_REGISTRY_DIR", dir.c_str(), 1);
  const char* uninstall = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\lumoraSetup";
  platform::RegSetString(RegRoot::LocalMachine, "Software\\lumora", "Channel", "default");
  platform::RegSetString(RegRoot::LocalMachine, uninstall, "DisplayVersion", "1.0.0.0");
  platform::RegSetString(RegRoot::LocalMachine, uninstall, "UninstallString", dir + "/uninstall");
}

// A program folder with the upgrade program (or the engine runner) in it.
std::string ProgramFolder(const std::string& tag, bool withWindows) {
  const std::string bin = platform::ProgramDirectory();
  // Tag plus this process id keeps the engine, upgrade and poll folders apart; remove_all clears a
  // folder left by an earlier process with the same id.
  const std::string dir = fs::temp_directory_path().string() + "/upgrade-bench-" + tag + "-" + std::to_string(getpid());
  fs::remove_all(dir);
  fs::create_directories(dir);
  // Both kinds of folder get the same two libraries; only the programs copied differ.
  for (const char* f : {"libUpdate.so", "libOperation.so"}) fs::copy_file(bin + "/" + f, dir + "/" + f);
  if (withWindows) {
    fs::copy_file(bin + "/Upgrade", dir + "/Upgrade");
    fs::copy_file(bin + "/liblumora_kit.so", dir + "/liblumora_kit.so");
    fs::copy(bin + "/skin", dir + "/skin", fs::copy_options::recursive);
  } else {
    fs::copy_file(bin + "/upgrade_engine_run", dir + "/upgrade_engine_run");
  }
  Registry(dir + "/registry");
  return dir;
}

pid_t Spawn(const std::string& program, const std::vector<std::string>& args, const std::string& dir,
            const std::string& stdoutFile = "/dev/null") {
  // These three come before the inherited environment, so they precede any inherited entries of
  // the same name.
  std::vector<std::string> env = {"LUMORA_REGISTRY_DIR=" + dir + "/registry", "LUMORA_DEBUG_LOG=" + dir + "/debug.log",
                                  "ASAN_OPTIONS=detect_leaks=0"};
  if (!std::getenv("DISPLAY")) env.push_back("LUMORA_KIT_HEADLESS=1");
  for (char** e = environ; *e; ++e) env.push_back(*e);
  std::vector<char*> envp, argv = {const_cast<char*>(program.c_str())};
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  // posix_spawn takes non-const char pointers, so the arguments are copied into strings that live
  // until the spawn call returns.
  std::vector<std::string> copies = args;
  for (auto& a : copies) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Standard output goes to stdoutFile, truncated each time, and standard error is discarded.
  posix_spawn_file_actions_addopen(&actions, 1, stdoutFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// Reads a line of /proc/PID/status such as "VmHWM:   123456 kB"; atol skips the blanks after the
// key and stops at " kB", giving 123456; a missing key or unreadable file gives -1.
long StatusKb(pid_t pid, const char* key) {
  const std::string status = Read("/proc/" + std::to_string(pid) + "/status");
  const size_t at = status.find(key);
  return at == std::string::npos ? -1 : std::atol(status.c_str() + at + std::strlen(key));
}

// utime + stime in clock ticks.
long CpuTicks(pid_t pid) {
  const std::string stat = Read("/proc/" + std::to_string(pid) + "/stat");
  // The last ')' closes the command name, which may itself hold spaces or brackets; skipping ") "
  // starts the stream at field 3, the state.
  const size_t close = stat.rfind(')');
  std::istringstream rest(stat.substr(close + 2));
  std::string field;
  long utime = 0, stime = 0;
  // Field 14 is utime and 15 stime; values 40 and 12 there return 52.
  for (int i = 3; rest >> field; ++i) {
    if (i == 14) utime = std::atol(field.c_str());
    if (i == 15) {
      stime = std::atol(field.c_str());
      break;
    }
  }
  return utime + stime;
}

void Stop(pid_t pid) {
  // SIGTERM first, then up to 50 checks 100 ms apart, about 5 s, before SIGKILL; the final
  // blocking waitpid reaps the child.
  kill(pid, SIGTERM);
  for (int i = 0; i < 50 && waitpid(pid, nullptr, WNOHANG) == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

}  // namespace

int main(int argc, char** argv) {
  int mb = 50, runs = 3;
  // Options are read as name-value pairs; an unknown name skips its value and a trailing lone
  // argument is ignored.
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--mb")) mb = std::atoi(argv[i + 1]);
    if (!std::strcmp(argv[i], "--runs")) runs = std::atoi(argv[i + 1]);
  }
  const std::string bin = platform::ProgramDirectory();
  // Overwrite flag 0 keeps values the caller already set.
  setenv("LUMORA_BIN_DIR", bin.c_str(), 0);
  setenv("LUMORA_TEST_DATA", (fs::temp_directory_path() / "upgrade-bench-data").c_str(), 0);
  lumora::testing::ReferenceServer server;

  // A package that replaces one incompressible file of `mb` megabytes.
  const std::string release = fs::temp_directory_path().string() + "/upgrade-bench-release-" + std::to_string(getpid());
  // mb << 20 is mb MiB: the default 50 gives 52,428,800 bytes, filled by 6,553,600 64-bit values.
  std::string big(static_cast<size_t>(mb) << 20, '\0');
  // Fixed seed, so every run serves the same random, incompressible content.
  std::mt19937_64 random(42);
  for (size_t i = 0; i + 8 <= big.size(); i += 8) {
    const std::uint64_t v = random();
    std::memcpy(&big[i], &v, 8);
  }
  Write(release + "/pkg/data/big.bin", big);
  // Frees the buffer once it is on disk; clear alone would keep the capacity.
  big.clear();
  big.shrink_to_fit();
  // The "*" channel offers 9.9.9 whatever channel is asked for, built from the pkg folder written
  // above.
  server.SetRelease(R"({"channels":{"*":{"version":"9.9.9","package":{"build_from":"pkg","archive":"bench.zip"}}}})",
                    release);

  std::vector<double> engineMs, upgradeMs;
  std::vector<long> peakKb;
  for (int run = 0; run < runs; ++run) {
    const std::string engineDir = ProgramFolder("engine", false);
    const pid_t engine =
        Spawn(engineDir + "/upgrade_engine_run", {server.BaseUrl()}, engineDir, engineDir + "/out.txt");
    int status = 0;
    waitpid(engine, &status, 0);
    const std::string out = Read(engineDir + "/out.txt");
    // An abnormal exit, a non-zero code or a missing result line ends the benchmark with status 1
    // before the upgrade run.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || out.find("engine_ms ") == std::string::npos) {
      std::fprintf(stderr, "engine run failed (%d): %s\n", status, out.c_str());
      return 1;
    }
    // 10 is the length of "engine_ms ", so atof reads the number after it.
    engineMs.push_back(std::atof(out.c_str() + out.find("engine_ms ") + 10));
    fs::remove_all(engineDir);

    const std::string dir = ProgramFolder("upgrade", true);
    Write(dir + "/configure.xml", Configure(server.BaseUrl(), 200));
    // Timing starts before the spawn, so it includes process start-up, while the engine runner
    // times itself from inside its own main.
    const auto begin = Clock::now();
    // The switches go as one comma-separated argument, the form SplitSwitches in CommandLine.cpp
    // splits.
    const pid_t upgrade = Spawn(dir + "/Upgrade", {"-dautoUpgradMode:1,-dskipVerCheck:1"}, dir);
    bool finished = false;
    long peak = 0;
    double startMs = -1;
    // Polls every 20 ms for at most 300 s; finished stays false on timeout or on the early exit
    // below.
    while (Clock::now() - begin < std::chrono::seconds(300)) {
      // VmHWM is the kernel's own high-water mark for the process, so a peak between polls is not
      // lost; a -1 from a failed read never lowers peak.
      peak = std::max(peak, StatusKb(upgrade, "VmHWM:"));
      const std::string log = Read(dir + "/debug.log");
      // Only the first sighting is recorded; startMs stays -1 if the text never appears.
      if (startMs < 0 && log.find("do_download_update_thr") != std::string::npos)
        startMs = std::chrono::duration<double, std::milli>(Clock::now() - begin).count();
      if (log.find("upgrade finished") != std::string::npos) {
        finished = true;
        break;
      }
      // When the log holds this text the wait ends early without marking the run finished.
      if (Read(dir + "/debug.log").find(",错误码:") != std::string::npos) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    upgradeMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - begin).count());
    // Read once more after the loop, before Stop ends the process.
    peak = std::max(peak, StatusKb(upgrade, "VmHWM:"));
    peakKb.push_back(peak);
    Stop(upgrade);
    if (!finished) {
      std::fprintf(stderr, "upgrade did not finish:\n%s\n", Read(dir + "/debug.log").c_str());
      return 1;
    }
    fs::remove_all(dir);
    std::printf(
        "run %d: engine %.0f ms, upgrade %.0f ms (window up and download thread started after %.0f ms), "
        "peak RSS %ld kB\n",
        run + 1, engineMs.back(), upgradeMs.back(), startMs, peakKb.back());
  }
  std::sort(engineMs.begin(), engineMs.end());
  std::sort(upgradeMs.begin(), upgradeMs.end());
  // Median by index size/2: 3 runs give index 1; for an even count the upper middle value is
  // taken.
  const double e = engineMs[engineMs.size() / 2], u = upgradeMs[upgradeMs.size() / 2];
  // Overhead relative to the engine: e = 1000 ms and u = 1200 ms print +20.0%.
  std::printf("median: engine %.0f ms, upgrade %.0f ms (+%.1f%%), peak RSS max %ld kB\n", e, u, (u - e) * 100.0 / e,
              *std::max_element(peakKb.begin(), peakKb.end()));

  // CPU while polling: the package answer is held back 10 s; the main window polls every 200 ms meanwhile.
  server.DelayNext("files/", 1, 10000);
  const std::string dir = ProgramFolder("poll", true);
  Write(dir + "/configure.xml", Configure(server.BaseUrl(), 200));
  const pid_t upgrade = Spawn(dir + "/Upgrade", {"-dautoUpgradMode:1,-dskipVerCheck:1"}, dir);
  // 3 s of start-up plus the 5 s window fits inside the 10 s hold, so the sample falls while the
  // download is still waiting.
  std::this_thread::sleep_for(std::chrono::seconds(3));  // started and polling
  const long ticks0 = CpuTicks(upgrade);
  const auto t0 = Clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(5));
  const long ticks1 = CpuTicks(upgrade);
  const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
  // Ticks divided by ticks per second give seconds: 25 ticks at 100 per second is 0.25 s, which
  // over 5 s prints 5.00% of one core.
  const double cpu = double(ticks1 - ticks0) / sysconf(_SC_CLK_TCK);
  std::printf("polling at 200 ms: %.3f s CPU in %.1f s (%.2f%% of one core)\n", cpu, wall, cpu * 100.0 / wall);
  Stop(upgrade);
  fs::remove_all(dir);
  fs::remove_all(release);
  return 0;
}
