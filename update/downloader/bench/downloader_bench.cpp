// Throughput of CToolsDownload against `curl -o` on loopback, and its peak
// memory. Serves one 200 MB file (size in MB as argv[1]) from nginx and
// downloads it with curl, with 1 connection and with 4, each in a child
// process (peak memory = the child's ru_maxrss). Prints a table and the
// ratios; exits 1 when a downloader run fails or peaks at 16 MB or more.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "TestServers.h"
#include "platform/folders.h"

using namespace downloadertest;

namespace {

struct Run {
  double seconds = 0;
  long maxRssKb = 0;
  bool ok = false;
};

Run RunChild(const std::vector<std::string>& argv, const std::string& output, long long size) {
  ::unlink(output.c_str());
  ::sync();  // start every run without the previous run's dirty pages
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = Spawn(argv, "/dev/null");
  Run run;
  int status = 0;
  rusage usage{};
  if (pid <= 0 || ::wait4(pid, &status, 0, &usage) != pid) return run;
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run.maxRssKb = usage.ru_maxrss;
  run.ok = WIFEXITED(status) && FileSize(output) == size && (WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == 7);
  ::unlink(output.c_str());
  return run;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const long long megabytes = argc > 1 ? std::atoll(argv[1]) : 200;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
  const long long size = megabytes * 1000 * 1000;
  ScratchDir dir("dlbench");
  const std::string root = dir / "www";
  std::system(("mkdir -p '" + root + "/files'").c_str());
  if (!WriteRandomFile(root + "/files/big.bin", size, 5)) return 2;
  NginxServer nginx(dir.path(), root);
  if (!nginx.ok()) {
    std::fprintf(stderr, "nginx did not start\n");
    return 2;
  }
  const std::string url = nginx.Url("/files/big.bin");
  const std::string output = dir / "out.bin";
  const std::string fetch = platform::ProgramDirectory() + "/downloader_fetch";

  struct Tool {
    const char* name;
    std::vector<std::string> argv;
    std::vector<double> seconds;
    long maxRssKb = 0;
    bool ok = true;
  } tools[] = {
      {"curl -o", {"curl", "-s", "-o", output, url}, {}},
      {"CToolsDownload, 1 connection", {fetch, url, output, "1"}, {}},
      {"CToolsDownload, 4 connections", {fetch, url, output, "4"}, {}},
      {"CToolsDownload, 10 connections", {fetch, url, output, "10"}, {}},
  };
  for (int round = 0; round < rounds; ++round) {
    for (Tool& tool : tools) {  // interleaved so the page cache treats everyone alike
      const Run run = RunChild(tool.argv, output, size);
      tool.ok = tool.ok && run.ok;
      tool.seconds.push_back(run.seconds);
      tool.maxRssKb = std::max(tool.maxRssKb, run.maxRssKb);
    }
  }
  const double curlSeconds = Median(tools[0].seconds);
  std::printf("%lld MB over loopback from nginx, median of %d runs\n", megabytes, rounds);
  std::printf("%-32s %10s %10s %12s %10s\n", "", "seconds", "MB/s", "vs curl", "peak MB");
  bool pass = true;
  for (std::size_t i = 0; i < sizeof tools / sizeof tools[0]; ++i) {
    const Tool& tool = tools[i];
    const double seconds = Median(tool.seconds);
    std::printf("%-32s %10.3f %10.1f %11.2fx %10.1f%s\n", tool.name, seconds, size / 1e6 / seconds,
                curlSeconds / seconds, tool.maxRssKb / 1024.0, tool.ok ? "" : "  FAILED");
    if (i > 0 && (!tool.ok || tool.maxRssKb >= 16 * 1024)) pass = false;
  }
  return pass ? 0 : 1;
}
