/*
 * Drives one HTTP/1.x connection on Boost.Asio with a Beast parser. Start waits for the first
 * head; OnHead checks the path's body limit and the shared in-flight body budget; ReadBody reads
 * and charges the body; Dispatch runs the handler on the worker pool through Poco-style buffered
 * request and response objects. The answer is posted back to the socket's executor, where
 * WriteNext sends memory pieces and SendFilePiece sends file pieces. AfterAnswer then keeps the
 * connection alive, closes it, or lingers after a refusal. A single timer serves every deadline,
 * and a generation counter makes superseded timers harmless.
 */
#include "HttpConnection.h"

#include <Poco/Net/HTTPResponse.h>
#include <sys/sendfile.h>

#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <cerrno>
#include <iostream>
#include <limits>
#include <sstream>

#include "HttpUtil.h"

namespace lumora::server {
namespace asio = boost::asio;
namespace http = boost::beast::http;
using tcp = asio::ip::tcp;

namespace {

// 16 << 20 is 16 MiB.
constexpr long long kMaxDrain = 16LL << 20;  // read away at most this much after refusing a body
constexpr int kDrainMs = 2000;
// 4 << 20 is 4 MiB.
constexpr uint64_t kFileTurn = 4u << 20;  // bytes sent from a file before letting other connections run

Poco::Net::SocketAddress ToPoco(const tcp::endpoint& endpoint) {
  return Poco::Net::SocketAddress(endpoint.address().to_string(), endpoint.port());
}

bool IsParseError(const boost::system::error_code& ec) {
  // Beast's own http errors count as malformed input, except end_of_stream and partial_message.
  // Those mean the peer closed, and they lead to a plain close.
  return ec.category() == http::make_error_code(http::error::bad_target).category() &&
         ec != http::error::end_of_stream && ec != http::error::partial_message;
}

// Runs the handler on an answering thread and collects its answer.
CollectedAnswer RunHandler(ConnectionContext& context, http::request<http::string_body> message,
                           const Poco::Net::SocketAddress& client, const Poco::Net::SocketAddress& server) {
  BufferedResponse response;
  const bool chunked = message.chunked();
  std::string body = std::move(message.body());
  const size_t bodySize = body.size();
  BufferedRequest request(std::move(body), client, server, context.loopbackListener, response);
  request.setMethod(std::string(message.method_string()));
  request.setURI(std::string(message.target()));
  request.setVersion(message.version() == 10 ? Poco::Net::HTTPMessage::HTTP_1_0 : Poco::Net::HTTPMessage::HTTP_1_1);
  for (const auto& field : message) request.add(std::string(field.name_string()), std::string(field.value()));
  // Beast has already decoded the chunked body.
  if (chunked) {
    // The body is whole now: hand it on with its length.
    request.erase("Transfer-Encoding");
    request.setContentLength64(static_cast<Poco::Int64>(bodySize));
  }
  response.setVersion(request.getVersion());
  response.setKeepAlive(message.keep_alive());
  try {
    context.handler(request, response);
  } catch (const std::exception& e) {
    std::cerr << "lumora-server: " << request.getMethod() << " " << request.getURI() << ": " << e.what() << "\n";
  }
  // A handler that threw or never answered yields a 500, and the connection is closed afterwards.
  if (!response.sent()) {
    response.setKeepAlive(false);
    SendError(response, 500, "internal error");
  }
  return response.Collect(request.getMethod() == "HEAD");
}

}  // namespace

void ConnectionContext::Add(HttpConnection* connection, std::weak_ptr<HttpConnection> weak) {
  std::lock_guard<std::mutex> lock(mutex_);
  open_[connection] = std::move(weak);
}

void ConnectionContext::Remove(HttpConnection* connection) {
  std::lock_guard<std::mutex> lock(mutex_);
  open_.erase(connection);
}

size_t ConnectionContext::Count() {
  std::lock_guard<std::mutex> lock(mutex_);
  return open_.size();
}

void ConnectionContext::AbortAll() {
  // The lock is held only while live owners are copied. Abort runs, and the copies are destroyed,
  // after it is released: a connection whose last owner is one of these copies runs its
  // destructor, and Remove takes this same mutex.
  std::vector<std::shared_ptr<HttpConnection>> all;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto& entry : open_)
      if (auto c = entry.second.lock()) all.push_back(std::move(c));
  }
  for (auto& c : all) c->Abort();
}

