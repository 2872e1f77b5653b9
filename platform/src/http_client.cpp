/*
 * Performs one blocking HTTP request through a libcurl easy handle once HttpAddressAllowed admits
 * the URL. It admits https always, and plain http only for a loopback host or when the program
 * directory's config.ini sets AllowPlainHttp=1 under [Network]. ApplyHttpPolicy fixes certificate
 * checks and allowed protocols, and OnData collects the body into the HttpAnswer up to
 * options.maxAnswerBytes. The answer ends either completed with its body or with an error text and
 * an empty body.
 */
#include "platform/http_client.h"

#include <curl/curl.h>
#include <strings.h>

#include <cstdlib>
#include <mutex>

#include "platform/folders.h"
#include "platform/ini.h"
#include "platform/net_address.h"

namespace platform {

namespace {

void GlobalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool StartsWithNoCase(const std::string& text, const char* prefix) {
  const size_t n = std::char_traits<char>::length(prefix);
  return text.size() >= n && ::strncasecmp(text.c_str(), prefix, n) == 0;
}

struct Sink {
  HttpAnswer* answer;
  std::size_t cap;
};

size_t OnData(char* data, size_t size, size_t count, void* user) {
  auto* sink = static_cast<Sink*>(user);
  const size_t n = size * count;
  // Returning fewer bytes than delivered makes libcurl abort the transfer, and tooLarge lets
  // HttpRequest report the size limit instead. Subtracting cannot wrap because the body never
  // exceeds cap: with cap 10 and 8 bytes stored, a 3-byte chunk exceeds the remaining 2 and is
  // refused.
  if (n > sink->cap - sink->answer->body.size()) {
    sink->answer->tooLarge = true;
    return 0;
  }
  sink->answer->body.append(data, n);
  return n;
}

}  // namespace

bool VendorAllowsPlainHttp() {
  return IniGetInt(ProgramDirectory() + "/config.ini", "Network", "AllowPlainHttp", 0) == 1;
}

bool HttpAddressAllowed(const std::string& url) {
  if (StartsWithNoCase(url, "https://")) return true;
  if (!StartsWithNoCase(url, "http://")) return false;
  return IsLoopbackHost(UrlHost(url)) || VendorAllowsPlainHttp();
}

void ApplyHttpPolicy(CURL* easy, const std::string& url) {
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
  const char* bundle = std::getenv("SSL_CERT_FILE");
  if (bundle && *bundle) curl_easy_setopt(easy, CURLOPT_CAINFO, bundle);
  // When the starting URL is https, the request and every redirect are limited to https, so a
  // redirect cannot move to plain http. An admitted http URL may go to either.
  const bool secure = StartsWithNoCase(url, "https://");
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, secure ? "https" : "http,https");
  curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, secure ? "https" : "http,https");
}

HttpAnswer HttpRequest(const std::string& url, const HttpRequestOptions& options) {
  HttpAnswer answer;
  if (!HttpAddressAllowed(url)) {
    answer.error = "plain http is refused for " + url + " (https, or a loopback address)";
    return answer;
  }
  GlobalInit();
  CURL* easy = curl_easy_init();
  if (!easy) {
    answer.error = "libcurl could not start";
    return answer;
  }
  Sink sink{&answer, options.maxAnswerBytes};
  char errorText[CURL_ERROR_SIZE] = {0};
  curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
  // Keeps libcurl from using signals for its timeouts, which matters when requests run on several
  // threads.
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  ApplyHttpPolicy(easy, url);
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 5L);
  curl_easy_setopt(easy, CURLOPT_TIMEOUT, options.timeoutSeconds);
  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errorText);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, OnData);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &sink);
  curl_slist* headers = nullptr;
  if (options.postBody) {
    curl_easy_setopt(easy, CURLOPT_POST, 1L);
    // libcurl does not copy POSTFIELDS, so *options.postBody must stay unchanged until
    // curl_easy_perform returns.
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, options.postBody->data());
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(options.postBody->size()));
    if (!options.contentType.empty()) {
      headers = curl_slist_append(headers, ("Content-Type: " + options.contentType).c_str());
      curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
    }
  }
  const CURLcode code = curl_easy_perform(easy);
  // The status is read even after a failure, so an answer refused for size still reports the
  // server's code.
  curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &answer.status);
  if (answer.tooLarge) {
    answer.error = "the answer of " + url + " is larger than " + std::to_string(options.maxAnswerBytes) + " bytes";
  } else if (code != CURLE_OK) {
    answer.error = std::string(curl_easy_strerror(code)) + (errorText[0] ? std::string(": ") + errorText : "");
  } else {
    answer.completed = true;
  }
  // Only a completed transfer keeps its body; partial data from an error or the size limit is
  // discarded.
  if (!answer.completed) answer.body.clear();
  curl_slist_free_all(headers);
  curl_easy_cleanup(easy);
  return answer;
}

}  // namespace platform
