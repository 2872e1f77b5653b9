/*
 * Runs a Poco HTTP server on a loopback port the system picks, making a fresh Handler for each
 * request. The Handler reads the whole request body, replays it to the backend on serverPort and
 * buffers the whole answer. It rewrites the backend's address to the proxy's own, applies the
 * test's change and sends the result with a new Content-Length. Impl owns the socket and the
 * server, starting the server in its constructor and stopping all connections in its destructor.
 */
#include "HostileProxy.h"

#include <Poco/Net/HTTPClientSession.h>
#include <Poco/Net/HTTPRequest.h>
#include <Poco/Net/HTTPRequestHandler.h>
#include <Poco/Net/HTTPRequestHandlerFactory.h>
#include <Poco/Net/HTTPResponse.h>
#include <Poco/Net/HTTPServer.h>
#include <Poco/Net/HTTPServerRequest.h>
#include <Poco/Net/HTTPServerResponse.h>
#include <Poco/Net/ServerSocket.h>
#include <Poco/StreamCopier.h>

namespace downloadertest {

struct HostileProxy::Impl {
  class Handler : public Poco::Net::HTTPRequestHandler {
   public:
    explicit Handler(Impl* proxy) : proxy_(proxy) {}
    void handleRequest(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response) override {
      std::string sent;
      Poco::StreamCopier::copyToString(request.stream(), sent);
      Poco::Net::HTTPClientSession session("127.0.0.1", static_cast<Poco::UInt16>(proxy_->serverPort));
      Poco::Net::HTTPRequest forward(request.getMethod(), request.getURI(), Poco::Net::HTTPMessage::HTTP_1_1);
      if (request.has("Content-Type")) forward.setContentType(request.getContentType());
      // A length is set for any non-empty body and for every POST, so an empty POST still says
      // zero.
      if (!sent.empty() || request.getMethod() == Poco::Net::HTTPRequest::HTTP_POST)
        forward.setContentLength(static_cast<std::streamsize>(sent.size()));
      session.sendRequest(forward) << sent;
      Poco::Net::HTTPResponse answer;
      std::string body;
      Poco::StreamCopier::copyToString(session.receiveResponse(answer), body);
      const std::string server = "http://127.0.0.1:" + std::to_string(proxy_->serverPort) + "/";
      const std::string self = proxy_->BaseUrl();
      // Each match becomes the proxy's address and the search resumes just past the inserted text,
      // so a replacement is never scanned again; a body naming the server twice is rewritten
      // twice.
      for (size_t at = body.find(server); at != std::string::npos; at = body.find(server, at + self.size()))
        body.replace(at, server.size(), self);
      if (proxy_->change) proxy_->change(request.getURI(), &body);
      response.setStatus(answer.getStatus());
      if (answer.has("Content-Type")) response.setContentType(answer.getContentType());
      // Taken after the rewrite and the change, since both can alter the body's size.
      response.setContentLength(static_cast<std::streamsize>(body.size()));
      response.send() << body;
    }

   private:
    Impl* proxy_;
  };
  class Factory : public Poco::Net::HTTPRequestHandlerFactory {
   public:
    explicit Factory(Impl* proxy) : proxy_(proxy) {}
    Poco::Net::HTTPRequestHandler* createRequestHandler(const Poco::Net::HTTPServerRequest&) override {
      return new Handler(proxy_);
    }

   private:
    Impl* proxy_;
  };

  // Port 0 lets the system choose a free port, which BaseUrl then reads back from the socket.
  Impl(int port, Change edit)
      : socket(Poco::Net::SocketAddress("127.0.0.1", 0)),
        server(new Factory(this), socket, new Poco::Net::HTTPServerParams),
        serverPort(port),
        change(std::move(edit)) {
    server.start();
  }
  ~Impl() { server.stopAll(true); }
  std::string BaseUrl() const { return "http://127.0.0.1:" + std::to_string(socket.address().port()) + "/"; }

  // Declared before server so that it is built first, since server is constructed from it.
  Poco::Net::ServerSocket socket;
  Poco::Net::HTTPServer server;
  int serverPort;
  Change change;
};

HostileProxy::HostileProxy(int serverPort, Change change)
    : impl_(std::make_unique<Impl>(serverPort, std::move(change))) {}
HostileProxy::~HostileProxy() = default;
std::string HostileProxy::BaseUrl() const { return impl_->BaseUrl(); }

}  // namespace downloadertest
