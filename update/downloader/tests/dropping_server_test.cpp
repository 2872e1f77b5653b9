// A loopback server that misbehaves on purpose: it drops the connection in the
// middle of a body, answers garbage or nothing. The download is retried and
// completes, or fails cleanly with Error once its retries are used up.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <functional>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "download_harness.h"
#include "TestServers.h"

using namespace downloadertest;

namespace {

// What the server does with one request.
struct Answer {
  enum Kind { Body, Garbage, Nothing } kind = Body;
  long long bodyBytes = -1;  // Body: bytes of the body sent before closing; -1 all
};

// Whether the server announces Accept-Ranges and whether it then honours Range.
enum class Ranges { None, Honoured, Ignored };

class MisbehavingServer {
 public:
  // `policy(requestIndex)` decides each answer; requests are counted from 0.
  MisbehavingServer(std::string body, Ranges ranges, std::function<Answer(int)> policy)
      : body_(std::move(body)), ranges_(ranges), policy_(std::move(policy)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    int on = 1;
    ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    ::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(listener_, 16);
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    acceptor_ = std::thread([this] { AcceptLoop(); });
  }
  ~MisbehavingServer() {
    stop_ = true;
    acceptor_.join();
    for (std::thread& t : handlers_) t.join();
    ::close(listener_);
  }
  std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/file.bin"; }
  std::vector<long long> RangeStarts() {  // -1 for a request without Range
    std::lock_guard<std::mutex> lock(mutex_);
    return rangeStarts_;
  }

 private:
  void AcceptLoop() {
    while (!stop_) {
      pollfd p{listener_, POLLIN, 0};
      if (::poll(&p, 1, 100) <= 0) continue;
      const int fd = ::accept(listener_, nullptr, nullptr);
      if (fd < 0) continue;
      int index;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        index = requests_++;
      }
      handlers_.emplace_back([this, fd, index] { Serve(fd, index); });
    }
  }

  void Serve(int fd, int index) {
    std::string request;
    char buffer[4096];
    while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536) {
      const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      request.append(buffer, static_cast<std::size_t>(n));
    }
    long long from = -1;
    const std::size_t at = request.find("Range: bytes=");
    if (at != std::string::npos) from = std::atoll(request.c_str() + at + 13);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      rangeStarts_.push_back(from);
    }
    const Answer answer = policy_(index);
    const long long total = static_cast<long long>(body_.size());
    std::string head;
    if (answer.kind == Answer::Garbage) {
      head = std::string("\x01\x02 this is not HTTP\r\n\r\n", 22);
    } else if (answer.kind == Answer::Body) {
      const long long start = ranges_ == Ranges::Honoured && from > 0 ? from : 0;
      head = start > 0 ? "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes " + std::to_string(start) + "-" +
                             std::to_string(total - 1) + "/" + std::to_string(total) + "\r\n"
                       : "HTTP/1.1 200 OK\r\n";
      head += "Content-Length: " + std::to_string(total - start) + "\r\n";
      if (ranges_ != Ranges::None) head += "Accept-Ranges: bytes\r\n";
      head += "Connection: close\r\n\r\n";
      const long long count = answer.bodyBytes < 0 ? total - start : std::min(answer.bodyBytes, total - start);
      head += body_.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(count));
    }
    for (std::size_t sent = 0; sent < head.size();) {
      const ssize_t n = ::send(fd, head.data() + sent, head.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) break;
      sent += static_cast<std::size_t>(n);
    }
    ::close(fd);
  }

  std::string body_;
  Ranges ranges_;
  std::function<Answer(int)> policy_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread acceptor_;
  std::vector<std::thread> handlers_;  // touched by the acceptor only, joined after it
  std::mutex mutex_;
  int requests_ = 0;
  std::vector<long long> rangeStarts_;
};

std::string Body(std::size_t size) {
  std::string body(size, '\0');
  for (std::size_t i = 0; i < size; ++i) body[i] = static_cast<char>((i * 7919) >> 3);
  return body;
}

