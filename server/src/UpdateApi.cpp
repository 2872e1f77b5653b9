/*
 * Serves the "Update2" answer from a release description held in memory. LoadFile and LoadText
 * parse the JSON. Resolve then walks every channel: it checks field types, builds update packages
 * and data archives into the files folder through ResolvePackage and the package builder, and adds
 * md5 values, "files/" urls and signatures. The finished tree replaces release_ under the mutex.
 * Answer reads that tree under the same mutex, picks the asked channel or "*", and turns the
 * client's version into a state from 0 to 3 with the matching package, installer or data list.
 * Handle checks the HTTP request and sends Answer's result as JSON.
 */
#include "UpdateApi.h"

#include <json/reader.h>

#include <fstream>
#include <initializer_list>
#include <memory>
#include <sstream>
#include <stdexcept>

#include "PackageBuilder.h"

namespace lumora::server {
namespace {

// Indexed by the state Answer computes, so entries 0 to 3 go with error_code 0 to 3; their order
// must follow those codes.
const char* const kDescribe[] = {"发现新版本", "已经是最新版本", "当前版本太旧，无法升级",
                                 "当前版本已停止支持，请下载完整安装包"};

// Splits dotted decimal text into numbers: "1.2.10" gives {1, 2, 10}. It fails on empty text, more
// than 64 chars, any other character, an empty part (a leading, doubled or trailing dot) or a part
// above 999999999. Checking after each digit keeps part far below the long long limit. parts is
// cleared first, so it holds only this text's numbers.
bool SplitVersion(const std::string& text, std::vector<long long>& parts) {
  parts.clear();
  if (text.empty() || text.size() > 64) return false;
  long long part = 0;
  bool digit = false;
  for (char c : text) {
    if (c >= '0' && c <= '9') {
      part = part * 10 + (c - '0');
      digit = true;
      if (part > 999999999) return false;
    } else if (c == '.' && digit) {
      parts.push_back(part);
      part = 0;
      digit = false;
    } else {
      return false;
    }
  }
  if (!digit) return false;
  parts.push_back(part);
  return true;
}

// Only these three schemes count as absolute; any other text is treated as relative to the base
// url.
bool IsAbsoluteUrl(const std::string& url) {
  return url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0 || url.rfind("ftp://", 0) == 0;
}

std::string Absolute(const std::string& url, const std::string& baseUrl) {
  if (url.empty() || IsAbsoluteUrl(url)) return url;
  return baseUrl + (url[0] == '/' ? url.substr(1) : url);
}

// Relative release paths are taken from dir; absolute or empty paths are kept as given.
std::string JoinPath(const std::string& dir, const std::string& path) {
  if (path.empty() || path[0] == '/') return path;
  return dir + "/" + path;
}

// Only keys that are present are checked, so a missing key passes; where names the context in the
// error text.
void RequireStrings(const Json::Value& object, std::initializer_list<const char*> keys, const std::string& where) {
  for (const char* key : keys)
    if (object.isMember(key) && !object[key].isString())
      throw std::runtime_error(where + ": \"" + key + "\" must be a string");
}

// Names written into the files folder must stay inside it.
void CheckPlainName(const std::string& name) {
  if (name.empty() || name.find('/') != std::string::npos || name.find("..") != std::string::npos)
    throw std::runtime_error("bad archive name: " + name);
}

}  // namespace

// Parts are compared left to right. When all common parts match, the text with more parts is
// newer, so "1.2" < "1.2.0". result is written only when both texts parse.
bool CompareVersions(const std::string& a, const std::string& b, int& result) {
  std::vector<long long> pa, pb;
  if (!SplitVersion(a, pa) || !SplitVersion(b, pb)) return false;
  for (size_t i = 0; i < pa.size() && i < pb.size(); ++i) {
    if (pa[i] != pb[i]) {
      result = pa[i] < pb[i] ? -1 : 1;
      return true;
    }
  }
  result = pa.size() == pb.size() ? 0 : (pa.size() < pb.size() ? -1 : 1);
  return true;
}

UpdateApi::UpdateApi(std::string filesFolder, UpdateSigner signer)
    : filesFolder_(std::move(filesFolder)), signer_(std::move(signer)) {
  LoadText(R"({"channels":{"*":{"version":"1.0.0.0"}}})", ".");
}

void UpdateApi::LoadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read release file " + path);
  std::ostringstream text;
  text << in.rdbuf();
  // The release file's folder becomes baseDir: "conf/release.json" gives "conf", and a bare
  // "release.json" gives ".".
  size_t slash = path.find_last_of('/');
  LoadText(text.str(), slash == std::string::npos ? "." : path.substr(0, slash));
}

