/*
 * String helpers around a download URL. They validate it through libcurl's URL parser, take a file
 * name from its path, read the filename of a Content-Disposition header with percent-decoding,
 * mask a password before logging, and build the user agent. Case folding and character classes are
 * byte-wise and only cover ASCII.
 */
#include "UrlTools.h"

#include <cctype>
#include <curl/curl.h>
#include <memory>

#include "downloader/ToolsDownload.h"

namespace update::downloader {
namespace {

std::string Lower(std::string text) {
  // The cast to unsigned char keeps bytes above 0x7F from reaching tolower as negative values,
  // which is undefined.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The deleter frees the CURLU handle on every return path of IsDownloadableUrl.
struct UrlDeleter {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

// Base of the user agent: the browser string of this platform.
constexpr const char* kBrowserAgent = "Mozilla/5.0 (X11; Linux x86_64)";

}  // namespace

std::string StripMetalinkSuffix(const std::string& url) {
  static const std::string kSuffix = "#MetalinkFile";
  const std::size_t at = url.rfind(kSuffix);
  if (at == std::string::npos) return url;
  // Example: "...zip#MetalinkFile12" and "...zip#MetalinkFile" are cut, but "...zip#MetalinkFileX"
  // is kept whole; only the last occurrence counts.
  for (std::size_t i = at + kSuffix.size(); i < url.size(); ++i)
    if (!std::isdigit(static_cast<unsigned char>(url[i]))) return url;
  return url.substr(0, at);
}

std::string UrlScheme(const std::string& url) {
  const std::size_t colon = url.find("://");
  // A "://" at position 0 means there is no scheme text, so the result is empty.
  if (colon == std::string::npos || colon == 0) return {};
  return Lower(url.substr(0, colon));
}

bool IsDownloadableUrl(const std::string& url) {
  if (url.empty() || url.size() > CToolsDownload::kMaxUrlLength) return false;
  // An embedded NUL would cut the text at c_str(), so curl would check a different URL than the
  // one downloaded.
  if (url.find('\0') != std::string::npos) return false;
  const std::string scheme = UrlScheme(url);
  if (scheme != "http" && scheme != "https" && scheme != "ftp") return false;
  std::unique_ptr<CURLU, UrlDeleter> handle(curl_url());
  if (!handle || curl_url_set(handle.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return false;
  char* host = nullptr;
  if (curl_url_get(handle.get(), CURLUPART_HOST, &host, 0) != CURLUE_OK || host == nullptr) return false;
  const bool hasHost = host[0] != '\0';
  curl_free(host);
  return hasHost;
}

std::string FileNameFromUrl(const std::string& url) {
  const std::size_t slash = url.find_last_of("/\\");
  std::string name = slash == std::string::npos ? url : url.substr(slash + 1);
  if (name.empty() || name == "." || name == ".." || name.find('\0') != std::string::npos) return {};
  return name;
}

std::string UrlDecode(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Both hex digits must exist: "%41" becomes 'A', a trailing "%4" stays literal, and "%00"
    // yields a NUL byte.
    if (text[i] == '%' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
      out.push_back(static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16)));
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

std::string DispositionFileName(const std::string& header) {
  // The search runs on a lowercased copy, but the value is cut from the original; the positions
  // match because tolower keeps the length.
  const std::string lower = Lower(header);
  std::size_t at = lower.find("filename=");
  if (at == std::string::npos) return {};
  at += 9;
  std::string value;
  if (at < header.size() && header[at] == '"') {
    const std::size_t close = header.find('"', at + 1);
    // Example: 'attachment; filename="a b.zip"' gives "a b.zip"; an unclosed quote takes the rest
    // of the header.
    value = header.substr(at + 1, close == std::string::npos ? std::string::npos : close - at - 1);
  } else {
    const std::size_t semi = header.find(';', at);
    // Unquoted values run to ';' or the end, minus trailing spaces: 'filename=x%20y.zip ;' gives
    // "x y.zip".
    value = header.substr(at, semi == std::string::npos ? std::string::npos : semi - at);
    while (!value.empty() && std::isspace(static_cast<unsigned char>(value.back()))) value.pop_back();
  }
  return UrlDecode(value);
}

std::string UrlForLog(const std::string& url) {
  const std::size_t scheme = url.find("://");
  if (scheme == std::string::npos) return url;
  const std::size_t authorityStart = scheme + 3;
  const std::size_t authorityEnd = url.find_first_of("/?#", authorityStart);
  // The '@' is looked for only inside the authority, so an '@' in the path or query is not taken.
  const std::size_t at = url.rfind('@', authorityEnd == std::string::npos ? url.size() : authorityEnd);
  if (at == std::string::npos || at < authorityStart) return url;
  const std::size_t colon = url.find(':', authorityStart);
  if (colon == std::string::npos || colon > at) return url;
  return url.substr(0, colon + 1) + "***" + url.substr(at);
}

const std::string& UserAgent() {
  // Built once, on first use, through thread-safe static initialisation; a fixed product token
  // goes inside the closing parenthesis unless the base already holds it.
  static const std::string agent = [] {
    std::string base = kBrowserAgent;
    if (base.find("TheWorld") != std::string::npos) return base;
    if (!base.empty() && base.back() == ')') return base.substr(0, base.size() - 1) + "; TheWorld)";
    return base;
  }();
  return agent;
}

}  // namespace update::downloader
