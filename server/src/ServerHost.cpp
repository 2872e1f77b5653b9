/*
 * Runs a TCP server on Boost.Asio: a group of event loop threads drives the acceptor and every
 * connection, while the workers_ thread pool runs the request handlers through the shared
 * ConnectionContext. The acceptor lives on acceptStrand_, and once the loop runs, its opening,
 * closing and accepting all go through that strand, with RunOn blocking the caller until the
 * strand work is done. mutex_ guards the running, stopping and refusing flags and serialises
 * Start, Stop and the refuser thread's calls to Listen and StopListening. RefuseFor closes the
 * listener and drops the open connections for a while, then binds the same port again.
 */
#include "ServerHost.h"

#include <boost/asio/dispatch.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/post.hpp>
#include <sys/resource.h>

#include <chrono>
#include <future>
#include <stdexcept>

namespace lumora::server {
namespace asio = boost::asio;
using tcp = asio::ip::tcp;

namespace {

// Every connection is a descriptor: allow as many as the hard limit permits.
void RaiseDescriptorLimit() {
  // Only the soft limit is raised, up to the hard one; if getrlimit or setrlimit fails, the limit
  // stays as it was.
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
    limit.rlim_cur = limit.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &limit);
  }
}

// Runs task on the strand and waits for it.
template <typename Strand, typename Task>
void RunOn(Strand& strand, Task task) {
  // The task is wrapped so that an exception thrown on the strand comes back to the caller through
  // done.get(); job can be captured by reference because the caller blocks until it has run.
  std::packaged_task<void()> job(std::move(task));
  auto done = job.get_future();
  asio::dispatch(strand, [&job] { job(); });
  done.get();
}

}  // namespace

ServerHost::ServerHost(HostOptions options, RequestHandler handler, BodyLimit bodyLimit, std::function<void(int)> bound)
    : options_(std::move(options)),
      port_(options_.port),
      bound_(std::move(bound)),
      acceptStrand_(asio::make_strand(io_)),
      acceptRetry_(acceptStrand_),
      workers_(static_cast<size_t>(std::max(1, options_.threads))) {
  // An address that does not parse fails here, at construction, rather than in Start; whether it
  // is loopback is handed to every connection through the context.
  boost::system::error_code ec;
  auto address = asio::ip::make_address(options_.host, ec);
  if (ec) throw std::runtime_error("invalid host address: " + options_.host);
  context_ = std::make_shared<ConnectionContext>(options_.connection, workers_, std::move(handler),
                                                 std::move(bodyLimit), address.is_loopback());
}

ServerHost::~ServerHost() { Stop(); }

void ServerHost::Start() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (running_) return;
  RaiseDescriptorLimit();
  stopping_ = false;
  Listen();
  running_ = true;
  // The work guard keeps io_.run() from returning while nothing is queued, so the loop threads
  // stay up until Stop resets the guard.
  work_.emplace(io_.get_executor());
  for (int i = 0; i < std::max(1, options_.ioThreads); ++i) ioThreads_.emplace_back([this] { io_.run(); });
}

// Called with mutex_ held, before the event loop runs or from the refuser.
void ServerHost::Listen() {
  tcp::endpoint endpoint(asio::ip::make_address(options_.host), static_cast<unsigned short>(port_));
  auto open = [&] {
    acceptor_.emplace(acceptStrand_);
    acceptor_->open(endpoint.protocol());
    acceptor_->set_option(tcp::acceptor::reuse_address(true));
    boost::system::error_code ec;
    acceptor_->bind(endpoint, ec);
    if (ec) {
      acceptor_.reset();
      throw std::runtime_error("cannot listen on " + options_.host + ":" + std::to_string(port_) + ": " + ec.message());
    }
    acceptor_->listen(1024);
    // port_ takes the port actually bound: with port 0 the kernel picks one (say 41234), and a
    // Listen after RefuseFor then binds 41234 again instead of picking a new free port.
    port_ = acceptor_->local_endpoint().port();
  };
  // Before the loop runs, nothing else touches the acceptor, so it is opened inline; after that
  // the open goes through the strand.
  if (running_) {
    RunOn(acceptStrand_, open);
  } else {
    open();
  }
  if (bound_) bound_(port_);
  asio::post(acceptStrand_, [this] { Accept(); });
}

void ServerHost::Accept() {
  if (!acceptor_ || !acceptor_->is_open()) return;
  // Each accepted socket gets its own strand; every path that is not aborted either calls Accept
  // again or schedules a retry, so an accept stays pending while the acceptor is open.
  acceptor_->async_accept(asio::make_strand(io_), [this](const boost::system::error_code& ec, tcp::socket socket) {
    if (ec == asio::error::operation_aborted || !acceptor_ || !acceptor_->is_open()) return;
    if (ec) {
      // Out of descriptors or memory: let the open connections finish before accepting again.
      acceptRetry_.expires_after(std::chrono::milliseconds(100));
      acceptRetry_.async_wait([this](const boost::system::error_code& e) {
        if (!e) Accept();
      });
      return;
    }
    // Once maxConnections are open, a new socket is closed at once instead of being served.
    if (context_->Count() >= static_cast<size_t>(options_.connection.maxConnections)) {
      boost::system::error_code ignored;
      socket.close(ignored);
    } else {
      std::make_shared<HttpConnection>(std::move(socket), context_)->Start();
    }
    Accept();
  });
}

// Called with mutex_ held.
void ServerHost::StopListening() {
  if (!running_) return;
  RunOn(acceptStrand_, [this] {
    boost::system::error_code ignored;
    acceptRetry_.cancel();
    if (acceptor_) acceptor_->close(ignored);
    acceptor_.reset();
  });
  context_->AbortAll();
}

void ServerHost::RefuseFor(int ms) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (refusing_ || stopping_ || !running_) return;
  refusing_ = true;
  // A finished refuser has already cleared refusing_ under mutex_, so this join only waits for
  // that thread to exit.
  if (refuser_.joinable()) refuser_.join();
  refuser_ = std::thread([this, ms] {
    // Let the control answer leave before the connections are cut.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::unique_lock<std::mutex> guard(mutex_);
    if (stopping_) {
      refusing_ = false;
      return;
    }
    StopListening();
    // mutex_ is released while waiting; a notify from Stop ends the wait early, and then the
    // listener is not reopened.
    wake_.wait_for(guard, std::chrono::milliseconds(ms), [this] { return stopping_; });
    if (!stopping_) {
      try {
        Listen();
      } catch (const std::exception&) {
        // The port was taken meanwhile; the server stays down.
      }
    }
    refusing_ = false;
  });
}

void ServerHost::Stop() {
  std::thread refuser;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    // The refuser is moved out and joined without mutex_ held, because the refuser needs mutex_ to
    // finish.
    refuser = std::move(refuser_);
  }
  wake_.notify_all();
  if (refuser.joinable()) refuser.join();
  std::lock_guard<std::mutex> lock(mutex_);
  // A second Stop, such as the destructor running after an explicit Stop, returns here.
  if (!running_) return;
  StopListening();
  // Handlers still running finish; their answers are dropped with the loop.
  workers_.join();
  work_.reset();
  io_.stop();
  for (std::thread& t : ioThreads_) t.join();
  ioThreads_.clear();
  running_ = false;
}

}  // namespace lumora::server