void UpdateApi::LoadText(const std::string& text, const std::string& baseDir) {
  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  Json::Value release;
  std::string errors;
  if (!reader->parse(text.data(), text.data() + text.size(), &release, &errors))
    throw std::runtime_error("release file is not JSON: " + errors);
  // Resolve runs before the lock is taken, and release_ changes only after it returns. A throw
  // while parsing or resolving therefore leaves the release in use, and queries keep being
  // answered while packages are built.
  Json::Value resolved = Resolve(release, baseDir);
  std::lock_guard<std::mutex> lock(mutex_);
  release_ = std::move(resolved);
}

std::string UpdateApi::LocalFile(const std::string& url) const {
  // Only urls starting with "files/" and free of ".." map to a path: "files/a.zip" gives
  // filesFolder_ + "/a.zip", and only when that file opens.
  if (url.rfind("files/", 0) != 0 || url.find("..") != std::string::npos) return std::string();
  std::ifstream probe(filesFolder_ + "/" + url.substr(6), std::ios::binary);
  return probe ? filesFolder_ + "/" + url.substr(6) : std::string();
}

// Turns one package entry into what Answer serves. With build_from, an archive (default name +
// ".zip") is built from a folder and its md5 comes from the builder. With file, the entry points
// at an existing file whose md5 is computed unless given. Otherwise url and md5 are taken as
// written.
Json::Value UpdateApi::ResolvePackage(const Json::Value& package, const std::string& baseDir, const std::string& name,
                                      const std::string& targetVersion, const char* defaultType) const {
  if (!package.isObject()) throw std::runtime_error(name + ": a package must be an object");
  RequireStrings(package,
                 {"url", "md5", "pack_type", "pack_param", "silent", "updatetime", "intro", "file", "build_from",
                  "archive", "name_prefix", "packet_sig"},
                 name);
  if (package.isMember("unsigned") && !package["unsigned"].isBool())
    throw std::runtime_error(name + ": \"unsigned\" must be true or false");
  Json::Value out = package;
  if (package.isMember("build_from")) {
    std::string archive = package.get("archive", name + ".zip").asString();
    CheckPlainName(archive);
    out["md5"] = BuildUpdatePackage(JoinPath(baseDir, package["build_from"].asString()), package["manifest"],
                                    package.get("name_prefix", "update/").asString(), filesFolder_ + "/" + archive);
    out["url"] = "files/" + archive;
  } else if (package.isMember("file")) {
    std::string file = package["file"].asString();
    if (file.find("..") != std::string::npos) throw std::runtime_error("bad file name: " + file);
    if (!package.isMember("md5")) out["md5"] = FileMd5(filesFolder_ + "/" + file);
    if (!package.isMember("url")) out["url"] = "files/" + file;
  }
  // These keys only drive building and never reach the served answer.
  for (const char* key : {"build_from", "archive", "manifest", "name_prefix", "file"}) out.removeMember(key);
  // A signature given in the release (made offline) is served as it is;
  // otherwise a package in the files folder is signed here.
  const std::string local = LocalFile(out.get("url", "").asString());
  // The signature binds pack_type with the same default Answer serves ("zip" for a package, "exe"
  // for an installer). pack_param is bound only when there is a target version, because Answer
  // sends neither with an installer.
  if (!out.isMember("packet_sig") && !out.get("unsigned", false).asBool() && !local.empty())
    out["packet_sig"] = signer_.SignPackage(local, targetVersion, out.get("pack_type", defaultType).asString(),
                                            targetVersion.empty() ? "" : out.get("pack_param", "").asString());
  return out;
}

