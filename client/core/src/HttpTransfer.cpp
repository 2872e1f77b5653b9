/*
 * Runs one HTTP GET on a libcurl easy handle driven by a multi handle, so the loop can check the
 * caller's stop signal between polls of at most 100 ms. The header and body callbacks receive a
 * Transfer that ties the easy handle, the caller's two handlers and the result together. The first
 * body chunk, or the end of an empty answer, reports status and length to onResponse once.
 * HttpGetAnswer builds on HttpGet to collect a bounded answer into a string.
 */
#include "HttpTransfer.h"

#include <curl/curl.h>

#include <mutex>

#include "core/WorkerGroup.h"
#include "platform/http_client.h"

namespace lumora {

namespace {

void GlobalInit() {
  static std::once_flag once;
  // curl_global_init is not thread-safe; call_once runs it a single time, before the first
  // transfer on any thread.
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct Transfer {
  CURL* easy = nullptr;
  // These point into HttpGet's frame and arguments and are valid only while HttpGet runs.
  const HttpResponseHandler* onResponse = nullptr;
  const HttpBodyHandler* onBody = nullptr;
  HttpGetResult* result = nullptr;
  bool responseSeen = false;

  // The final answer's status and length, told to the caller once.
  bool AnnounceResponse() {
    // Returning true on later calls lets OnWrite call this for every chunk while the handler runs
    // only once.
    if (responseSeen) return true;
    responseSeen = true;
    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    curl_off_t length = -1;
    curl_easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    result->status = status;
    result->contentLength = length;
    // An empty handler is skipped and counts as accepting the answer.
    if (*onResponse && !(*onResponse)(status, length)) {
      result->refusedByCaller = true;
      return false;
    }
    return true;
  }
};

size_t OnHeader(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  // Any header line starting with HTTP/ is a status line, so responded is set even for a redirect
  // or an answer that later fails.
  if (size * count >= 5 && std::string(data, 5) == "HTTP/") t->result->responded = true;
  // Returning the full size tells libcurl the header was taken; any other value would abort the
  // transfer.
  return size * count;
}

size_t OnWrite(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  // Returning 0 from a write callback makes libcurl abort with a write error, so a refusal ends
  // the transfer at once.
  if (!t->AnnounceResponse()) return 0;
  if (*t->onBody && !(*t->onBody)(data, size * count)) {
    t->result->refusedByCaller = true;
    return 0;
  }
  return size * count;
}

}  // namespace

HttpGetResult HttpGet(const std::string& url, const HttpGetOptions& options, const HttpResponseHandler& onResponse,
                      const HttpBodyHandler& onBody) {
  GlobalInit();
  HttpGetResult result;
  // Checked before libcurl is touched; a refused address returns with responded and completed
  // false.
  if (!platform::HttpAddressAllowed(url)) {
    result.error = "plain http is refused for this address (https, or a loopback address)";
    return result;
  }
  CURL* easy = curl_easy_init();
  CURLM* multi = curl_multi_init();
  if (!easy || !multi) {
    if (easy) curl_easy_cleanup(easy);
    if (multi) curl_multi_cleanup(multi);
    result.error = "libcurl could not start";
    return result;
  }
  Transfer t;
  t.easy = easy;
  t.onResponse = &onResponse;
  t.onBody = &onBody;
  t.result = &result;

  curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  // Picture and page addresses come from the server: never let them reach
  // local files, TLS always checked, https never redirected to http.
  platform::ApplyHttpPolicy(easy, url);
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 5L);
  // Zero or a negative value leaves libcurl's default in place.
  if (options.connectTimeoutMs > 0) curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, options.connectTimeoutMs);
  // A server that stops sending for a minute ends the transfer, as a receive time-out would.
  curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, 60L);
  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, OnHeader);
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, &t);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, OnWrite);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &t);
  curl_multi_add_handle(multi, easy);

  CURLcode code = CURLE_OK;
  bool finished = false;
  // Each round checks stop, runs one perform step, then polls until activity or 100 ms, which
  // bounds how long a stop request waits.
  while (!finished) {
    if (options.stop && options.stop->Raised()) {
      result.stopped = true;
      break;
    }
    int running = 0;
    if (curl_multi_perform(multi, &running) != CURLM_OK) {
      // A multi-handle failure is reported with the text for CURLE_FAILED_INIT.
      code = CURLE_FAILED_INIT;
      break;
    }
    if (running == 0) {
      int left = 0;
      while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
        if (msg->msg == CURLMSG_DONE) {
          code = msg->data.result;
          finished = true;
        }
      }
      if (!finished) {  // should not happen; treat as a failed transfer
        code = CURLE_RECV_ERROR;
        finished = true;
      }
      break;
    }
    curl_multi_poll(multi, nullptr, 0, 100, nullptr);
  }

  if (finished && code == CURLE_OK) {
    // An empty body never reached OnWrite: announce the answer now.
    if (t.AnnounceResponse()) result.completed = true;
  } else if (result.stopped) {
    result.error = "stopped";
  } else {
    // A refusal by a callback lands here too, with libcurl's write-error text, and refusedByCaller
    // tells it apart.
    result.error = curl_easy_strerror(code);
  }
  curl_multi_remove_handle(multi, easy);
  curl_easy_cleanup(easy);
  curl_multi_cleanup(multi);
  return result;
}

HttpGetResult HttpGetAnswer(const std::string& url, const HttpGetOptions& options, std::size_t cap, std::string* body) {
  body->clear();
  bool tooLarge = false;
  HttpGetResult r = HttpGet(
      url, options,
      [&](long, std::int64_t length) {
        // A Content-Length of 0 or an absent one (-1) passes here; the body check below still
        // enforces the cap.
        tooLarge = length > 0 && static_cast<std::uint64_t>(length) > cap;
        return !tooLarge;
      },
      [&](const char* data, size_t size) {
        // Written as cap minus size so the test cannot overflow; body never exceeds cap because
        // only accepted chunks are appended. With 10 bytes of room left, a chunk of 11 is refused.
        tooLarge = size > cap - body->size();
        if (!tooLarge) body->append(data, size);
        return !tooLarge;
      });
  // The partial answer is cleared, so *body is empty whenever tooLarge is set; the MB figure is
  // rounded down.
  if (tooLarge) {
    body->clear();
    r.completed = false;
    r.tooLarge = true;
    r.error = "the answer is larger than " + std::to_string(cap / (1024 * 1024)) + " MB";
  }
  return r;
}

}  // namespace lumora
