// One client connection, driven by events: the request head must arrive
// within a deadline, an idle keep-alive connection is closed after a while,
// and the body is read before the request goes to an answering thread, so a
// slow or idle client holds no thread. The answer is written back the same way.
#pragma once
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/string_body.hpp>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "BufferedExchange.h"

namespace lumora::server {

class HttpConnection;

struct ConnectionSettings {
  int headTimeoutMs = 10000;                  // from the first byte (or the accept) to the end of the head
  int keepAliveTimeoutMs = 5000;              // an idle connection between requests
  int bodyTimeoutMs = 30000;                  // longest pause while a body arrives
  int writeTimeoutMs = 30000;                 // longest pause while the client takes the answer
  long long maxHead = 32 * 1024;              // request line and headers
  long long maxBodiesInFlight = 256LL << 20;  // bodies received so far or being answered, all connections
  int maxConnections = 10000;
};

using RequestHandler = std::function<void(BufferedRequest&, BufferedResponse&)>;
// The body limit for a request target's path.
using BodyLimit = std::function<long long(const std::string& path)>;

// What every connection of one listener shares. Owned by the host; connections
// keep it alive while they run.
class ConnectionContext {
 public:
  ConnectionContext(ConnectionSettings settings, boost::asio::thread_pool& workers, RequestHandler handler,
                    BodyLimit bodyLimit, bool loopbackListener)
      : settings(settings),
        workers(workers),
        handler(std::move(handler)),
        bodyLimit(std::move(bodyLimit)),
        loopbackListener(loopbackListener) {}

  const ConnectionSettings settings;
  boost::asio::thread_pool& workers;
  const RequestHandler handler;
  const BodyLimit bodyLimit;
  const bool loopbackListener;
  std::atomic<long long> bodiesInFlight{0};

  void Add(HttpConnection* connection, std::weak_ptr<HttpConnection> weak);
  void Remove(HttpConnection* connection);
  size_t Count();
  // Closes every open connection (from any thread).
  void AbortAll();

 private:
  std::mutex mutex_;
  std::map<HttpConnection*, std::weak_ptr<HttpConnection>> open_;
};

class HttpConnection : public std::enable_shared_from_this<HttpConnection> {
 public:
  HttpConnection(boost::asio::ip::tcp::socket socket, std::shared_ptr<ConnectionContext> context);
  ~HttpConnection();
  HttpConnection(const HttpConnection&) = delete;
  HttpConnection& operator=(const HttpConnection&) = delete;

  void Start();
  // Closes the connection from any thread.
  void Abort();

 private:
  using Parser = boost::beast::http::request_parser<boost::beast::http::string_body>;

  void WaitForRequest(int timeoutMs);
  void ReadHead();
  void OnHead(const boost::system::error_code& ec);
  void ReadBody();
  void Dispatch();
  void Answer(CollectedAnswer answer);
  void WriteNext();
  void SendFilePiece();
  void AfterAnswer();
  void Refuse(int status, const std::string& message);
  void Linger();
  void Close();
  void Arm(int ms);
  // Counts the body received so far against the shared bound; false when over it.
  bool Charge(long long bodySize);
  void ReleaseBody();

  boost::asio::ip::tcp::socket socket_;
  std::shared_ptr<ConnectionContext> context_;
  boost::asio::steady_timer timer_;
  unsigned timerGeneration_ = 0;
  boost::beast::flat_buffer buffer_;
  std::optional<Parser> parser_;
  long long reserved_ = 0;  // share of bodiesInFlight held by this request (its body so far)
  bool closed_ = false;
  Poco::Net::SocketAddress client_;
  Poco::Net::SocketAddress server_;

  CollectedAnswer answer_;
  size_t piece_ = 0;
  uint64_t pieceDone_ = 0;
  bool headSent_ = false;
  bool lingering_ = false;
};

}  // namespace lumora::server
