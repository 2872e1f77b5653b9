/*
 * Sends the library's HTTP traffic: GETs and signed form posts to a base address set by Init, plus
 * a reader for the numeric "ret_code" of an answer. Each request first checks reachability with a
 * TCP probe. PostWebServerData builds the form from IReportContext fields, a fresh dtime, the
 * server time and a signature, then hands the encoded body to Request. Request calls the platform
 * client with a fixed timeout and answer cap. host_ is the only shared state and mutex_ guards it;
 * failures come back as empty text, not exceptions.
 */
#include "http_comm.h"

#include <Poco/JSON/Object.h>
#include <Poco/JSON/Parser.h>
#include <Poco/Net/DNS.h>
#include <Poco/Net/HTMLForm.h>
#include <Poco/Net/IPAddress.h>
#include <Poco/Net/SocketAddress.h>
#include <Poco/Net/StreamSocket.h>
#include <Poco/URI.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <sstream>

#include "crypto.h"
#include "operation_log.h"
#include "platform/http_client.h"

namespace operation {

std::int64_t TickCount() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

std::string CurrentTimeMillisText() {
  auto seconds = static_cast<std::int64_t>(std::time(nullptr));
  // Wall-clock seconds are scaled to milliseconds and the last three digits come from the
  // monotonic tick: time 1000 s with tick 123456 gives 1000000 + 456 = "1000456".
  return std::to_string(seconds * 1000 + TickCount() % 1000);
}

int ReadRetCode(const std::string& body, std::string* errorMessage) {
  try {
    Poco::JSON::Parser parser;
    Poco::Dynamic::Var root = parser.parse(body);
    auto object = root.extract<Poco::JSON::Object::Ptr>();
    if (!object || !object->has("ret_code")) return -1;
    std::string text = object->get("ret_code").toString();
    errno = 0;
    char* end = nullptr;
    long code = std::strtol(text.c_str(), &end, 10);
    // Rejects empty text, trailing characters such as "12x", overflow reported through errno, and
    // values outside int.
    if (text.empty() || *end != 0 || errno != 0 || code < INT_MIN || code > INT_MAX) return -1;
    // The message is copied only for a non-zero code; a zero code leaves *errorMessage untouched.
    if (code != 0 && errorMessage && object->has("error_msg")) *errorMessage = object->get("error_msg").toString();
    return static_cast<int>(code);
  } catch (...) {
    // Parse errors and a root that is not an object (extract throws) both end here as -1.
    return -1;
  }
}

CHttpComm::CHttpComm(OperationLog& log, const IReportContext& context) : log_(log), context_(context) {}

void CHttpComm::Init(const std::string& host) {
  std::string value = host;
  // The '/' lets callers append paths such as "api/basicInfo" directly; an empty host becomes "/".
  if (value.empty() || (value.back() != '/' && value.back() != '\\')) value += '/';
  std::lock_guard<std::mutex> lock(mutex_);
  host_ = value;
}

std::string CHttpComm::Host() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return host_;
}

bool CHttpComm::Probe(const std::string& url) {
  try {
    Poco::URI uri(url);
    Poco::Net::IPAddress address;
    // An IPv4 literal is used as is; a name or an IPv6 literal is resolved and the first IPv4
    // address is taken.
    if (!Poco::Net::IPAddress::tryParse(uri.getHost(), address) || address.family() != Poco::Net::IPAddress::IPv4) {
      bool found = false;
      for (const auto& candidate : Poco::Net::DNS::hostByName(uri.getHost()).addresses()) {
        if (candidate.family() == Poco::Net::IPAddress::IPv4) {
          address = candidate;
          found = true;
          break;
        }
      }
      // A host with only IPv6 addresses counts as unreachable.
      if (!found) return false;
    }
    Poco::Net::StreamSocket socket;
    // getPort() gives the scheme's default port when the URL names none.
    socket.connect(Poco::Net::SocketAddress(address, uri.getPort()), Poco::Timespan(kTimeoutSeconds, 0));
    socket.close();
    return true;
  } catch (...) {
    // DNS failures, refused connections and timeouts all end here as false.
    return false;
  }
}

std::string CHttpComm::Request(const std::string& url, const std::string* formBody) const {
  platform::HttpRequestOptions options;
  // A null formBody makes the request a GET; a non-null one must stay valid for the whole call.
  options.postBody = formBody;
  options.contentType = "application/x-www-form-urlencoded";
  options.maxAnswerBytes = kMaxAnswerBytes;
  options.timeoutSeconds = kTimeoutSeconds;
  const platform::HttpAnswer answer = platform::HttpRequest(url, options);
  // A failure is only logged; whatever body the client produced is still returned.
  if (!answer.completed) log_.Write("CHttpComm::Request [%s] failed: %s", url.c_str(), answer.error.c_str());
  return answer.body;
}

std::string CHttpComm::PostWebServerData(const std::string& path, const std::string& json, std::string dtime) const {
  std::string url = Host() + path;
  log_.Write("std::string CHttpComm::PostWebServerData,begin=======[%s][%d]", url.c_str(),
             static_cast<int>(TickCount()));
  if (json.empty()) return {};
  // Both early returns come before the server time and signing key are fetched.
  if (!Probe(url)) return {};
  // The passed dtime is replaced by the current millisecond text, which is both sent and signed.
  dtime = CurrentTimeMillisText();

  ReportFields fields = context_.BaseFields();
  fields.dtime = dtime;
  fields.ctime = context_.ServerTimeText();
  Poco::Net::HTMLForm form;
  form.set("type", fields.type);
  form.set("cid", fields.cid);
  form.set("clid", fields.clid);
  form.set("softver", fields.softver);
  form.set("sysver", fields.sysver);
  form.set("dtime", fields.dtime);
  form.set("ctime", fields.ctime);
  // The key is fetched on every post, so a changed server key applies from the next post on.
  form.set("signature", Signature(fields, json, context_.CurrentSigningKey()));
  form.set("json", json);
  std::ostringstream encoded;
  form.write(encoded);
  std::string formBody = encoded.str();

  std::string answer = Request(url, &formBody);
  log_.Write("std::string CHttpComm::PostWebServerData,End=======[%s][%d]", url.c_str(), static_cast<int>(TickCount()));
  return answer;
}

std::string CHttpComm::GetWebServerData(const std::string& path) const {
  std::string url = Host() + path;
  if (!Probe(url)) return {};
  return Request(url, nullptr);
}

}  // namespace operation
