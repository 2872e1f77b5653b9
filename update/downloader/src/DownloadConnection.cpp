/*
 * Gives names and log steps to connection states, turns each header line of an answer into
 * ResponseHeaders, and builds one libcurl easy handle per request. Prepare drops the previous
 * handle and header lists, clears the parsed headers and the error text, then registers callbacks
 * whose data pointer is the connection itself, so they reach both it and its `owner`. Names and
 * steps come from the same X-macro list as the enum, so they cannot go out of step. Each state
 * change passes through SetState, which logs only real transitions.
 */
#include "DownloadConnection.h"

#include <cctype>
#include <cstring>
#include <iterator>

#include "DownloadLog.h"
#include "UrlTools.h"
#include "platform/http_client.h"

namespace update::downloader {
namespace {

constexpr const char* kLogUnit = "DownloadConnection.cpp";
constexpr long kConnectTimeoutMs = 15000;
constexpr long kStallSeconds = 20;  // receive time-out: no byte for 20 s
constexpr long kReadSize = 32 * 1024;

// Only `text` is lowered, so `prefix` must be written in lower case: "http/" matches "HTTP/1.1 200
// OK".
bool StartsWithNoCase(const std::string& text, const char* prefix) {
  const std::size_t n = std::strlen(prefix);
  if (text.size() < n) return false;
  for (std::size_t i = 0; i < n; ++i)
    if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
  return true;
}

// Text made only of whitespace yields an empty string.
std::string Trim(const std::string& text) {
  std::size_t b = 0, e = text.size();
  while (b < e && std::isspace(static_cast<unsigned char>(text[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(text[e - 1]))) --e;
  return text.substr(b, e - b);
}

}  // namespace

const char* ConnectionStateName(ConnectionState state) {
  switch (state) {
#define LUMORA_CONNECTION_STATE_NAME(name, wholeStep, rangeStep, text) \
  case ConnectionState::name: return #name;
    LUMORA_CONNECTION_STATES(LUMORA_CONNECTION_STATE_NAME)
#undef LUMORA_CONNECTION_STATE_NAME
  }
  return "?";
}

// Eleven names for steps 0 to 10; any other step gives "?".
const char* StepName(int step) {
  static const char* const kNames[] = {"ThreadState_StartConnectToServer",
                                       "ThreadState_ConnectedToServer",
                                       "ThreadState_StartFinishConnect",
                                       "ThreadState_FinishedConnect",
                                       "ThreadState_StartSendRequest",
                                       "ThreadState_SendedRequest",
                                       "ThreadState_StartFinishRequest",
                                       "ThreadState_FinishedRequest",
                                       "ThreadState_StartRead",
                                       "ThreadState_DataRead",
                                       "ThreadState_FinishedReceiveData"};
  return step >= 0 && step < static_cast<int>(std::size(kNames)) ? kNames[step] : "?";
}

// Takes the whole-file or the range column of the list depending on WholeFile: Queued gives 0 for
// a whole-file request and 4 for a range request.
int DownloadConnection::Step() const {
  switch (state_) {
#define LUMORA_CONNECTION_STATE_STEP(name, wholeStep, rangeStep, text) \
  case ConnectionState::name: return WholeFile() ? (wholeStep) : (rangeStep);
    LUMORA_CONNECTION_STATES(LUMORA_CONNECTION_STATE_STEP)
#undef LUMORA_CONNECTION_STATE_STEP
  }
  return -1;
}

void DownloadConnection::SetState(ConnectionState next, const char* file, int line) {
  // Returning before the log call means repeated calls with the same state write no line.
  if (next == state_) return;
  DL_INFO("connection %d: state %s -> %s (%s:%d)", id, ConnectionStateName(state_), ConnectionStateName(next), file,
          line);
  state_ = next;
}

void ResponseHeaders::Parse(const char* data, std::size_t size) {
  const std::string line(data, size);
  // Each call gets one line. A status line clears everything, so after a redirect only the final
  // answer's headers remain.
  if (StartsWithNoCase(line, "http/")) {  // a new answer (after a redirect) starts afresh
    Clear();
    return;
  }
  // FTP reply 350, the answer to the REST that Prepare sends.
  if (line.size() >= 3 && line.compare(0, 3, "350") == 0) {
    restAccepted = true;
    return;
  }
  const std::size_t colon = line.find(':');
  // Lines without a colon are ignored, among them the blank line that ends the headers and other
  // FTP replies.
  if (colon == std::string::npos) return;
  // Trim also removes the trailing CR/LF.
  const std::string value = Trim(line.substr(colon + 1));
  const std::string name = line.substr(0, colon);
  // Requires the exact length, so "Content-Ranges" does not match "content-range"; the comparison
  // ignores case.
  auto is = [&name](const char* wanted) {
    return name.size() == std::strlen(wanted) && StartsWithNoCase(name, wanted);
  };
  if (is("accept-ranges")) {
    // Any value except one beginning with "none" counts as support, e.g. "bytes".
    acceptRanges = !StartsWithNoCase(value, "none");
  } else if (is("content-encoding")) {
    encoded = !value.empty() && !StartsWithNoCase(value, "identity");
  } else if (is("content-disposition")) {
    contentDisposition = value;
  } else if (is("content-range")) {
    contentRange = value;
  } else if (is("content-type")) {
    contentType = value;
  }
}

DownloadConnection::~DownloadConnection() { Release(); }

void DownloadConnection::Release() {
  if (easy_ != nullptr) curl_easy_cleanup(easy_);
  easy_ = nullptr;
  curl_slist_free_all(requestHeaders_);
  requestHeaders_ = nullptr;
  curl_slist_free_all(ftpCommands_);
  ftpCommands_ = nullptr;
}

CURL* DownloadConnection::Prepare(const std::string& url, std::int64_t rangeStart, bool ftp,
                                  curl_write_callback onWrite, curl_write_callback onHeader, void* context) {
  // The old handle and lists belong to the previous request and are freed first.
  Release();
  headers.Clear();
  errorText[0] = '\0';
  easy_ = curl_easy_init();
  if (easy_ == nullptr) return nullptr;
  CURL* e = easy_;
  curl_easy_setopt(e, CURLOPT_URL, url.c_str());
  // Lets code that holds only the easy handle, such as a finished transfer from the multi
  // interface, find its connection again.
  curl_easy_setopt(e, CURLOPT_PRIVATE, this);
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, onWrite);
  owner = context;
  curl_easy_setopt(e, CURLOPT_WRITEDATA, this);
  curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, onHeader);
  curl_easy_setopt(e, CURLOPT_HEADERDATA, this);
  curl_easy_setopt(e, CURLOPT_ERRORBUFFER, errorText);
  // Keeps libcurl from using signals, since the download runs on a worker thread.
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  // TLS checks and the CA bundle as everywhere; an https download is
  // redirected to https only, others may also use ftp.
  platform::ApplyHttpPolicy(e, url);
  // A non-https URL may use http, https or ftp, both at first and after redirects; https URLs keep
  // the restrictions ApplyHttpPolicy set.
  if (url.rfind("https://", 0) != 0) {
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https,ftp");
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https,ftp");
  }
  curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(e, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(e, CURLOPT_USERAGENT, UserAgent().c_str());
  curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, kConnectTimeoutMs);
  // Fewer than 1 byte/s over 20 s aborts the transfer, so a stalled connection fails; FTP replies
  // get the same 20 s.
  curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, kStallSeconds);
  curl_easy_setopt(e, CURLOPT_SERVER_RESPONSE_TIMEOUT, kStallSeconds);
  // The largest chunk libcurl hands to the write callback at once.
  curl_easy_setopt(e, CURLOPT_BUFFERSIZE, kReadSize);
  // Asks for the server's modification time so it can be read after the transfer.
  curl_easy_setopt(e, CURLOPT_FILETIME, 1L);
  if (ftp) {
    // rangeStart 0 or below sends "*REST 0" before the transfer; libcurl ignores the failure of a
    // command marked with '*', and a 350 reply sets restAccepted in Parse.
    if (rangeStart > 0) {
      curl_easy_setopt(e, CURLOPT_RESUME_FROM_LARGE, static_cast<curl_off_t>(rangeStart));
    } else {
      // "350" to REST 0 tells that the server can resume.
      ftpCommands_ = curl_slist_append(nullptr, "*REST 0");
      curl_easy_setopt(e, CURLOPT_PREQUOTE, ftpCommands_);
    }
    return e;
  }
  curl_easy_setopt(e, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  // Open-ended range: 1048576 gives "Range: bytes=1048576-". The range's end is not sent, so the
  // server sends the rest of the file unless the transfer is stopped earlier.
  if (rangeStart >= 0) {
    const std::string range = "Range: bytes=" + std::to_string(rangeStart) + "-";
    requestHeaders_ = curl_slist_append(requestHeaders_, range.c_str());
  } else {
    // Decoded answers have no usable byte offsets, so only the first request asks for them.
    curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "gzip, deflate");
  }
  // Every HTTP request bypasses caches and asks the server to close the connection after the
  // answer.
  requestHeaders_ = curl_slist_append(requestHeaders_, "Pragma: no-cache");
  requestHeaders_ = curl_slist_append(requestHeaders_, "Cache-Control: no-cache");
  requestHeaders_ = curl_slist_append(requestHeaders_, "Connection: close");
  curl_easy_setopt(e, CURLOPT_HTTPHEADER, requestHeaders_);
  return e;
}

}  // namespace update::downloader
