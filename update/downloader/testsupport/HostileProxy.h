// A hostile network of a test's own: an HTTP proxy on loopback in front of a
// plain HTTP server (the reference server). Every request is passed on as it
// came (method, path, body, content type); every answer comes back with the
// server's own address replaced by the proxy's, so that later requests pass
// through it too, and then goes through the test's change. Stopped and joined
// by the destructor.
#pragma once
#include <functional>
#include <memory>
#include <string>

namespace downloadertest {

class HostileProxy {
 public:
  // Changes an answer's body (the request's path, with its query, in `uri`).
  using Change = std::function<void(const std::string& uri, std::string* body)>;
  HostileProxy(int serverPort, Change change);
  ~HostileProxy();
  HostileProxy(const HostileProxy&) = delete;
  HostileProxy& operator=(const HostileProxy&) = delete;
  // "http://127.0.0.1:PORT/"
  std::string BaseUrl() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace downloadertest
