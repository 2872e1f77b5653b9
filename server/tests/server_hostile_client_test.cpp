// Hostile and careless clients, as tables: slow and idle connections,
// forged, replayed and flooding reports, uploads over their quota, a Host
// header that tries to choose the links, and requests to the control surface
// without its token. The server keeps answering others and keeps its bounds.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>
#include <vector>

#include "BufferedExchange.h"
#include "FileUtil.h"
#include "Router.h"
#include "StatsCrypto.h"
#include "TestHttp.h"
#include "testsupport/reference_server.h"

using namespace lumora::servertest;
using lumora::testing::ReferenceServer;
using lumora::testing::ReferenceServerOptions;
using Clock = std::chrono::steady_clock;

namespace {

const std::string kForm = "application/x-www-form-urlencoded";

// Returns a connected loopback socket, or -1 if the socket or the connect fails. A socket that
// fails to connect is closed first.
int Connect(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    if (fd >= 0) ::close(fd);
    return -1;
  }
  return fd;
}

// MSG_NOSIGNAL keeps a connection the server has closed from raising SIGPIPE. Sending simply stops
// at the first error or zero-byte send.
void SendAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

// Reads what arrives within ms; false once the server closed the connection.
bool StillOpen(int fd, int ms, std::string* got = nullptr) {
  // A poll that times out, or fails, counts as still open. Only a readable socket whose recv
  // returns zero or an error counts as closed.
  pollfd p{fd, POLLIN, 0};
  if (::poll(&p, 1, ms) <= 0) return true;
  char buffer[16384];
  ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
  if (n <= 0) return false;
  if (got) got->append(buffer, static_cast<size_t>(n));
  return true;
}

// Returns the server's resident memory in kB from the VmRSS line of /proc status, or -1 when there
// is no such line. stol skips the spaces after the 6-character prefix and stops at the kB unit.
long ServerRssKb(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}

// A server with its own limits plus these settings.
ReferenceServerOptions WithLimits(const std::vector<std::string>& settings) {
  ReferenceServerOptions options;
  // Each setting becomes its own --set pair after the server's own limits.
  options.serverLimits = true;
  for (const std::string& s : settings) options.extraArgs.insert(options.extraArgs.end(), {"--set", s});
  return options;
}

Json::Value Status(ReferenceServer& server) {
  Json::Value status;
  // A body that does not parse leaves status as a null value, so lookups on it give zero values.
  ParseJson(server.Get("_control/status").body, status);
  return status;
}

