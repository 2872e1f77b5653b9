/*
 * Query and target parsing, bounded body reading and the JSON and text answer writers that the API
 * handlers share. Parsing problems surface as HttpError carrying a 400 or 413 status, so a handler
 * can let them propagate. ErrorBody and SendError give such refusals their JSON shape. ToJson
 * reuses one compact writer configuration for every answer.
 */
#include "HttpUtil.h"

#include <Poco/DateTimeFormat.h>
#include <Poco/DateTimeFormatter.h>
#include <Poco/Timestamp.h>
#include <json/writer.h>

#include <cctype>
#include <memory>

namespace lumora::server {
namespace {

// Ceiling on how much body ReadBody reads, both when draining a declared oversize body and when
// counting one as it arrives: 16 MiB.
constexpr long long kMaxDrain = 16LL << 20;

// Value of one hex digit in either case, or -1 so the caller can reject the escape.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

Json::StreamWriterBuilder MakeWriterBuilder() {
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "";
  builder["emitUTF8"] = true;
  return builder;
}

}  // namespace

std::string PercentDecode(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '+') {
      out += ' ';
    } else if (c == '%') {
      // Both digits must exist: for "%4" at the end, i + 2 equals the size, hi is -1 and the
      // escape is refused instead of reading past the end; "%41" yields 4*16+1 = 65.
      int hi = i + 2 < text.size() ? HexValue(text[i + 1]) : -1;
      int lo = hi >= 0 ? HexValue(text[i + 2]) : -1;
      if (hi < 0 || lo < 0) throw HttpError(400, "malformed percent escape in query");
      out += static_cast<char>(hi * 16 + lo);
      i += 2;
    } else if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
      throw HttpError(400, "control character in query");
    } else {
      out += c;
    }
  }
  return out;
}

QueryParams ParseQuery(const std::string& query) {
  QueryParams params;
  size_t start = 0;
  // Using <= lets an empty segment after a trailing '&' be visited and skipped; "a=1&&b" gives
  // a="1" and b="".
  while (start <= query.size()) {
    size_t amp = query.find('&', start);
    std::string pair = query.substr(start, amp == std::string::npos ? std::string::npos : amp - start);
    if (!pair.empty()) {
      size_t eq = pair.find('=');
      std::string key = PercentDecode(pair.substr(0, eq));
      std::string value = eq == std::string::npos ? "" : PercentDecode(pair.substr(eq + 1));
      if (key.empty()) throw HttpError(400, "empty parameter name in query");
      params.emplace(key, value);
    }
    if (amp == std::string::npos) break;
    start = amp + 1;
  }
  return params;
}

Target SplitTarget(const std::string& uri) {
  std::string rest = uri;
  // Absolute form: drop "scheme://authority".
  size_t scheme = rest.find("://");
  if (scheme != std::string::npos && rest.find_first_of("/?") > scheme) {
    size_t pathStart = rest.find_first_of("/?", scheme + 3);
    rest = pathStart == std::string::npos ? "/" : rest.substr(pathStart);
  }
  size_t hash = rest.find('#');
  if (hash != std::string::npos) rest.erase(hash);
  Target t;
  size_t q = rest.find('?');
  std::string rawPath = rest.substr(0, q);
  if (q != std::string::npos) t.query = rest.substr(q + 1);
  t.path.reserve(rawPath.size() + 1);
  // Prefixing '/' and skipping any slash that follows another folds runs: "a//b/" becomes "/a/b"
  // once the trailing slash is dropped, and an empty path stays "/".
  t.path += '/';
  for (char c : rawPath) {
    if (c == '/' && t.path.back() == '/') continue;
    t.path += c;
  }
  if (t.path.size() > 1 && t.path.back() == '/') t.path.pop_back();
  return t;
}

long long ParseIntParam(const QueryParams& q, const std::string& name, long long fallback) {
  auto it = q.find(name);
  if (it == q.end() || it->second.empty()) return fallback;
  const std::string& v = it->second;
  size_t i = (v[0] == '-' || v[0] == '+') ? 1 : 0;
  // A sign only at the front and at most 12 characters keep std::stoll in range, so it cannot
  // throw.
  if (i == v.size() || v.size() > 12) throw HttpError(400, "parameter " + name + " is not a number");
  for (size_t k = i; k < v.size(); ++k) {
    if (!std::isdigit(static_cast<unsigned char>(v[k]))) throw HttpError(400, "parameter " + name + " is not a number");
  }
  return std::stoll(v);
}

std::string GetParam(const QueryParams& q, const std::string& name, const std::string& fallback) {
  auto it = q.find(name);
  return it == q.end() ? fallback : it->second;
}

std::string ReadBody(Poco::Net::HTTPServerRequest& request, long long limit) {
  if (request.hasContentLength() && request.getContentLength64() > limit) {
    // Read away a moderate excess so the client gets to see the answer.
    if (request.getContentLength64() <= kMaxDrain) {
      char sink[16384];
      while (request.stream().read(sink, sizeof sink) || request.stream().gcount() > 0) {
      }
    }
    throw HttpError(413, "request body too large");
  }
  std::string body;
  std::istream& in = request.stream();
  char buffer[16384];
  long long total = 0;
  while (in) {
    in.read(buffer, sizeof buffer);
    std::streamsize got = in.gcount();
    if (got <= 0) break;
    total += got;
    if (total > kMaxDrain) break;
    // Bytes past the limit are counted but not kept.
    if (total <= limit) body.append(buffer, static_cast<size_t>(got));
  }
  // Past the limit the rest was read away (up to a point) so the client sees the answer.
  if (total > limit) throw HttpError(413, "request body too large");
  // A client that stops early leaves the body shorter than its declared length.
  if (request.hasContentLength() && static_cast<long long>(body.size()) != request.getContentLength64())
    throw HttpError(400, "request body shorter than its Content-Length");
  return body;
}

std::string ToJson(const Json::Value& value) {
  // Built once on first use; C++ runs this static initialisation once even with concurrent
  // callers.
  static const Json::StreamWriterBuilder builder = MakeWriterBuilder();
  return Json::writeString(builder, value);
}

void SendText(Poco::Net::HTTPServerResponse& response, const std::string& body, const std::string& contentType,
              int status) {
  response.setStatusAndReason(static_cast<Poco::Net::HTTPResponse::HTTPStatus>(status));
  response.setContentType(contentType);
  response.setContentLength64(static_cast<Poco::Int64>(body.size()));
  response.sendBuffer(body.data(), body.size());
}

void SendJson(Poco::Net::HTTPServerResponse& response, const Json::Value& value, int status) {
  SendText(response, ToJson(value), "application/json; charset=utf-8", status);
}

Json::Value ErrorBody(int code, const std::string& message) {
  Json::Value body(Json::objectValue);
  body["errno"] = code;
  body["errmsg"] = message;
  body["ret_code"] = code;
  body["error_msg"] = message;
  return body;
}

void SendError(Poco::Net::HTTPServerResponse& response, int status, const std::string& message) {
  SendJson(response, ErrorBody(status, message), status);
}

std::string BaseUrlFor(const std::string& configured, const std::string& fallback) {
  if (configured.empty()) return fallback;
  return configured.back() == '/' ? configured : configured + "/";
}

std::string HttpDate(long long unixSeconds) {
  return Poco::DateTimeFormatter::format(Poco::Timestamp::fromEpochTime(static_cast<std::time_t>(unixSeconds)),
                                         Poco::DateTimeFormat::HTTP_FORMAT);
}

}  // namespace lumora::server
