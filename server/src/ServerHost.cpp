#include "ServerHost.h"

#include <Poco/Net/HTTPServerParams.h>
#include <Poco/Net/ServerSocket.h>
#include <Poco/Net/SocketAddress.h>

#include <chrono>

namespace lumora::server {

ServerHost::ServerHost(std::string host, int port, int threads, Poco::Net::HTTPRequestHandlerFactory::Ptr factory,
                       std::function<void(int)> bound)
    : host_(std::move(host)), port_(port), threads_(threads), factory_(std::move(factory)), bound_(std::move(bound)) {}

ServerHost::~ServerHost() { Stop(); }

void ServerHost::Start() {
  std::lock_guard<std::mutex> lock(mutex_);
  stopping_ = false;
  Listen();
}

void ServerHost::Listen() {
  Poco::Net::ServerSocket socket;
  socket.bind(Poco::Net::SocketAddress(host_, static_cast<Poco::UInt16>(port_)), true);
  socket.listen(512);
  port_ = socket.address().port();
  if (bound_) bound_(port_);

  auto* params = new Poco::Net::HTTPServerParams;
  params->setServerName("lumora-server");
  params->setMaxThreads(threads_);
  params->setMaxQueued(1024);
  params->setKeepAlive(true);
  params->setMaxKeepAliveRequests(0);
  params->setKeepAliveTimeout(Poco::Timespan(10, 0));
  params->setTimeout(Poco::Timespan(30, 0));
  pool_ = std::make_unique<Poco::ThreadPool>(2, threads_ + 4, 60);
  server_ = std::make_unique<Poco::Net::HTTPServer>(factory_, *pool_, socket, params);
  server_->start();
}

void ServerHost::StopListening(bool abortConnections) {
  if (!server_) return;
  server_->stopAll(abortConnections);
  server_.reset();  // closes the listening socket
  pool_->joinAll();
  pool_.reset();
}

void ServerHost::RefuseFor(int ms) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (refusing_ || stopping_) return;
  refusing_ = true;
  if (refuser_.joinable()) refuser_.join();
  refuser_ = std::thread([this, ms] {
    // Let the control answer leave before the connections are cut.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::unique_lock<std::mutex> guard(mutex_);
    if (stopping_) {
      refusing_ = false;
      return;
    }
    StopListening(true);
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
    refuser = std::move(refuser_);
  }
  wake_.notify_all();
  if (refuser.joinable()) refuser.join();
  std::lock_guard<std::mutex> lock(mutex_);
  StopListening(true);
}

}  // namespace lumora::server