// Validates and fills every channel. Any bad entry throws, so the whole release is rejected rather
// than loaded in part.
Json::Value UpdateApi::Resolve(const Json::Value& release, const std::string& baseDir) const {
  if (!release.isObject() || !release["channels"].isObject())
    throw std::runtime_error("release file needs \"channels\"");
  Json::Value out(Json::objectValue);
  for (const std::string& channel : release["channels"].getMemberNames()) {
    const Json::Value& c = release["channels"][channel];
    int cmp = 0;
    // Comparing with "0" only checks that the text is a version; the result is unused.
    if (!c.isObject() || !CompareVersions(c.get("version", "").asString(), "0", cmp))
      throw std::runtime_error("channel " + channel + " needs a \"version\"");
    for (const char* key : {"too_old_below", "installer_below"})
      if (c.isMember(key) && !CompareVersions(c[key].asString(), "0", cmp))
        throw std::runtime_error(std::string("channel ") + channel + ": bad " + key);
    Json::Value rc = c;
    std::string stem = "lumora-" + (channel == "*" ? std::string("all") : channel) + "-" + c["version"].asString();
    CheckPlainName(stem);
    if (c.isMember("package"))
      rc["package"] = ResolvePackage(c["package"], baseDir, stem, c["version"].asString(), "zip");
    // The engine reads no target version with an installer answer.
    if (c.isMember("installer")) rc["installer"] = ResolvePackage(c["installer"], baseDir, stem + "-setup", "", "exe");
    if (c.isMember("data_update")) {
      if (!c["data_update"].isArray()) throw std::runtime_error("data_update must be a list");
      Json::Value items(Json::arrayValue);
      for (const Json::Value& item : c["data_update"]) {
        if (!item.isObject()) throw std::runtime_error("data_update items must be objects");
        RequireStrings(item,
                       {"filename", "version", "md5", "condition", "url", "path", "source", "archive", "file_sig"},
                       "data_update");
        for (const char* key : {"single", "unsigned"})
          if (item.isMember(key) && !item[key].isBool())
            throw std::runtime_error(std::string("data_update: \"") + key + "\" must be true or false");
        // rate must be an unsigned integer no greater than 100; a negative or fractional value
        // fails isUInt.
        if (item.isMember("rate") && (!item["rate"].isUInt() || item["rate"].asUInt() > 100))
          throw std::runtime_error("rate must be a number from 0 to 100");
        Json::Value ri = item;
        if (item.isMember("source")) {
          std::string source = JoinPath(baseDir, item["source"].asString());
          // The default archive name is "<filename>-<version>.zip": filename "themes" with version
          // "3" gives "themes-3.zip". Missing keys fall back to "data" and "0".
          std::string archive = item.get("archive", item.get("filename", "data").asString() + "-" +
                                                        item.get("version", "0").asString() + ".zip")
                                    .asString();
          CheckPlainName(archive);
          ri["md5"] = BuildDataArchive(source, filesFolder_ + "/" + archive);
          ri["url"] = "files/" + archive;
          ri.removeMember("source");
          ri.removeMember("archive");
        }
        const std::string local = LocalFile(ri.get("url", "").asString());
        // The defaults used here ("" for text fields, 100 for rate) are the ones Answer serves, so
        // the signed fields equal what the client receives.
        if (!ri.isMember("file_sig") && !ri.get("unsigned", false).asBool() && !local.empty())
          ri["file_sig"] = signer_.SignDataFile(local, ri.get("filename", "").asString(),
                                                ri.get("version", "").asString(), ri.get("path", "").asString(),
                                                ri.get("condition", "").asString(), ri.get("rate", 100).asUInt());
        items.append(ri);
      }
      rc["data_update"] = items;
    }
    out[channel] = rc;
  }
  return out;
}