HttpConnection::HttpConnection(tcp::socket socket, std::shared_ptr<ConnectionContext> context)
    : socket_(std::move(socket)), context_(std::move(context)), timer_(socket_.get_executor()) {}

// Returns any body reservation still held and drops the connection from the open set.
HttpConnection::~HttpConnection() {
  ReleaseBody();
  context_->Remove(this);
}

void HttpConnection::Start() {
  // weak_from_this requires that the connection already be owned by a shared_ptr.
  context_->Add(this, weak_from_this());
  boost::system::error_code ec;
  auto remote = socket_.remote_endpoint(ec);
  auto local = socket_.local_endpoint(ec);
  if (ec) {
    Close();
    return;
  }
  client_ = ToPoco(remote);
  server_ = ToPoco(local);
  socket_.set_option(tcp::no_delay(true), ec);
  // The first head must be complete within the head deadline from the accept.
  Arm(context_->settings.headTimeoutMs);
  socket_.async_wait(tcp::socket::wait_read, [self = shared_from_this()](const boost::system::error_code& ec) {
    if (ec) return self->Close();
    self->ReadHead();
  });
}

void HttpConnection::Abort() {
  // Close is posted to the socket's executor rather than run on the caller's thread.
  asio::post(socket_.get_executor(), [self = shared_from_this()] { self->Close(); });
}

void HttpConnection::WaitForRequest(int timeoutMs) {
  if (closed_) return;
  if (buffer_.size() > 0) {
    // The next request is already here (pipelined).
    Arm(context_->settings.headTimeoutMs);
    ReadHead();
    return;
  }
  // While idle, the buffer's memory is given back.
  buffer_.shrink_to_fit();
  Arm(timeoutMs);
  socket_.async_wait(tcp::socket::wait_read, [self = shared_from_this()](const boost::system::error_code& ec) {
    if (ec) return self->Close();
    // Data has arrived, so the keep-alive deadline is replaced by the head deadline.
    self->Arm(self->context_->settings.headTimeoutMs);
    self->ReadHead();
  });
}

void HttpConnection::ReadHead() {
  if (closed_) return;
  // A fresh parser is made for each request, since a Beast parser handles one message.
  parser_.emplace();
  parser_->header_limit(static_cast<std::uint32_t>(context_->settings.maxHead));
  // Checked against the path's limit once the head is in (an empty limit would refuse every body).
  parser_->body_limit(std::numeric_limits<std::uint64_t>::max());
  http::async_read_header(
      socket_, buffer_, *parser_,
      [self = shared_from_this()](const boost::system::error_code& ec, size_t) { self->OnHead(ec); });
}

void HttpConnection::OnHead(const boost::system::error_code& ec) {
  if (closed_) return;
  if (ec == http::error::header_limit) return Refuse(431, "request head too large");
  if (ec && IsParseError(ec)) return Refuse(400, "malformed request");
  if (ec) return Close();
  const auto& head = parser_->get();
  std::string path;
  try {
    path = SplitTarget(std::string(head.target())).path;
  } catch (const std::exception&) {
    return Refuse(400, "malformed request target");
  }
  // The path's limit is known only now. A declared Content-Length above it is refused before any
  // body is read.
  const long long limit = context_->bodyLimit(path);
  const auto length = parser_->content_length();
  if (length && static_cast<long long>(*length) > limit) return Refuse(413, "request body too large");
  // The budget is only checked here, not reserved; Charge reserves bytes as they arrive.
  if (length &&
      context_->bodiesInFlight.load() + static_cast<long long>(*length) > context_->settings.maxBodiesInFlight)
    return Refuse(503, "server busy, try again later");
  // This limit also bounds chunked bodies, which carry no Content-Length.
  parser_->body_limit(static_cast<std::uint64_t>(limit));
  auto expect = head.find(http::field::expect);
  // 100 Continue is sent only while a body is still expected, and before the body is read, so the
  // client starts sending it.
  if (expect != head.end() && boost::beast::iequals(expect->value(), "100-continue") && !parser_->is_done()) {
    // Static, so the buffer outlives the asynchronous write.
    static const std::string kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
    Arm(context_->settings.writeTimeoutMs);
    asio::async_write(socket_, asio::buffer(kContinue),
                      [self = shared_from_this()](const boost::system::error_code& ec, size_t) {
                        if (ec) return self->Close();
                        self->ReadBody();
                      });
    return;
  }
  ReadBody();
}

