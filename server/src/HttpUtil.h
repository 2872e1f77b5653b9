// Request parsing and answer writing shared by every API of the server.
#pragma once
#include <Poco/Net/HTTPServerRequest.h>
#include <Poco/Net/HTTPServerResponse.h>
#include <json/value.h>

#include <map>
#include <stdexcept>
#include <string>

namespace lumora::server {

// Thrown by handlers for a request that must be refused with a 4xx answer.
class HttpError : public std::runtime_error {
 public:
  HttpError(int status, const std::string& message) : std::runtime_error(message), status_(status) {}
  int Status() const { return status_; }

 private:
  int status_;
};

// Thrown when the client went away in the middle of an answer; not worth a log line.
class ClientGone : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

using QueryParams = std::map<std::string, std::string>;

// Strict percent-decoding ('+' is a blank); throws HttpError(400) on a broken escape.
std::string PercentDecode(const std::string& text);
// "a=1&b=%E7" → map; the first of repeated keys wins. Throws HttpError(400).
QueryParams ParseQuery(const std::string& query);

// Path and query of a request target in origin form ("/a?b") or absolute form
// ("http://host/a?b"); repeated slashes are folded and a trailing slash dropped.
struct Target {
  std::string path;   // always starts with '/'
  std::string query;  // raw, without '?'
};
Target SplitTarget(const std::string& uri);

// Parses an integer query value; throws HttpError(400) naming the parameter.
long long ParseIntParam(const QueryParams& q, const std::string& name, long long fallback);
std::string GetParam(const QueryParams& q, const std::string& name, const std::string& fallback = "");

// Reads the whole body, refusing more than limit bytes with HttpError(413).
std::string ReadBody(Poco::Net::HTTPServerRequest& request, long long limit);

std::string ToJson(const Json::Value& value);
void SendJson(Poco::Net::HTTPServerResponse& response, const Json::Value& value, int status = 200);
void SendText(Poco::Net::HTTPServerResponse& response, const std::string& body, const std::string& contentType,
              int status = 200);
// {"errno":code,"errmsg":text,"ret_code":code,"error_msg":text}: every client reads its own pair.
Json::Value ErrorBody(int code, const std::string& message);
void SendError(Poco::Net::HTTPServerResponse& response, int status, const std::string& message);

// Base address ending with '/' for links in answers: the configured public
// address, else fallback (the listening address). Never the request's Host:
// a client must not be able to choose the links others are given.
std::string BaseUrlFor(const std::string& configured, const std::string& fallback);

std::string HttpDate(long long unixSeconds);

}  // namespace lumora::server
