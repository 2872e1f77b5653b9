#include "ControlApi.h"

namespace lumora::server {
namespace {

Json::Value Ok() {
  Json::Value body(Json::objectValue);
  body["ret_code"] = 0;
  return body;
}

int IntParam(const QueryParams& q, const std::string& name, long long fallback, long long low, long long high) {
  long long v = ParseIntParam(q, name, fallback);
  if (v < low || v > high) throw HttpError(400, name + " out of range");
  return static_cast<int>(v);
}

}  // namespace

void ControlApi::Handle(const std::string& path, const QueryParams& query, Poco::Net::HTTPServerRequest& request,
                        Poco::Net::HTTPServerResponse& response) {
  const std::string action = path.substr(std::string("/_control/").size());
  if (action == "received") {
    Json::Value body = Ok();
    body["items"] = statistics_.Received(GetParam(query, "endpoint"));
    body["count"] = body["items"].size();
    if (GetParam(query, "clear") == "1") statistics_.ClearReceived();
    SendJson(response, body);
  } else if (action == "fail" || action == "delay") {
    Fault f;
    f.endpoint = GetParam(query, "endpoint", "*");
    if (!f.endpoint.empty() && f.endpoint[0] == '/') f.endpoint.erase(0, 1);
    if (f.endpoint.empty() || f.endpoint.rfind("_control", 0) == 0) throw HttpError(400, "bad endpoint");
    f.remaining = IntParam(query, "count", 1, -1, 1000000);
    if (f.remaining == 0) throw HttpError(400, "count must not be 0");
    f.delayMs = IntParam(query, "ms", 0, 0, 600000);
    if (action == "fail") {
      f.status = IntParam(query, "status", 0, 0, 599);
      f.hasRetCode = query.count("ret_code") != 0;
      f.retCode = IntParam(query, "ret_code", 0, -1000000, 1000000);
      f.hasBody = query.count("body") != 0;
      f.body = GetParam(query, "body");
      const std::string mode = GetParam(query, "mode");
      if (!mode.empty() && mode != "truncate") throw HttpError(400, "mode must be truncate");
      f.truncate = mode == "truncate";
      if (f.status == 0 && !f.hasRetCode && !f.hasBody && !f.truncate)
        throw HttpError(400, "give status, ret_code, body or mode");
    } else if (f.delayMs == 0) {
      throw HttpError(400, "give ms");
    }
    faults_.Add(f);
    SendJson(response, Ok());
  } else if (action == "refuse") {
    int ms = IntParam(query, "ms", 0, 1, 600000);
    if (!refuse_) throw HttpError(501, "refusing is not available");
    SendJson(response, Ok());
    refuse_(ms);
  } else if (action == "reset") {
    faults_.Clear();
    statistics_.ClearReceived();
    SendJson(response, Ok());
  } else if (action == "release") {
    if (request.getMethod() != "POST") throw HttpError(405, "use POST");
    try {
      update_.LoadText(ReadBody(request, maxBody_), GetParam(query, "dir", "."));
    } catch (const HttpError&) {
      throw;
    } catch (const std::exception& e) {
      throw HttpError(400, e.what());
    }
    SendJson(response, Ok());
  } else if (action == "decipher") {
    std::string plain;
    if (!statistics_.Decipher(GetParam(query, "hex"), plain)) throw HttpError(400, "not an enciphered value");
    Json::Value body = Ok();
    body["plain"] = plain;
    SendJson(response, body);
  } else if (action == "status") {
    Json::Value body = Ok();
    body["faults"] = static_cast<Json::UInt64>(faults_.Armed());
    SendJson(response, body);
  } else {
    throw HttpError(404, "unknown control action");
  }
}

}  // namespace lumora::server