void HttpConnection::ReadBody() {
  if (closed_) return;
  if (parser_->is_done()) return Dispatch();
  // The deadline is re-armed for each read, so it bounds the gap between arrivals rather than the
  // whole body.
  Arm(context_->settings.bodyTimeoutMs);
  http::async_read_some(socket_, buffer_, *parser_,
                        [self = shared_from_this()](const boost::system::error_code& ec, size_t) {
                          if (self->closed_) return;
                          if (ec == http::error::body_limit) return self->Refuse(413, "request body too large");
                          if (ec && IsParseError(ec)) return self->Refuse(400, "malformed request body");
                          if (ec) return self->Close();
                          // Bodies are charged as they arrive, so a slow sender holds only what it sent.
                          if (!self->Charge(static_cast<long long>(self->parser_->get().body().size())))
                            return self->Refuse(503, "server busy, try again later");
                          self->ReadBody();
                        });
}

void HttpConnection::Dispatch() {
  // The generation bump and cancel stop every deadline while the handler runs.
  ++timerGeneration_;
  timer_.cancel();
  auto message = parser_->release();
  parser_.reset();
  // The handler runs on the worker pool. Its answer is posted back so the connection's state is
  // touched from the socket's executor.
  asio::post(context_->workers, [self = shared_from_this(), message = std::move(message)]() mutable {
    CollectedAnswer answer = RunHandler(*self->context_, std::move(message), self->client_, self->server_);
    asio::post(self->socket_.get_executor(),
               [self, answer = std::move(answer)]() mutable { self->Answer(std::move(answer)); });
  });
}

void HttpConnection::Answer(CollectedAnswer answer) {
  // The body reservation is returned here even when the connection closed in the meantime.
  ReleaseBody();
  if (closed_) return;
  answer_ = std::move(answer);
  piece_ = 0;
  pieceDone_ = 0;
  headSent_ = false;
  WriteNext();
}

void HttpConnection::WriteNext() {
  if (closed_) return;
  std::vector<asio::const_buffer> buffers;
  if (!headSent_) {
    buffers.push_back(asio::buffer(answer_.head));
    headSent_ = true;
  }
  // The head and consecutive memory pieces go in one gathered write. Example: pieces [memory,
  // file, memory] need a write, a sendfile and another write.
  while (piece_ < answer_.pieces.size() && !answer_.pieces[piece_].file) {
    buffers.push_back(asio::buffer(answer_.pieces[piece_].bytes));
    ++piece_;
  }
  if (!buffers.empty()) {
    Arm(context_->settings.writeTimeoutMs);
    asio::async_write(socket_, buffers, [self = shared_from_this()](const boost::system::error_code& ec, size_t) {
      if (ec) return self->Close();
      self->WriteNext();
    });
    return;
  }
  if (piece_ < answer_.pieces.size()) return SendFilePiece();
  AfterAnswer();
}

void HttpConnection::SendFilePiece() {
  if (closed_) return;
  const BodyPiece& piece = answer_.pieces[piece_];
  boost::system::error_code ignored;
  // Non-blocking, so sendfile returns EAGAIN instead of blocking the executor.
  socket_.native_non_blocking(true, ignored);
  uint64_t thisTurn = 0;
  while (pieceDone_ < piece.count) {
    off_t offset = static_cast<off_t>(piece.offset + pieceDone_);
    // At most 1 MiB is sent per call.
    size_t want = static_cast<size_t>(std::min<uint64_t>(piece.count - pieceDone_, 1u << 20));
    ssize_t sent = ::sendfile(socket_.native_handle(), piece.file->Fd(), &offset, want);
    if (sent < 0 && errno == EINTR) continue;
    if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      Arm(context_->settings.writeTimeoutMs);
      socket_.async_wait(tcp::socket::wait_write, [self = shared_from_this()](const boost::system::error_code& ec) {
        if (ec) return self->Close();
        self->SendFilePiece();
      });
      return;
    }
    if (sent <= 0) return Close();  // the client went away, or the file shrank under us
    pieceDone_ += static_cast<uint64_t>(sent);
    thisTurn += static_cast<uint64_t>(sent);
    // After 4 MiB in one turn the rest is posted again, so a 10 MiB piece takes three turns (4, 4,
    // 2 MiB) and other connections run between them.
    if (thisTurn >= kFileTurn && pieceDone_ < piece.count) {
      asio::post(socket_.get_executor(), [self = shared_from_this()] { self->SendFilePiece(); });
      return;
    }
  }
  ++piece_;
  pieceDone_ = 0;
  WriteNext();
}

