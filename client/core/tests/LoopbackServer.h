// A tiny HTTP server on 127.0.0.1 for answers the reference server does not
// give (a cut body, a missing Content-Length, a slow body). Each connection
// runs the handler with the request path and the socket.
#pragma once
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace lumora::testing {

class LoopbackServer {
 public:
  using Handler = std::function<void(const std::string& path, int fd)>;

  // Binding port 0 lets the kernel choose a free port, which getsockname reads back into port_
  // before the acceptor thread starts.
  explicit LoopbackServer(Handler handler) : handler_(std::move(handler)) {
    listenFd_ = socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    listen(listenFd_, 64);
    socklen_t len = sizeof addr;
    getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    acceptor_ = std::thread([this] { AcceptLoop(); });
  }

  // The order matters: setting stop_ ends the acceptor within one 50 ms poll, so no thread is
  // added after the swap; the swap is done under the lock, so the joins run without holding
  // mutex_.
  ~LoopbackServer() {
    stop_ = true;
    acceptor_.join();
    close(listenFd_);
    std::vector<std::thread> conns;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      conns.swap(connections_);
    }
    for (auto& t : conns) t.join();
  }

  int Port() const { return port_; }
  std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
  // Counts requests whose headers were read, even when the handler is still running; an unseen
  // path gives 0, and the lookup inserts it.
  int Requests(const std::string& path) {
    std::lock_guard<std::mutex> lock(mutex_);
    return counts_[path];
  }
  // Lets a handler that stalls on purpose, such as a slow body, stop once the server is being
  // destroyed.
  bool Stopping() const { return stop_; }

  // Loops over partial sends; MSG_NOSIGNAL turns a peer that closed early into an error instead of
  // SIGPIPE, and the first error ends the send silently.
  static void Send(int fd, const std::string& text) {
    size_t off = 0;
    while (off < text.size()) {
      ssize_t n = ::send(fd, text.data() + off, text.size() - off, MSG_NOSIGNAL);
      if (n <= 0) return;
      off += static_cast<size_t>(n);
    }
  }

 private:
  void AcceptLoop() {
    while (!stop_) {
      pollfd p{listenFd_, POLLIN, 0};
      if (poll(&p, 1, 50) <= 0) continue;
      int fd = accept(listenFd_, nullptr, nullptr);
      if (fd < 0) continue;
      std::lock_guard<std::mutex> lock(mutex_);
      // One thread per connection, kept so the destructor can join it.
      connections_.emplace_back([this, fd] { Serve(fd); });
    }
  }

  void Serve(int fd) {
    std::string request;
    char buf[2048];
    // Reads only up to the end of the headers and ignores any body; 2 s of silence or a closed
    // peer stops the read with whatever has arrived.
    while (request.find("\r\n\r\n") == std::string::npos) {
      pollfd p{fd, POLLIN, 0};
      if (poll(&p, 1, 2000) <= 0) break;
      ssize_t n = recv(fd, buf, sizeof buf, 0);
      if (n <= 0) break;
      request.append(buf, static_cast<size_t>(n));
    }
    std::string path;
    size_t sp = request.find(' ');
    // The path lies between the first two spaces, so "GET /a HTTP/1.1" gives "/a"; without a
    // second space it is everything after the first.
    if (sp != std::string::npos) path = request.substr(sp + 1, request.find(' ', sp + 1) - sp - 1);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // Counted before the handler runs, so Requests sees the request even while the handler
      // stalls.
      ++counts_[path];
    }
    handler_(path, fd);
    // The server closes the socket after the handler returns, so handlers must not close fd
    // themselves.
    close(fd);
  }

  Handler handler_;
  int listenFd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread acceptor_;
  std::mutex mutex_;
  std::vector<std::thread> connections_;
  std::map<std::string, int> counts_;
};

}  // namespace lumora::testing