TEST(HostileClients, AThousandSlowClientsDoNotDelayAFreshRequest) {
  rlimit limit{};
  ::getrlimit(RLIMIT_NOFILE, &limit);
  limit.rlim_cur = limit.rlim_max;
  ::setrlimit(RLIMIT_NOFILE, &limit);
  ASSERT_GE(limit.rlim_cur, 1200u) << "needs more file descriptors";

  ReferenceServer server;
  const int port = server.Port();
  const long rssBefore = ServerRssKb(server.Pid());
  std::vector<int> slow;
  for (int i = 0; i < 1000; ++i) {
    int fd = Connect(port);
    ASSERT_GE(fd, 0) << "connection " << i;
    // The head has no closing blank line, so every one of these requests stays unfinished.
    SendAll(fd, "GET /api/getallclass HTTP/1.1\r\nHost: x\r\n");
    slow.push_back(fd);
  }
  // They trickle one header line a second each, well inside the head deadline.
  std::atomic<bool> stop{false};
  std::thread trickler([&] {
    int round = 0;
    while (!stop) {
      // One extra header line per connection each round. The 1-second pause is taken in 100 ms
      // steps, so stop is noticed quickly.
      for (int fd : slow) SendAll(fd, "X-Slow-" + std::to_string(round) + ": 1\r\n");
      ++round;
      for (int i = 0; i < 10 && !stop; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  });
  long slowest = 0;
  // Eight fresh requests are sent 400 ms apart, over about 3.2 s, and the slowest must take under
  // 1000 ms.
  for (int i = 0; i < 8; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    auto start = Clock::now();
    Answer a = Get(port, "/api/getwallpaper?classid=1&start=0&count=10");
    long ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    EXPECT_EQ(a.status, 200);
    slowest = std::max(slowest, ms);
  }
  const long rssWith = ServerRssKb(server.Pid());
  stop = true;
  trickler.join();
  EXPECT_LT(slowest, 1000) << "a fresh request waited behind the slow clients";
  std::printf("slowest fresh request %ld ms; server memory %ld kB before, %ld kB with 1000 slow clients\n", slowest,
              rssBefore, rssWith);
  for (int fd : slow) ::close(fd);
}

struct DeadlineCase {
  const char* name;
  std::string first;     // sent right after connecting
  std::string trickle;   // sent every 300 ms until the server closes
  bool readAnswerFirst;  // the first bytes are a whole request: take its answer, then idle
};

TEST(HostileClients, HeadBodyAndIdleDeadlinesCloseConnections) {
  ReferenceServerOptions options;
  // The head and body deadlines are 1000 ms and the idle deadline is 500 ms. Every case must see
  // the connection closed within 2500 ms.
  options.extraArgs = {"--set", "server.head_timeout_ms=1000", "--set", "server.keepalive_timeout_ms=500",
                       "--set", "server.body_timeout_ms=1000"};
  ReferenceServer server(options);
  const DeadlineCase cases[] = {
      {"silent after connecting", "", "", false},
      {"a head trickled a line at a time", "GET / HTTP/1.1\r\n", "X-A: b\r\n", false},
      {"a head trickled a byte at a time", "G", "E", false},
      {"idle after an answer", "GET /api/getallclass HTTP/1.1\r\nHost: x\r\n\r\n", "", true},
      {"a body that stalls",
       "POST /api/operation HTTP/1.1\r\nHost: x\r\nContent-Type: " + kForm + "\r\nContent-Length: 100\r\n\r\ntype=1",
       "", false},
  };
  for (const DeadlineCase& c : cases) {
    SCOPED_TRACE(c.name);
    int fd = Connect(server.Port());
    ASSERT_GE(fd, 0);
    auto start = Clock::now();
    SendAll(fd, c.first);
    std::string got;
    if (c.readAnswerFirst) {
      // Reads until the answer's head has arrived or the server closes. Silence alone does not end
      // the loop, because StillOpen reports a timeout as open. The clock then restarts, so only
      // the idle time after the answer is measured.
      while (got.find("\r\n\r\n") == std::string::npos && StillOpen(fd, 200, &got)) {
      }
      EXPECT_EQ(got.rfind("HTTP/1.1 200", 0), 0u) << got;
      start = Clock::now();
    }
    bool open = true;
    // Trickles every 300 ms for up to 5 s. The byte-at-a-time case keeps sending E, so its head
    // never completes and only the head deadline can close it.
    while (open && Clock::now() - start < std::chrono::seconds(5)) {
      if (!c.trickle.empty()) SendAll(fd, c.trickle);
      open = StillOpen(fd, 300);
    }
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    EXPECT_FALSE(open) << "still open after " << took << " ms";
    EXPECT_LT(took, 2500);
    ::close(fd);
  }
  // After all the closed connections, the server still answers a normal request.
  EXPECT_EQ(server.Get("api/getallclass").status, 200);
}

TEST(HostileClients, OversizedHeadsAndBodiesAreRefusedBeforeTheyAreRead) {
  ReferenceServerOptions options;
  options.extraArgs = {"--set", "server.max_body=50000", "--set", "server.max_bodies_in_flight=100000",
                       "--set", "server.max_head=8192"};
  ReferenceServer server(options);
  const std::string multipart = "multipart/form-data; boundary=B";
  struct Case {
    const char* name;
    std::string method, target;
    Headers headers;
    std::string body, contentType;
    int status;
  } cases[] = {
      {"form over max_body", "POST", "/api/operation", {}, std::string(60000, 'a'), kForm, 413},
      {"head over max_head", "GET", "/api/getallclass", {{"X-Big", std::string(9000, 'h')}}, "", "", 431},
      {"upload over the bodies in flight", "POST", "/api/upload", {}, std::string(150000, 'u'), multipart, 503},
      {"form within the limits", "POST", "/api/operation", {}, SignedReport({}), kForm, 200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Answer a = Request(server.Port(), c.method, c.target, c.headers, c.body, c.contentType);
    EXPECT_EQ(a.status, c.status) << a.body;
    // Every refusal must still be a JSON object.
    EXPECT_TRUE(a.json.isObject()) << a.body;
  }  // A body without a length is counted as it arrives.
  // No Content-Length is sent. Ten chunks of 0x4000 bytes make 163840 bytes, over the 100000-byte
  // in-flight limit, so the server must count the body as it arrives and answer 503.
  std::string chunked = "POST /api/upload HTTP/1.1\r\nHost: x\r\nContent-Type: " + multipart +
                        "\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n";
  for (int i = 0; i < 10; ++i) chunked += "4000\r\n" + std::string(0x4000, 'c') + "\r\n";
  chunked += "0\r\n\r\n";
  const std::string answer = RawExchange(server.Port(), chunked);
  EXPECT_EQ(answer.rfind("HTTP/1.1 503", 0), 0u) << answer.substr(0, 80);
  EXPECT_EQ(server.Get("api/getallclass").status, 200);
}

TEST(HostileClients, HostHeaderNeverChoosesTheLinks) {
  ReferenceServer plain;
  ReferenceServerOptions options;
  options.extraArgs = {"--public-url", "https://cdn.example/lumora"};
  ReferenceServer configured(options);
  struct Case {
    const char* host;
  } hosts[] = {{"attacker.example:8080"}, {"127.0.0.1:1"}, {"evil"}, {"[::1]:99"}};
  for (const Case& c : hosts) {
    SCOPED_TRACE(c.host);
    // The plain server's links must start with its own base URL, and the configured server's with
    // the public URL plus a slash, whatever the Host header says.
    for (auto [server, base] : {std::pair<ReferenceServer*, std::string>{&plain, plain.BaseUrl()},
                                {&configured, "https://cdn.example/lumora/"}}) {
      Answer a = Get(server->Port(), "/api/getwallpaper?classid=1&start=0&count=1", {{"Host", c.host}});
      ASSERT_EQ(a.status, 200);
      EXPECT_EQ(a.json["data"][0]["url"].asString().rfind(base, 0), 0u) << a.json["data"][0]["url"].asString();
    }
  }
}

struct LimitCase {
  const char* name;
  std::vector<std::string> settings;
  std::vector<std::string> cids;  // one report each, in order
  // The expected ret_code for each report, at the same index as cids.
  std::vector<int> retCodes;
};

TEST(HostileClients, ReportRateLimitsPerAddressAndPerCid) {
  // A refill of 0.01 per second adds one report per 100 s, so only the burst counts here: the
  // fourth address report and the third report for cid A get 429. In the per cid case, four
  // reports come from one address and three pass, so a rate of 0 must switch that limit off.
  const LimitCase cases[] = {
      {"per address",
       {"limits.reports_per_second_per_address=0.01", "limits.report_burst_per_address=3",
        "limits.reports_per_second_per_cid=0"},
       {"A", "B", "C", "D"},
       {0, 0, 0, 429}},
      {"per cid",
       {"limits.reports_per_second_per_address=0", "limits.reports_per_second_per_cid=0.01",
        "limits.report_burst_per_cid=2"},
       {"A", "A", "A", "B"},
       {0, 0, 429, 0}},
  };
  for (const LimitCase& c : cases) {
    SCOPED_TRACE(c.name);
    ReferenceServer server(WithLimits(c.settings));
    for (size_t i = 0; i < c.cids.size(); ++i) {
      ReportForm f;
      f.cid = c.cids[i];
      // Distinct dtimes keep the reports from being identical.
      f.dtime = std::to_string(1700000000000LL + static_cast<long long>(i));
      Answer a = Request(server.Port(), "POST", "/api/operation", {}, SignedReport(f), kForm);
      EXPECT_EQ(a.json["ret_code"].asInt(), c.retCodes[i]) << i << ": " << a.body;
    }
    // Each case must count exactly one refused report.
    EXPECT_EQ(Status(server)["counters"]["reports_rate_limited"].asInt(), 1);
  }
}

TEST(HostileClients, FloodOfForgedReportsIsCountedNotKept) {
  ReferenceServerOptions options;
  options.extraArgs = {"--set", "control.received_log_bytes=65536"};
  ReferenceServer server(options);
  const long rssBefore = ServerRssKb(server.Pid());
  ReportForm forged;
  // A 200000-byte payload with a wrong signature. 100 posts carry about 20 MB, yet the received
  // log may hold at most 65536 bytes.
  forged.json = "{\"x\":\"" + std::string(200000, 'a') + "\"}";
  forged.tamper = true;
  const std::string form = SignedReport(forged);
  constexpr int kPosts = 100;
  for (int i = 0; i < kPosts; ++i) {
    Answer a = Request(server.Port(), "POST", "/api/operation", {}, form, kForm);
    ASSERT_EQ(a.json["ret_code"].asInt(), 403) << a.body;
  }
  Json::Value status = Status(server);
  EXPECT_LE(status["received_bytes"].asUInt64(), 65536u);
  EXPECT_EQ(status["counters"]["reports_bad_signature"].asInt(), kPosts);
  EXPECT_EQ(status["counters"]["reports_accepted"].asInt(), 0);
  // A legitimate report still gets through and is kept.
  EXPECT_EQ(Request(server.Port(), "POST", "/api/operation", {}, SignedReport({}), kForm).json["ret_code"].asInt(), 0);
  std::printf("server memory %ld kB before, %ld kB after %d forged reports of 200 kB\n", rssBefore,
              ServerRssKb(server.Pid()), kPosts);
}

// Builds a multipart body with boundary B: the cid, the content's MD5 in hex, and the file itself.
std::string UploadBody(const std::string& content, const std::string& cid) {
  return "--B\r\nContent-Disposition: form-data; name=\"cid\"\r\n\r\n" + cid +
         "\r\n--B\r\nContent-Disposition: form-data; name=\"filemd5\"\r\n\r\n" + lumora::server::Md5Hex(content) +
         "\r\n--B\r\nContent-Disposition: form-data; name=\"file\"; filename=\"f\"\r\n\r\n" + content + "\r\n--B--\r\n";
}

TEST(HostileClients, UploadQuotasPerClientAndInTotal) {
  struct Upload {
    size_t size;
    const char* cid;
    int retCode;
  };
  // All uploads come from one address. The expectations count them against one client quota even
  // though their cids differ, and refused uploads do not count. For the per client case: 300000
  // passes; 300000 more would make 600000, over 500000, so it is refused; 100000 brings the total
  // to 400000 and passes. For the total case: 300000, then a refused 300000, then 40000 brings the
  // total to 340000, under 350000.
  struct QuotaCase {
    const char* name;
    std::vector<std::string> settings;
    std::vector<Upload> uploads;
  } cases[] = {
      {"per client",
       {"limits.upload_quota_per_client=500000", "limits.upload_quota_total=0"},
       {{300000, "A", 0}, {300000, "B", 429}, {100000, "C", 0}}},
      {"in total",
       {"limits.upload_quota_per_client=0", "limits.upload_quota_total=350000"},
       {{300000, "A", 0}, {300000, "B", 429}, {40000, "C", 0}}},
  };
  for (const QuotaCase& c : cases) {
    SCOPED_TRACE(c.name);
    ReferenceServer server(WithLimits(c.settings));
    char fill = 'a';
    for (const Upload& u : c.uploads) {
      // A new fill letter per upload gives each content its own MD5.
      const std::string content(u.size, fill++);
      Answer a = Request(server.Port(), "POST", "/api/upload", {}, UploadBody(content, u.cid),
                         "multipart/form-data; boundary=B");
      EXPECT_EQ(a.json["ret_code"].asInt(), u.retCode) << u.cid << ": " << a.body;
      // The file lookup must know the MD5 exactly when the upload was accepted.
      const bool known =
          Get(server.Port(), "/api/file/?filemd5=" + lumora::server::Md5Hex(content)).json["ret_code"].asInt() == 0;
      EXPECT_EQ(known, u.retCode == 0);
    }
  }
}

TEST(HostileClients, ControlSurfaceWantsTokenJsonAndConfinedFolders) {
  ReferenceServer server;
  const std::string token = server.ControlToken();
  ASSERT_EQ(token.size(), 32u);
  const std::string release = R"({"channels":{"*":{"version":"2.0"}}})";
  struct Case {
    const char* name;
    std::string target;
    std::string token;
    std::string contentType;
    std::string body;
    int status;
  } cases[] = {
      {"no token", "/_control/reset", "", "", "", 403},
      {"wrong token", "/_control/reset", std::string(32, '0'), "", "", 403},
      {"token of another length", "/_control/reset", token + "0", "", "", 403},
      {"text body", "/_control/release", token, "text/plain", release, 415},
      {"form body", "/_control/release", token, kForm, release, 415},
      {"release from the root folder", "/_control/release?dir=/", token, "application/json", release, 403},
      {"release leaving the data folder", "/_control/release?dir=../../../..", token, "application/json", release, 403},
      {"package built from /etc", "/_control/release", token, "application/json",
       R"({"channels":{"*":{"version":"2.0","package":{"build_from":"/etc"}}}})", 403},
      {"data file from outside", "/_control/release", token, "application/json",
       R"({"channels":{"*":{"version":"2.0","data_update":[{"filename":"p","version":"2.0","source":"/etc/passwd"}]}}})",
       403},
      {"right token and JSON", "/_control/release", token, "application/json", release, 200},
      {"right token, no body", "/_control/reset", token, "", "", 200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Headers headers;
    if (!c.token.empty()) headers.push_back({"X-Lumora-Control-Token", c.token});
    // Cases with a body are POSTed; the rest are GET.
    Answer a = Request(server.Port(), c.body.empty() ? "GET" : "POST", c.target, headers, c.body, c.contentType);
    EXPECT_EQ(a.status, c.status) << a.body;
  }
}

// The control surface answers only on a loopback listener, whatever the
// connection's own addresses are.
TEST(HostileClients, ControlSurfaceRefusesOnANonLoopbackListener) {
  using namespace lumora::server;
  const char* root = std::getenv("LUMORA_TEST_DATA");
  ServerOptions options;
  // Services and Router run in-process with buffered requests, so no socket is opened. The
  // listener's loopback flag is passed in directly.
  options.dataDir =
      MakeDirs(std::string(root && *root ? root : "/tmp") + "/server-hostile-" + std::to_string(::getpid()));
  options.testControl = true;
  options.controlToken = "0123456789abcdef0123456789abcdef";
  options.wallpaperCount = 10;
  Services services(options);
  Router router(services);
  for (bool loopback : {false, true}) {
    SCOPED_TRACE(loopback ? "loopback listener" : "listener on all addresses");
    BufferedResponse response;
    BufferedRequest request("", Poco::Net::SocketAddress("127.0.0.1", 4000), Poco::Net::SocketAddress("127.0.0.1", 80),
                            loopback, response);
    request.setMethod("GET");
    request.setURI("/_control/status");
    request.set("X-Lumora-Control-Token", options.controlToken);
    router.Handle(request, response);
    // Both addresses are loopback in every case, so only the listener flag decides between 200 and
    // 403.
    EXPECT_EQ(response.Collect(false).status, loopback ? 200 : 403);
  }
}

}  // namespace