void HttpConnection::AfterAnswer() {
  // After a refusal no further request is read.
  if (lingering_) return Linger();
  if (!answer_.keepAlive) return Close();
  answer_ = CollectedAnswer();
  WaitForRequest(context_->settings.keepAliveTimeoutMs);
}

void HttpConnection::Refuse(int status, const std::string& message) {
  ReleaseBody();
  parser_.reset();
  const std::string body = ToJson(ErrorBody(status, message));
  Poco::Net::HTTPResponse response;
  response.setVersion(Poco::Net::HTTPMessage::HTTP_1_1);
  response.setStatusAndReason(static_cast<Poco::Net::HTTPResponse::HTTPStatus>(status));
  response.set("Server", "lumora-server");
  response.setContentType("application/json; charset=utf-8");
  response.setContentLength64(static_cast<Poco::Int64>(body.size()));
  // A refusal always closes the connection; a 503 also tells the client to retry after 1 second.
  response.setKeepAlive(false);
  if (status == 503) response.set("Retry-After", "1");
  std::ostringstream head;
  response.write(head);
  CollectedAnswer answer;
  answer.head = head.str();
  answer.pieces.push_back(BodyPiece{body, nullptr, 0, 0});
  // lingering_ makes AfterAnswer drain and close instead of waiting for another request.
  lingering_ = true;
  Answer(std::move(answer));
}

// After refusing a request whose body is still coming: stop sending, read
// away what arrives for a moment so the client gets to see the answer, then close.
void HttpConnection::Linger() {
  if (closed_) return;
  boost::system::error_code ignored;
  socket_.shutdown(tcp::socket::shutdown_send, ignored);
  Arm(kDrainMs);
  // Data already buffered is discarded.
  buffer_.consume(buffer_.size());
  struct Drain {
    std::shared_ptr<HttpConnection> self;
    long long drained = 0;
    void operator()(const boost::system::error_code& ec = {}, size_t n = 0) {
      drained += static_cast<long long>(n);
      self->buffer_.consume(self->buffer_.size());
      // Draining ends on error or end of stream, after 16 MiB, or once the connection is closed,
      // e.g. by the 2 s deadline.
      if (ec || drained > kMaxDrain || self->closed_) return self->Close();
      // The functor moves itself into the next read, carrying its byte count along.
      self->socket_.async_read_some(self->buffer_.prepare(16384), std::move(*this));
    }
  };
  // The first call, with no error and 0 bytes, starts the first read.
  Drain{shared_from_this()}();
}

void HttpConnection::Close() {
  // Idempotent: later calls and callbacks see closed_ and stop.
  if (closed_) return;
  closed_ = true;
  ++timerGeneration_;
  timer_.cancel();
  boost::system::error_code ignored;
  // Closing the socket makes pending operations complete with an error, which their handlers turn
  // into Close.
  socket_.shutdown(tcp::socket::shutdown_both, ignored);
  socket_.close(ignored);
  ReleaseBody();
  answer_ = CollectedAnswer();
}

void HttpConnection::Arm(int ms) {
  // Example: Arm(5000) takes generation 7 and a later Arm(2000) takes 8, so the first timer's
  // callback, if it runs, sees 8 and does nothing.
  const unsigned generation = ++timerGeneration_;
  timer_.expires_after(std::chrono::milliseconds(ms));
  timer_.async_wait([self = shared_from_this(), generation](const boost::system::error_code& ec) {
    if (!ec && generation == self->timerGeneration_) self->Close();
  });
}

bool HttpConnection::Charge(long long bodySize) {
  // reserved_ holds the largest size charged so far, and only the growth is added. Example:
  // reserved 100 and body 250 add 150.
  const long long more = bodySize - reserved_;
  if (more <= 0) return true;
  reserved_ = bodySize;
  // On failure the bytes stay reserved, so the Refuse that follows returns them through
  // ReleaseBody.
  return context_->bodiesInFlight.fetch_add(more) + more <= context_->settings.maxBodiesInFlight;
}

void HttpConnection::ReleaseBody() {
  // Zeroing makes repeated calls from Answer, Close and the destructor subtract only once.
  if (reserved_ > 0) context_->bodiesInFlight.fetch_sub(reserved_);
  reserved_ = 0;
}

}  // namespace lumora::server
