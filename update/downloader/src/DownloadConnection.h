// One connection of a download: a libcurl easy handle, the byte range it
// fetches and what the answer to its current request said.
#pragma once
#include <chrono>
#include <cstdint>
#include <curl/curl.h>
#include <string>

namespace update::downloader {

// Life of one connection: X(name, step of a whole-file request, step of a
// range request, description). A connection without a range asks for the
// whole file. The steps are the numbers and names the log gives a connection
// ("WaitLoop : ThreadState_StartConnectToServer.", "eState:%d", see StepName).
#define LUMORA_CONNECTION_STATES(X)                                                                          \
  X(Queued, 0, 4, "request prepared; joins the transfers at the next turn of the loop")                      \
  X(Requesting, 0, 4, "request sent; its answer not checked yet")                                            \
  X(Receiving, 9, 9, "answer accepted; its body goes to the file")                                           \
  X(RangeDone, 10, 10, "its range (without ranges: the announced length) is in; the transfer stopped there") \
  X(Retrying, 3, 7, "answer refused for now: asks again after the retry delay")                              \
  X(Restarting, 3, 3, "first answer accepted, but its range starts later than the answer: asks again now")   \
  X(Waiting, 0, 4, "request closed; asks again when its retry time has come")                                \
  X(Dropping, 3, 7, "answer refused or its range gone: the connection goes at the next chance")              \
  X(Closed, 10, 10, "request closed and the connection gone from the download")

enum class ConnectionState : int {
#define LUMORA_CONNECTION_STATE_ENUM(name, wholeStep, rangeStep, text) name,
  LUMORA_CONNECTION_STATES(LUMORA_CONNECTION_STATE_ENUM)
#undef LUMORA_CONNECTION_STATE_ENUM
};
// "Queued", ... ; "?" for a value outside the list.
const char* ConnectionStateName(ConnectionState state);
// "ThreadState_StartConnectToServer" for 0, ... ; "?" outside 0-10.
const char* StepName(int step);

// What the headers of the current answer said (HTTP), or the FTP replies seen.
struct ResponseHeaders {
  bool acceptRanges = false;
  bool encoded = false;       // a Content-Encoding other than identity
  bool restAccepted = false;  // FTP: "350" to REST
  std::string contentDisposition;
  std::string contentRange;
  std::string contentType;
  void Clear() { *this = ResponseHeaders(); }
  void Parse(const char* line, std::size_t size);
};

class DownloadConnection {
 public:
  DownloadConnection() = default;
  ~DownloadConnection();
  DownloadConnection(const DownloadConnection&) = delete;
  DownloadConnection& operator=(const DownloadConnection&) = delete;

  // A fresh easy handle for one request; the callbacks get this connection,
  // whose `owner` is `context`. `rangeStart` < 0: the first request
  // (whole file; for FTP a REST 0 probes resume support); else a request from
  // that offset on. Returns the handle, owned by this object.
  CURL* Prepare(const std::string& url, std::int64_t rangeStart, bool ftp, curl_write_callback onWrite,
                curl_write_callback onHeader, void* context);
  void Release();
  CURL* easy() const { return easy_; }

  ConnectionState state() const { return state_; }
  // The only way the state changes: logs "connection N: state A -> B
  // (file:line)" with the place that changed it; no line when it stays.
  void SetState(ConnectionState next, const char* file, int line);
  // Step of the current state and request kind, for the log.
  int Step() const;
  bool WholeFile() const { return range < 0; }

  void* owner = nullptr;
  int id = 0;      // 1, 2, ... in the order the download opened them; names it in the log
  int range = -1;  // byte range it fetches; -1: the whole file (range support unknown or absent)
  int retries = 0;
  std::chrono::steady_clock::time_point retryAt;  // while Waiting
  std::string serverAddress;
  ResponseHeaders headers;
  char errorText[CURL_ERROR_SIZE] = {0};

 private:
  ConnectionState state_ = ConnectionState::Queued;
  CURL* easy_ = nullptr;
  curl_slist* requestHeaders_ = nullptr;
  curl_slist* ftpCommands_ = nullptr;
};

}  // namespace update::downloader

// Sets a connection's state, naming the caller's file (kLogUnit) and line.
#define DL_SET_STATE(connection, next) (connection).SetState((next), kLogUnit, __LINE__)
