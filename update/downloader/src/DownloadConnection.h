// One connection of a download: a libcurl easy handle, the byte range it
// fetches and what the answer to its current request said.
#pragma once
#include <chrono>
#include <cstdint>
#include <curl/curl.h>
#include <string>

namespace update::downloader {

// Connection states as the log names them. 0-3 serve the first request,
// 4-7 the ranged requests of further connections.
#define LUMORA_CONNECTION_STATES(X)          \
  X(ThreadState_StartConnectToServer, 0)     \
  X(ThreadState_ConnectedToServer, 1)        \
  X(ThreadState_StartFinishConnect, 2)       \
  X(ThreadState_FinishedConnect, 3)          \
  X(ThreadState_StartSendRequest, 4)         \
  X(ThreadState_SendedRequest, 5)            \
  X(ThreadState_StartFinishRequest, 6)       \
  X(ThreadState_FinishedRequest, 7)          \
  X(ThreadState_StartRead, 8)                \
  X(ThreadState_DataRead, 9)                 \
  X(ThreadState_FinishedReceiveData, 10)

enum class ConnectionState : int {
#define LUMORA_CONNECTION_STATE_ENUM(name, value) name = value,
  LUMORA_CONNECTION_STATES(LUMORA_CONNECTION_STATE_ENUM)
#undef LUMORA_CONNECTION_STATE_ENUM
};
const char* ConnectionStateName(ConnectionState state);

// What the headers of the current answer said (HTTP), or the FTP replies seen.
struct ResponseHeaders {
  bool acceptRanges = false;
  bool encoded = false;        // a Content-Encoding other than identity
  bool restAccepted = false;   // FTP: "350" to REST
  std::string contentDisposition;
  std::string contentRange;
  std::string contentType;
  void Clear() { *this = ResponseHeaders(); }
  void Parse(const char* line, std::size_t size);
};

// Why the session stopped a transfer from its write callback.
enum class Ending { None, RangeDone, Drop, Retry, Restart };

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

  void* owner = nullptr;
  bool firstRequest = true;  // serves the first answer (range support still unknown)
  bool responseChecked = false;
  bool inMulti = false;
  bool abandoned = false;  // its range went away: dropped at the next chance
  int range = -1;
  ConnectionState state = ConnectionState::ThreadState_StartConnectToServer;
  Ending ending = Ending::None;
  int retries = 0;
  bool retryArmed = false;
  std::chrono::steady_clock::time_point retryAt;
  std::string serverAddress;
  ResponseHeaders headers;
  char errorText[CURL_ERROR_SIZE] = {0};

 private:
  CURL* easy_ = nullptr;
  curl_slist* requestHeaders_ = nullptr;
  curl_slist* ftpCommands_ = nullptr;
};

}  // namespace update::downloader
