// A request the connection layer has read in full, and the answer a handler
// builds for it. Handlers see the usual POCO request and response; the
// connection writes the collected answer afterwards without holding the
// answering thread, file ranges straight from the file.
#pragma once
#include <Poco/MemoryStream.h>
#include <Poco/Net/HTTPServerParams.h>
#include <Poco/Net/HTTPServerRequest.h>
#include <Poco/Net/HTTPServerResponse.h>
#include <Poco/Net/SocketAddress.h>

#include <cstdint>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace lumora::server {

// A read-only file descriptor shared by the pieces that send from it; closed with the last one.
class OpenFile {
 public:
  explicit OpenFile(int fd) : fd_(fd) {}
  ~OpenFile();
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  int Fd() const { return fd_; }

 private:
  int fd_;
};

// One piece of an answer body: bytes, or count bytes of a file from offset.
struct BodyPiece {
  std::string bytes;
  std::shared_ptr<OpenFile> file;
  uint64_t offset = 0;
  uint64_t count = 0;
};

// What the connection writes: the head, the body pieces, and whether the
// connection stays open afterwards.
struct CollectedAnswer {
  std::string head;
  std::vector<BodyPiece> pieces;
  bool keepAlive = false;
  bool cutAfterBody = false;  // close right after the pieces (a deliberately short answer)
  int status = 0;
};

class BufferedResponse : public Poco::Net::HTTPServerResponse {
 public:
  BufferedResponse() = default;

  void sendContinue() override {}  // the connection layer answers "Expect: 100-continue" itself
  std::ostream& send() override;
  void sendFile(const std::string& path, const std::string& mediaType) override;
  void sendBuffer(const void* buffer, std::size_t length) override;
  void redirect(const std::string& uri, HTTPStatus status = HTTP_FOUND) override;
  void requireAuthentication(const std::string& realm) override;
  bool sent() const override { return sent_; }

  // Sends count bytes of the open file fd from offset (the descriptor is duplicated).
  void AppendFileRange(int fd, uint64_t offset, uint64_t count);
  // Closes the connection after what was written, whatever Content-Length announced.
  void CutAfterBody() { cut_ = true; }

  // The finished answer; a HEAD request gets the head only.
  CollectedAnswer Collect(bool headRequest);

 private:
  void FlushStream();

  bool sent_ = false;
  bool cut_ = false;
  std::ostringstream stream_;
  std::vector<BodyPiece> pieces_;
  std::map<int, std::shared_ptr<OpenFile>> files_;
};

class BufferedRequest : public Poco::Net::HTTPServerRequest {
 public:
  BufferedRequest(std::string body, const Poco::Net::SocketAddress& client, const Poco::Net::SocketAddress& server,
                  bool loopbackListener, BufferedResponse& response);

  std::istream& stream() override { return stream_; }
  const Poco::Net::SocketAddress& clientAddress() const override { return client_; }
  const Poco::Net::SocketAddress& serverAddress() const override { return server_; }
  const Poco::Net::HTTPServerParams& serverParams() const override;
  Poco::Net::HTTPServerResponse& response() const override { return response_; }
  bool secure() const override { return false; }

  // True when the listener that accepted the connection is bound to a loopback address.
  bool FromLoopbackListener() const { return loopbackListener_; }

 private:
  std::string body_;
  Poco::MemoryInputStream stream_;
  Poco::Net::SocketAddress client_;
  Poco::Net::SocketAddress server_;
  bool loopbackListener_;
  BufferedResponse& response_;
};

}  // namespace lumora::server
