// Owns the listening socket, the event loop threads that drive every
// connection and the answering threads that run the handlers. Can stop
// listening for a while (connections are refused) and listen again on the
// same port.
#pragma once
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/thread_pool.hpp>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "HttpConnection.h"

namespace lumora::server {

struct HostOptions {
  std::string host = "127.0.0.1";
  int port = 0;
  int ioThreads = 2;  // event loop threads
  int threads = 32;   // answering threads
  ConnectionSettings connection;
};

class ServerHost {
 public:
  // bound is called with the port once it is known, before the first request is taken.
  ServerHost(HostOptions options, RequestHandler handler, BodyLimit bodyLimit,
             std::function<void(int)> bound = nullptr);
  ~ServerHost();
  ServerHost(const ServerHost&) = delete;
  ServerHost& operator=(const ServerHost&) = delete;

  // Binds and starts serving; throws std::runtime_error when the port is taken.
  void Start();
  void Stop();
  int Port() const { return port_; }
  size_t OpenConnections() { return context_->Count(); }

  // Stops listening now and listens again after ms (in a background thread).
  void RefuseFor(int ms);

 private:
  void Listen();
  void StopListening();
  void Accept();

  HostOptions options_;
  int port_;
  std::function<void(int)> bound_;

  boost::asio::io_context io_;
  std::optional<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> work_;
  boost::asio::strand<boost::asio::io_context::executor_type> acceptStrand_;
  std::optional<boost::asio::ip::tcp::acceptor> acceptor_;  // used on acceptStrand_ only once running
  boost::asio::steady_timer acceptRetry_;
  boost::asio::thread_pool workers_;
  std::shared_ptr<ConnectionContext> context_;
  std::vector<std::thread> ioThreads_;

  std::mutex mutex_;  // guards the flags below and Listen/StopListening
  std::condition_variable wake_;
  bool running_ = false;
  bool stopping_ = false;
  bool refusing_ = false;
  std::thread refuser_;
};

}  // namespace lumora::server
