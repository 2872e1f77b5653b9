// Owns the listening socket, the POCO HTTP server and its threads. Can stop
// listening for a while (connections are refused) and listen again on the
// same port.
#pragma once
#include <Poco/Net/HTTPRequestHandlerFactory.h>
#include <Poco/Net/HTTPServer.h>
#include <Poco/ThreadPool.h>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace lumora::server {

class ServerHost {
 public:
  // bound is called with the port once it is known, before the first request is taken.
  ServerHost(std::string host, int port, int threads, Poco::Net::HTTPRequestHandlerFactory::Ptr factory,
             std::function<void(int)> bound = nullptr);
  ~ServerHost();
  ServerHost(const ServerHost&) = delete;
  ServerHost& operator=(const ServerHost&) = delete;

  // Binds and starts serving; throws Poco::Exception when the port is taken.
  void Start();
  void Stop();
  int Port() const { return port_; }

  // Stops listening now and listens again after ms (in a background thread).
  void RefuseFor(int ms);

 private:
  void Listen();
  void StopListening(bool abortConnections);

  std::string host_;
  int port_;
  int threads_;
  Poco::Net::HTTPRequestHandlerFactory::Ptr factory_;
  std::function<void(int)> bound_;

  std::mutex mutex_;  // guards the server objects and the flags below
  std::condition_variable wake_;
  std::unique_ptr<Poco::ThreadPool> pool_;
  std::unique_ptr<Poco::Net::HTTPServer> server_;
  bool stopping_ = false;
  bool refusing_ = false;
  std::thread refuser_;
};

}  // namespace lumora::server
