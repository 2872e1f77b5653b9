// One HTTP GET on libcurl as the catalogue and the downloads need it: no
// user-agent, the proxy of the environment, a connect time-out, and a stop
// request that ends a running transfer within a tenth of a second.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace lumora {

class StopSignal;

struct HttpGetOptions {
  long connectTimeoutMs = 0;  // 0: libcurl's default
  const StopSignal* stop = nullptr;
};

struct HttpGetResult {
  bool responded = false;        // a status line arrived (the address "opened")
  bool completed = false;        // the whole body arrived
  bool stopped = false;          // ended by the stop request
  bool refusedByCaller = false;  // a callback asked to end the transfer
  bool tooLarge = false;         // HttpGetAnswer: the answer passed its cap
  long status = 0;
  std::int64_t contentLength = -1;  // -1: the answer had no Content-Length
  std::string error;                // libcurl's text when not completed
};

// onResponse(status, contentLength) runs once before the first body bytes (or
// at the end for an empty body); returning false ends the transfer.
// onBody(data, size) returning false ends it too.
using HttpResponseHandler = std::function<bool(long status, std::int64_t contentLength)>;
using HttpBodyHandler = std::function<bool(const char* data, size_t size)>;

HttpGetResult HttpGet(const std::string& url, const HttpGetOptions& options, const HttpResponseHandler& onResponse,
                      const HttpBodyHandler& onBody);

// A whole server answer of at most `cap` bytes into *body. A longer one (by
// its Content-Length or by what arrives) ends the transfer at once:
// result.tooLarge is set and result.error says so.
HttpGetResult HttpGetAnswer(const std::string& url, const HttpGetOptions& options, std::size_t cap, std::string* body);

}  // namespace lumora
