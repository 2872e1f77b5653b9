/*
 * Lets handlers write through the usual POCO response while nothing reaches the socket. Text from
 * send() or sendBuffer() accumulates in a string stream, and file parts become pieces that hold a
 * shared descriptor. FlushStream turns the buffered text into a piece before each appended file
 * range, so the body keeps the order in which it was written. Collect finishes the head, hands the
 * pieces over and empties the piece and file lists. BufferedRequest serves the body, already read
 * in full, straight from memory.
 */
#include "BufferedExchange.h"

#include <Poco/DateTimeFormat.h>
#include <Poco/DateTimeFormatter.h>
#include <Poco/Timestamp.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <stdexcept>

namespace lumora::server {

OpenFile::~OpenFile() {
  if (fd_ >= 0) ::close(fd_);
}

std::ostream& BufferedResponse::send() {
  // Marks the answer as started, so sent() reports true the way callers of the POCO interface
  // expect after send().
  sent_ = true;
  return stream_;
}

void BufferedResponse::sendBuffer(const void* buffer, std::size_t length) {
  sent_ = true;
  stream_.write(static_cast<const char*>(buffer), static_cast<std::streamsize>(length));
}

void BufferedResponse::sendFile(const std::string& path, const std::string& mediaType) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st {};
  if (fd < 0 || ::fstat(fd, &st) != 0) {
    if (fd >= 0) ::close(fd);
    throw std::runtime_error("cannot open " + path);
  }
  auto file = std::make_shared<OpenFile>(fd);
  setContentType(mediaType);
  setContentLength64(static_cast<Poco::Int64>(st.st_size));
  // The whole file becomes one piece, and Content-Length is its size at fstat time. The descriptor
  // is closed when the last piece holding it is destroyed.
  sent_ = true;
  BodyPiece piece;
  piece.file = file;
  piece.count = static_cast<uint64_t>(st.st_size);
  pieces_.push_back(std::move(piece));
}

void BufferedResponse::redirect(const std::string& uri, HTTPStatus status) {
  setStatusAndReason(status);
  set("Location", uri);
  setContentLength(0);
  sent_ = true;
}

void BufferedResponse::requireAuthentication(const std::string& realm) {
  setStatusAndReason(HTTP_UNAUTHORIZED);
  set("WWW-Authenticate", "Basic realm=\"" + realm + "\"");
  setContentLength(0);
  sent_ = true;
}

void BufferedResponse::FlushStream() {
  std::string text = stream_.str();
  if (text.empty()) return;
  BodyPiece piece;
  piece.bytes = std::move(text);
  pieces_.push_back(std::move(piece));
  stream_.str(std::string());
}

void BufferedResponse::AppendFileRange(int fd, uint64_t offset, uint64_t count) {
  FlushStream();
  // files_ keeps one duplicate per source descriptor, so several ranges of the same fd share one
  // OpenFile; the caller keeps ownership of fd itself.
  std::shared_ptr<OpenFile>& file = files_[fd];
  if (!file) {
    int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (copy < 0) throw std::runtime_error("cannot keep the file open");
    file = std::make_shared<OpenFile>(copy);
  }
  BodyPiece piece;
  piece.file = file;
  piece.offset = offset;
  piece.count = count;
  pieces_.push_back(std::move(piece));
}

CollectedAnswer BufferedResponse::Collect(bool headRequest) {
  FlushStream();
  CollectedAnswer answer;
  uint64_t total = 0;
  // A file piece adds its count and a text piece adds its length.
  for (const BodyPiece& p : pieces_) total += p.file ? p.count : p.bytes.size();
  // Chunked encoding is switched off because the full body length is known at this point.
  if (getChunkedTransferEncoding()) setChunkedTransferEncoding(false);
  // A Content-Length the handler set wins, and a cut answer gets none computed.
  if (!hasContentLength() && !cut_) setContentLength64(static_cast<Poco::Int64>(total));
  set("Date", Poco::DateTimeFormatter::format(Poco::Timestamp(), Poco::DateTimeFormat::HTTP_FORMAT));
  std::ostringstream head;
  write(head);
  answer.head = head.str();
  // A cut answer never keeps the connection alive.
  answer.keepAlive = getKeepAlive() && !cut_;
  answer.cutAfterBody = cut_;
  answer.status = static_cast<int>(getStatus());
  // For HEAD the pieces are dropped, but the head still carries the Content-Length of the body.
  if (!headRequest) answer.pieces = std::move(pieces_);
  pieces_.clear();
  // Pieces that were handed over keep their OpenFile alive; clearing files_ only drops this
  // response's own references.
  files_.clear();
  return answer;
}

// stream_ reads directly from body_'s buffer, which is why body_ is initialised before it.
BufferedRequest::BufferedRequest(std::string body, const Poco::Net::SocketAddress& client,
                                 const Poco::Net::SocketAddress& server, bool loopbackListener,
                                 BufferedResponse& response)
    : body_(std::move(body)),
      stream_(body_.data(), body_.size()),
      client_(client),
      server_(server),
      loopbackListener_(loopbackListener),
      response_(response) {}

const Poco::Net::HTTPServerParams& BufferedRequest::serverParams() const {
  // One default parameter object is shared by every request.
  static const Poco::Net::HTTPServerParams::Ptr params(new Poco::Net::HTTPServerParams);
  return *params;
}

}  // namespace lumora::server
