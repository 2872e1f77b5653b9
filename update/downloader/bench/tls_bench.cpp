// A download over https against the same over plain http, side by side:
// nginx on loopback serves one file (size in MB as argv[1], 200 by default)
// on an http and an https port (certificate of a throwaway CA made with
// openssl), CToolsDownload fetches it from both, interleaved, with one
// connection. Prints the medians and how much longer https takes.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "TestServers.h"
#include "platform/folders.h"

using namespace downloadertest;

namespace {

// Sorts its own copy and takes the element at size / 2, so for an even count it is the upper of
// the two middle values: {1, 2, 3, 4} gives 3.
double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const long long megabytes = argc > 1 ? std::atoll(argv[1]) : 200;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
  // Decimal megabytes: the default 200 gives 200,000,000 bytes, which matches the MB/s column's
  // division by 1e6.
  const long long size = megabytes * 1000 * 1000;
  ScratchDir dir("tlsbench");
  TestCa ca(dir.path());
  const std::string root = dir / "www";
  ::mkdir(root.c_str(), 0755);
  // Setup failures return 2, kept apart from 1, which means a download failed.
  if (!ca.ok() || !WriteRandomFile(root + "/big.bin", size, 7)) return 2;
  const int plain = FreePort(), secure = FreePort();
  ::mkdir((dir / "temp").c_str(), 0755);
  // daemon off keeps nginx in the foreground, so the spawned pid is the server itself and
  // StopChild can end it. The https server presents good.pem with server.key from the CA
  // directory, and both servers serve the same root.
  std::ofstream(dir / "nginx.conf") << (::geteuid() == 0 ? "user root;\n" : "") << "daemon off;\nworker_processes 1;\n"
                                    << "pid " << dir.path() << "/nginx.pid;\nerror_log " << dir.path()
                                    << "/error.log;\nevents { worker_connections 64; }\nhttp {\n  access_log off;\n"
                                    << "  client_body_temp_path " << dir.path() << "/temp;\n  sendfile on;\n"
                                    << "  server { listen 127.0.0.1:" << plain << "; root " << root << "; }\n"
                                    << "  server { listen 127.0.0.1:" << secure << " ssl; root " << root << ";\n"
                                    << "    ssl_certificate " << ca.Dir() << "/good.pem; ssl_certificate_key "
                                    << ca.Dir() << "/server.key; }\n}\n";
  const pid_t nginx = Spawn({"nginx", "-p", dir.path(), "-e", dir / "error.log", "-c", dir / "nginx.conf"});
  // Both ports must answer before any timing starts; on failure the half-started nginx is stopped
  // before returning.
  if (nginx <= 0 || !WaitForPort(plain, 10000) || !WaitForPort(secure, 10000)) {
    std::fprintf(stderr, "nginx did not start\n");
    StopChild(nginx);
    return 2;
  }
  ::setenv("SSL_CERT_FILE", ca.Ca().c_str(), 1);
  const std::string fetch = platform::ProgramDirectory() + "/downloader_fetch";
  const std::string output = dir / "out.bin";
  struct Channel {
    const char* name;
    std::string url;
    std::vector<double> seconds;
    bool ok = true;
  } channels[] = {
      {"http", "http://127.0.0.1:" + std::to_string(plain) + "/big.bin", {}},
      {"https", "https://127.0.0.1:" + std::to_string(secure) + "/big.bin", {}},
  };
  // http and https alternate within each round, so both meet the same page cache and machine load.
  for (int round = 0; round < rounds; ++round) {
    for (Channel& c : channels) {
      ::unlink(output.c_str());
      const auto start = std::chrono::steady_clock::now();
      const pid_t pid = Spawn({fetch, c.url, output, "1"}, "/dev/null");
      int status = 0;
      // The child's exit status is not inspected: a run counts as good when it was reaped and its
      // output has exactly `size` bytes.
      const bool ran = pid > 0 && ::waitpid(pid, &status, 0) == pid;
      // The time is recorded even for a failed run, so the medians include it; the FAILED mark is
      // what flags it.
      c.seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
      c.ok = c.ok && ran && FileSize(output) == size;
    }
  }
  StopChild(nginx);
  std::printf("%lld MB over loopback from nginx, one connection, median of %d runs\n", megabytes, rounds);
  for (const Channel& c : channels) {
    const double s = Median(c.seconds);
    std::printf("%-6s %8.3f s %8.1f MB/s%s\n", c.name, s, size / 1e6 / s, c.ok ? "" : "  FAILED");
  }
  // Ratio of medians: http 2.0 s and https 2.5 s give 1.25, printed as "25.0 % longer"; it goes
  // negative if https is faster.
  const double ratio = Median(channels[1].seconds) / Median(channels[0].seconds);
  std::printf("https takes %.1f %% longer than http\n", (ratio - 1) * 100);
  // 0 only when both channels succeeded in every round.
  return channels[0].ok && channels[1].ok ? 0 : 1;
}