// Picks the asked channel, else "*", else nothing; with nothing the state stays 1 and data is
// empty.
Json::Value UpdateApi::Answer(const std::string& version, const std::string& channel,
                              const std::string& baseUrl) const {
  Json::Value c;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    c = release_.isMember(channel) ? release_[channel] : release_.get("*", Json::Value());
  }
  Json::Value answer(Json::objectValue);
  Json::Value data(Json::objectValue);
  int state = 1;
  int cmp = 0;
  if (!c.isNull()) {
    // These checks run in this order and the first that holds wins. Take version "2.0",
    // installer_below "1.0" and too_old_below "1.5": client "0.9" gets 3, "1.2" gets 2, "1.8" gets
    // 0 if a package exists, and "2.0" or newer gets 1. An older client with no package also stays
    // at 1.
    if (c.isMember("installer_below") && CompareVersions(version, c["installer_below"].asString(), cmp) && cmp < 0) {
      state = 3;
    } else if (c.isMember("too_old_below") && CompareVersions(version, c["too_old_below"].asString(), cmp) && cmp < 0) {
      state = 2;
    } else if (CompareVersions(version, c["version"].asString(), cmp) && cmp < 0 && c.isMember("package")) {
      state = 0;
    }
  }
  // full marks the regular package, which adds the target version and install settings; an
  // installer answer carries only the download fields.
  auto copyPackage = [&](const Json::Value& p, bool full) {
    data["patch_download"] = Absolute(p.get("url", "").asString(), baseUrl);
    data["packet_md5"] = p.get("md5", "").asString();
    data["pack_type"] = p.get("pack_type", full ? "zip" : "exe").asString();
    if (p.isMember("intro")) data["intro"] = p["intro"].asString();
    if (p.isMember("packet_sig")) data["packet_sig"] = p["packet_sig"].asString();
    if (!full) return;
    data["target_ver"] = c["version"].asString();
    data["pack_param"] = p.get("pack_param", "").asString();
    data["silent"] = p.get("silent", "0").asString();
    if (p.isMember("updatetime")) data["updatetime"] = p["updatetime"].asString();
  };
  if (state == 0) {
    copyPackage(c["package"], true);
  } else if (state == 3 && c.isMember("installer")) {
    copyPackage(c["installer"], false);
  } else if (state == 1 && c.isMember("data_update")) {
    Json::Value items(Json::arrayValue);
    for (const Json::Value& item : c["data_update"]) {
      Json::Value out(Json::objectValue);
      for (const char* key : {"filename", "version", "md5", "condition", "path"})
        out[key] = item.get(key, "").asString();
      out["url"] = Absolute(item.get("url", "").asString(), baseUrl);
      out["rate"] = item.get("rate", 100).asUInt();
      out["single"] = item.get("single", false).asBool();
      if (item.isMember("file_sig")) out["file_sig"] = item["file_sig"].asString();
      items.append(out);
    }
    data["data_update"] = items;
  }
  answer["state"]["error_code"] = state;
  // state is only ever 0 to 3 here, so the index stays inside kDescribe.
  answer["state"]["describe"] = kDescribe[state];
  answer["data"] = data;
  return answer;
}

// Returns false for any other path; for /Update2 it either answers or throws HttpError. The
// version check also guarantees that Answer gets a parsable version.
bool UpdateApi::Handle(const std::string& path, const QueryParams& query, Poco::Net::HTTPServerRequest& request,
                       Poco::Net::HTTPServerResponse& response, const std::string& baseUrl) {
  if (path != "/Update2") return false;
  if (request.getMethod() != "GET" && request.getMethod() != "HEAD") throw HttpError(405, "use GET");
  const std::string version = GetParam(query, "ver");
  int cmp = 0;
  if (!CompareVersions(version, "0", cmp)) throw HttpError(400, "ver must be a dotted version number");
  SendJson(response, Answer(version, GetParam(query, "channel"), baseUrl));
  return true;
}

}  // namespace lumora::server