TEST(MisbehavingServer, DroppedOrBrokenAnswersAreRetriedOrFailCleanly) {
  const std::string body = Body(300 * 1024);
  struct Case {
    const char* what;
    Ranges ranges;
    int connections;
    std::function<Answer(int)> policy;
    int maxRetries;
    DownloadState final;
    std::vector<long long> rangeStarts;  // Range start of every request the server saw, -1 none
  } cases[] = {
      {"drops mid-body, ranges: resumes at the cut",
       Ranges::Honoured,
       1,
       [](int i) {
         return i == 0 ? Answer{Answer::Body, 100 * 1024} : Answer{};
       },
       -1,
       DownloadState::Complete,
       {-1, 100 * 1024}},
      {"drops mid-body, no ranges: starts over",
       Ranges::None,
       1,
       [](int i) {
         return i == 0 ? Answer{Answer::Body, 100 * 1024} : Answer{};
       },
       -1,
       DownloadState::Complete,
       {-1, -1}},
      {"closes before answering, then serves",
       Ranges::Honoured,
       1,
       [](int i) { return i == 0 ? Answer{Answer::Nothing} : Answer{}; },
       -1,
       DownloadState::Complete,
       {-1, -1}},
      {"always drops: gives up after 3 retries",
       Ranges::Honoured,
       1,
       [](int) {
         return Answer{Answer::Body, 10 * 1024};
       },
       3,
       DownloadState::Error,
       {-1, 10 * 1024, 20 * 1024, 30 * 1024}},
      // Not HTTP at all (libcurl: protocol not supported): no use asking again.
      {"garbage answer: the URL is given up",
       Ranges::Honoured,
       1,
       [](int) { return Answer{Answer::Garbage}; },
       -1,
       DownloadState::Error,
       {-1}},
      // Range answered with the whole file: the second connection fetches everything alone.
      {"announces ranges but ignores them",
       Ranges::Ignored,
       2,
       [](int) { return Answer{}; },
       -1,
       DownloadState::Complete,
       {-1, 153600}},
      {"ignores ranges and drops the whole-file answer once",
       Ranges::Ignored,
       2,
       [](int i) {
         return i == 1 ? Answer{Answer::Body, 50 * 1024} : Answer{};
       },
       -1,
       DownloadState::Complete,
       {-1, 153600, -1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir("dldrop");
    MisbehavingServer server(body, c.ranges, c.policy);
    CToolsDownload download;
    StateLog log;
    DownloadOptions options(c.connections);
    options.maxRetries = c.maxRetries;
    ASSERT_TRUE(RunDownload(download, log, server.Url(), dir / "file.bin", options));
    EXPECT_EQ(download.GetFinalState(), c.final);
    EXPECT_TRUE(StatesInOrder(log.Snapshot()));
    EXPECT_EQ(log.Snapshot().back(), c.final);
    EXPECT_EQ(server.RangeStarts(), c.rangeStarts);
    if (c.final == DownloadState::Complete) {
      EXPECT_EQ(ReadFile(dir / "file.bin"), body);
    }
  }
}

}  // namespace

namespace {

// Nobody listens: the connection is retried every 10 s without end, and a
// cancel during the wait ends the download at once.
TEST(MisbehavingServer, CancelDuringRetryWaitEndsPromptly) {
  ScratchDir dir("dlrefused");
  CToolsDownload download;
  StateLog log;
  download.SetUrl("http://127.0.0.1:" + std::to_string(FreePort()) + "/file.bin");
  download.SetLocalPath(dir / "file.bin");
  download.SetCallback(&StateLog::Callback, &log);
  log.download = &download;
  ASSERT_TRUE(download.Start());  // default retry delay: 10 s
  std::this_thread::sleep_for(std::chrono::milliseconds(700));
  EXPECT_TRUE(download.IsRunning()) << "a refused connection is retried, not given up";
  const auto cancelled = std::chrono::steady_clock::now();
  download.Cancel();
  download.WaitAndClose();
  EXPECT_LT(std::chrono::steady_clock::now() - cancelled, std::chrono::seconds(3));
  EXPECT_EQ(download.GetFinalState(), DownloadState::UserCancel);
  EXPECT_EQ(log.Snapshot(), (States{DownloadState::ConnectingToServer, DownloadState::UserCancel}));
  EXPECT_EQ(FileSize(dir / "file.bin"), -1);
}

}  // namespace
