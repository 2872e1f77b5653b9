// Reports stored per second into SQLite and into PostgreSQL (one and two
// servers), and the memory of one server under 1,000 idle connections.
// Starts everything itself on loopback; prints one line per figure.
//   LUMORA_BIN_DIR=build-release/bin build-release/bin/server_store_bench [REPORTS]
#include <Poco/Net/HTTPClientSession.h>
#include <Poco/Net/HTTPRequest.h>
#include <Poco/Net/HTTPResponse.h>
#include <Poco/StreamCopier.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "PostgresCluster.h"
#include "PostgresReportStore.h"
#include "SqliteReportStore.h"
#include "TestHttp.h"
#include "testsupport/reference_server.h"

using namespace lumora::servertest;
using lumora::testing::ReferenceServer;
using lumora::testing::ReferenceServerOptions;

namespace {

// The number of client threads, each with its own kept-alive session, used by every PostAll run.
constexpr int kClients = 16;

// Resident memory of a process in kB, read from the VmRSS line of /proc/<pid>/status; std::stol
// skips the spaces after the label and stops at " kB". It returns -1 when the file cannot be read
// or has no such line.
long RssKb(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}

// Posts every form once over kClients kept-alive connections spread over the
// servers; returns reports per second.
double PostAll(const std::vector<std::string>& forms, const std::vector<int>& ports, std::atomic<int>& failures) {
  // A shared cursor: each thread takes the next unposted index, so every form is sent exactly once
  // however the work splits between threads.
  std::atomic<size_t> next{0};
  auto start = std::chrono::steady_clock::now();
  std::vector<std::thread> threads;
  for (int c = 0; c < kClients; ++c) {
    threads.emplace_back([&, c] {
      // Thread c talks to ports[c % ports.size()], so with two servers the connections split
      // evenly between them.
      Poco::Net::HTTPClientSession session("127.0.0.1", static_cast<Poco::UInt16>(ports[c % ports.size()]));
      session.setKeepAlive(true);
      for (size_t i = next++; i < forms.size(); i = next++) {
        try {
          Poco::Net::HTTPRequest request("POST", "/api/operation", Poco::Net::HTTPMessage::HTTP_1_1);
          request.setContentType("application/x-www-form-urlencoded");
          request.setContentLength64(static_cast<Poco::Int64>(forms[i].size()));
          request.setKeepAlive(true);
          session.sendRequest(request) << forms[i];
          Poco::Net::HTTPResponse response;
          std::string body;
          Poco::StreamCopier::copyToString(session.receiveResponse(response), body);
          // A reply counts as accepted only when its body contains "ret_code":0. Any other reply
          // adds one failure, and the loop goes on.
          if (body.find("\"ret_code\":0") == std::string::npos) ++failures;
        } catch (const std::exception&) {
          ++failures;
          // After an exception the session is reset, so the next form opens a fresh connection
          // instead of reusing a broken one.
          session.reset();
        }
      }
    });
  }
  for (std::thread& t : threads) t.join();
  // The rate covers thread start, connecting and every post; with no forms it is 0.
  return forms.size() / std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::vector<std::string> Forms(int count, const std::string& tag) {
  std::vector<std::string> forms;
  for (int i = 0; i < count; ++i) {
    ReportForm f;
    // cid cycles through 1000 values per tag, and the tag keeps different runs from sharing cids.
    f.cid = "BENCH-" + tag + "-" + std::to_string(i % 1000);
    f.dtime = std::to_string(1700000000000LL + i);
    f.json = R"({"oinfo":[{"1009":{"100005":")" + std::to_string(i) + R"(","100006":"set"}}]})";
    forms.push_back(SignedReport(f));
  }
  return forms;
}

}  // namespace

int main(int argc, char** argv) {
  // The report count comes from the first argument, 20000 by default. std::atoi gives 0 for text
  // that is not a number.
  const int reports = argc > 1 ? std::atoi(argv[1]) : 20000;
  if (!std::getenv("LUMORA_BIN_DIR")) {
    std::fprintf(stderr, "set LUMORA_BIN_DIR to the folder of lumora-server\n");
    return 2;
  }
  // Raises the soft open-file limit to the hard one, so the 1000 idle sockets below and the client
  // connections fit.
  rlimit limit{};
  ::getrlimit(RLIMIT_NOFILE, &limit);
  limit.rlim_cur = limit.rlim_max;
  ::setrlimit(RLIMIT_NOFILE, &limit);
  ReferenceServerOptions plain;
  plain.testControl = false;  // as in service: no received log
  std::printf("%u cores, %d reports, %d client connections\n", std::thread::hardware_concurrency(), reports, kClients);

  {
    ReferenceServer server(plain);
    // One request is answered before the baseline memory is read.
    Get(server.Port(), "/api/getallclass");
    const long idle = RssKb(server.Pid());
    std::vector<int> sockets;
    for (int i = 0; i < 1000; ++i) {
      int fd = ::socket(AF_INET, SOCK_STREAM, 0);
      sockaddr_in a{};
      a.sin_family = AF_INET;
      a.sin_port = htons(static_cast<uint16_t>(server.Port()));
      a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      // Only sockets whose connect succeeded are kept and counted in the printed figure.
      if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) sockets.push_back(fd);
    }
    // Waits a second so the server has taken in the connections before memory is read again.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    std::printf("memory of one server: %ld kB, with %zu idle connections %ld kB\n", idle, sockets.size(),
                RssKb(server.Pid()));
    for (int fd : sockets) ::close(fd);
  }

  std::atomic<int> failures{0};
  {
    // Each server lives in its own block, so it is destroyed before the next measurement starts.
    ReferenceServer server(plain);
    double rate = PostAll(Forms(reports, "sqlite"), {server.Port()}, failures);
    // Opens the database file this server wrote, to print how many reports were actually stored.
    lumora::server::SqliteReportStore store(server.DataDir() + "/reports.db");
    std::printf("SQLite, one server:        %8.0f reports/s (%lld stored)\n", rate, store.CountReports());
  }
  PostgresCluster cluster;
  for (int servers : {1, 2}) {
    // Each server count gets its own database in the same cluster, so the stored counts of the two
    // runs stay apart.
    const std::string url = cluster.Url("bench" + std::to_string(servers));
    ReferenceServerOptions options = plain;
    options.extraArgs = {"--database", url, "--set", "server.database_connections=16"};
    std::vector<std::unique_ptr<ReferenceServer>> running;
    std::vector<int> ports;
    for (int i = 0; i < servers; ++i) {
      running.push_back(std::make_unique<ReferenceServer>(options));
      ports.push_back(running.back()->Port());
    }
    double rate = PostAll(Forms(reports, "pg" + std::to_string(servers)), ports, failures);
    lumora::server::PostgresReportStore store(url, 1);
    std::printf("PostgreSQL, %d server(s):   %8.0f reports/s (%lld stored)\n", servers, rate, store.CountReports());
  }
  if (failures) std::printf("%d reports not accepted\n", failures.load());
  // failures adds up over all three runs, and any failure makes the exit status 1.
  return failures ? 1 : 0;
}
