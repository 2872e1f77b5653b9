/*
 * Answers the test control actions under "/_control/". Each action reads its query parameters and
 * checks their ranges, then acts on the shared FaultInjector, StatisticsApi or UpdateApi, and
 * replies with a JSON object whose ret_code is 0. Rejected input is thrown as HttpError with its
 * status. A release upload is confined in three steps: the constructor stores the release roots in
 * canonical form, ConfinedFolder resolves the requested folder against them, and CheckReleasePaths
 * resolves every build_from and source path in the release JSON before UpdateApi::LoadText sees
 * the text.
 */
#include "ControlApi.h"

#include <json/reader.h>
#include <limits.h>
#include <stdlib.h>

#include <memory>

namespace lumora::server {
namespace {

// realpath resolves symlinks, "." and "..", and fails for a path that does not exist. A missing
// path therefore gives an empty string, which Inside never accepts.
std::string Canonical(const std::string& path) {
  char resolved[PATH_MAX];
  return ::realpath(path.c_str(), resolved) ? std::string(resolved) : std::string();
}

// Matches the root itself or anything under the root plus a slash, so "/srv/data2" is not inside
// "/srv/data". The root "/" is used without an extra slash, since "//" would match nothing.
bool Inside(const std::string& path, const std::string& root) {
  return !root.empty() && (path == root || path.rfind(root == "/" ? root : root + "/", 0) == 0);
}

// Every folder and file a release would read (packages built from a folder,
// data files zipped from a source) must lie inside the allowed roots.
void CheckReleasePaths(const std::string& text, const std::string& folder, const std::vector<std::string>& roots) {
  Json::Value release;
  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  std::string errors;
  if (!reader->parse(text.data(), text.data() + text.size(), &release, &errors))
    throw HttpError(400, "release is not JSON: " + errors);
  // Relative paths resolve against the release folder, absolute ones as given. A path that does
  // not exist canonicalizes to empty and so is refused with 403 too.
  auto check = [&](const Json::Value& value) {
    if (!value.isString()) return;  // the release loader names the type error
    const std::string path = value.asString();
    const std::string full = Canonical(path.empty() || path[0] == '/' ? path : folder + "/" + path);
    bool allowed = false;
    for (const std::string& root : roots) allowed = allowed || Inside(full, root);
    if (!allowed) throw HttpError(403, "release names a path outside the data folder and the release root: " + path);
  };
  // Only a channels object is scanned; a release without one passes this check unchanged.
  const Json::Value& channels = release["channels"];
  if (!channels.isObject()) return;
  for (const std::string& name : channels.getMemberNames()) {
    const Json::Value& c = channels[name];
    if (!c.isObject()) continue;
    for (const char* kind : {"package", "installer"})
      if (c[kind].isObject() && c[kind].isMember("build_from")) check(c[kind]["build_from"]);
    if (c["data_update"].isArray())
      for (const Json::Value& item : c["data_update"])
        if (item.isObject() && item.isMember("source")) check(item["source"]);
  }
}

Json::Value Ok() {
  Json::Value body(Json::objectValue);
  body["ret_code"] = 0;
  return body;
}

// The range is checked on the long long before narrowing, so every bound used with this helper
// fits an int.
int IntParam(const QueryParams& q, const std::string& name, long long fallback, long long low, long long high) {
  long long v = ParseIntParam(q, name, fallback);
  if (v < low || v > high) throw HttpError(400, name + " out of range");
  return static_cast<int>(v);
}

}  // namespace

// Canonicalizing the roots once lets Inside compare them byte for byte against the realpath
// results of later requests.
ControlApi::ControlApi(FaultInjector& faults, StatisticsApi& statistics, UpdateApi& update, long long maxBody,
                       std::vector<std::string> releaseRoots)
    : faults_(faults), statistics_(statistics), update_(update), maxBody_(maxBody) {
  for (const std::string& root : releaseRoots) {
    if (root.empty()) continue;
    const std::string canonical = Canonical(root);
    // A root that does not exist yet is kept as given; nothing inside it resolves anyway.
    releaseRoots_.push_back(canonical.empty() ? root : canonical);
  }
}

std::string ConfinedFolder(const std::string& dir, const std::vector<std::string>& roots) {
  if (roots.empty()) return "";
  // Example: roots {"/srv/data"} and dir "pics" resolve to realpath("/srv/data/pics"). With no
  // roots every folder is refused.
  const std::string full = Canonical(dir.empty() || dir[0] == '/' ? dir : roots[0] + "/" + dir);
  for (const std::string& root : roots)
    if (Inside(full, root)) return full;
  return "";
}

void ControlApi::Handle(const std::string& path, const QueryParams& query, Poco::Net::HTTPServerRequest& request,
                        Poco::Net::HTTPServerResponse& response) {
  // Assumes path begins with "/_control/"; the action is the remainder, e.g. "fail" for
  // "/_control/fail".
  const std::string action = path.substr(std::string("/_control/").size());
  if (action == "received") {
    Json::Value body = Ok();
    body["items"] = statistics_.Received(GetParam(query, "endpoint"));
    body["count"] = body["items"].size();
    // The items are taken before the optional clear, so the reply still lists what clear=1
    // removes.
    if (GetParam(query, "clear") == "1") statistics_.ClearReceived();
    SendJson(response, body);
  } else if (action == "fail" || action == "delay") {
    Fault f;
    f.endpoint = GetParam(query, "endpoint", "*");
    // The leading slash is dropped so the endpoint has the form that FaultInjector::Take compares
    // against.
    if (!f.endpoint.empty() && f.endpoint[0] == '/') f.endpoint.erase(0, 1);
    if (f.endpoint.empty() || f.endpoint.rfind("_control", 0) == 0) throw HttpError(400, "bad endpoint");
    // A count of -1 arms the fault until a reset; 0 would arm nothing and is refused.
    f.remaining = IntParam(query, "count", 1, -1, 1000000);
    if (f.remaining == 0) throw HttpError(400, "count must not be 0");
    f.delayMs = IntParam(query, "ms", 0, 0, 600000);
    if (action == "fail") {
      f.status = IntParam(query, "status", 0, 0, 599);
      // Presence is recorded separately because 0 is itself a valid ret_code.
      f.hasRetCode = query.count("ret_code") != 0;
      f.retCode = IntParam(query, "ret_code", 0, -1000000, 1000000);
      f.hasBody = query.count("body") != 0;
      f.body = GetParam(query, "body");
      const std::string mode = GetParam(query, "mode");
      if (!mode.empty() && mode != "truncate") throw HttpError(400, "mode must be truncate");
      f.truncate = mode == "truncate";
      // A fail with none of these effects would change nothing, so it is refused; likewise a delay
      // needs a positive ms.
      if (f.status == 0 && !f.hasRetCode && !f.hasBody && !f.truncate)
        throw HttpError(400, "give status, ret_code, body or mode");
    } else if (f.delayMs == 0) {
      throw HttpError(400, "give ms");
    }
    faults_.Add(f);
    SendJson(response, Ok());
  } else if (action == "refuse") {
    // ms is validated before the handler check, so a bad ms gets 400 even where refusing is
    // unavailable.
    int ms = IntParam(query, "ms", 0, 1, 600000);
    if (!refuse_) throw HttpError(501, "refusing is not available");
    // The reply is sent before refuse_ runs, so the caller gets its answer before connections are
    // refused.
    SendJson(response, Ok());
    refuse_(ms);
  } else if (action == "reset") {
    faults_.Clear();
    statistics_.ClearReceived();
    SendJson(response, Ok());
  } else if (action == "release") {
    if (request.getMethod() != "POST") throw HttpError(405, "use POST");
    // The default "." names the first root itself.
    const std::string dir = GetParam(query, "dir", ".");
    const std::string folder = ConfinedFolder(dir, releaseRoots_);
    if (folder.empty())
      throw HttpError(403, "release folder " + dir + " is not inside the data folder or the release root");
    const std::string text = ReadBody(request, maxBody_);
    // Every path is checked before LoadText, so a release naming even one outside path loads
    // nothing.
    CheckReleasePaths(text, folder, releaseRoots_);
    try {
      update_.LoadText(text, folder);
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
    body["received_bytes"] = static_cast<Json::UInt64>(statistics_.ReceivedBytes());
    body["counters"] = Json::Value(Json::objectValue);
    for (const auto& [name, value] : statistics_.Counters()) body["counters"][name] = static_cast<Json::Int64>(value);
    SendJson(response, body);
  } else {
    throw HttpError(404, "unknown control action");
  }
}

}  // namespace lumora::server
