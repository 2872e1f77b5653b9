// The product's HTTP rules on libcurl, and one blocking request for the small
// answers of the update and statistics servers.
//
// Every request: certificate and host name always checked; the CA bundle is
// $SSL_CERT_FILE when set (private CAs, tests), else the system store; only
// http and https; once a request is https, redirects go to https only. Plain
// http is for loopback addresses, or any host when the vendor's config.ini
// in the program folder says "[Network] AllowPlainHttp=1".
#pragma once
#include <cstddef>
#include <string>

typedef void CURL;

namespace platform {

// Sets the options above on a libcurl handle for `url`.
void ApplyHttpPolicy(CURL* easy, const std::string& url);

// True when `url` may be fetched: https, or http to a loopback host
// (127.0.0.0/8, ::1, "localhost") or with plain http allowed by the vendor.
bool HttpAddressAllowed(const std::string& url);
// The vendor's "[Network] AllowPlainHttp" (program folder's config.ini).
bool VendorAllowsPlainHttp();

struct HttpAnswer {
  bool completed = false;  // the whole answer arrived
  bool tooLarge = false;   // it passed the cap
  long status = 0;
  std::string body;
  std::string error;  // why it did not complete, for the log
};

struct HttpRequestOptions {
  const std::string* postBody = nullptr;  // null: GET
  std::string contentType;                // of the post body
  std::size_t maxAnswerBytes = 8 * 1024 * 1024;
  long timeoutSeconds = 30;
};

// One request; never throws. An address the rules refuse, a failed TLS check
// or an answer beyond the cap end with completed = false and a clear error.
HttpAnswer HttpRequest(const std::string& url, const HttpRequestOptions& options);

}  // namespace platform
