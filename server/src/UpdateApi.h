// The update service "Update2": answers from the release file the operator
// edits, and builds the packages and data archives that file asks for.
#pragma once
#include <json/value.h>

#include <mutex>
#include <string>

#include "HttpUtil.h"
#include "UpdateSigner.h"

namespace lumora::server {

// -1, 0 or 1 as a is older, equal or newer than b ("1.2.10" > "1.2.9"; with
// equal common parts the longer one is newer). False when a text is not a version.
bool CompareVersions(const std::string& a, const std::string& b, int& result);

class UpdateApi {
 public:
  // filesFolder is served as "files/"; built archives are written there.
  // Packages and data files found there are signed with signer.
  explicit UpdateApi(std::string filesFolder, UpdateSigner signer = UpdateSigner());

  // Loads a release file; relative paths in it are taken from its folder.
  // Throws std::runtime_error with the reason on a bad file.
  void LoadFile(const std::string& path);
  // Loads release text (JSON); baseDir resolves relative paths.
  void LoadText(const std::string& text, const std::string& baseDir);

  bool Handle(const std::string& path, const QueryParams& query, Poco::Net::HTTPServerRequest& request,
              Poco::Net::HTTPServerResponse& response, const std::string& baseUrl);

  // The answer for one query (exposed for tests).
  Json::Value Answer(const std::string& version, const std::string& channel, const std::string& baseUrl) const;

 private:
  Json::Value Resolve(const Json::Value& release, const std::string& baseDir) const;
  Json::Value ResolvePackage(const Json::Value& package, const std::string& baseDir, const std::string& name,
                             const std::string& targetVersion, const char* defaultType) const;
  // The file in the files folder a "files/..." url names; empty for other urls or a missing file.
  std::string LocalFile(const std::string& url) const;

  std::string filesFolder_;
  UpdateSigner signer_;
  mutable std::mutex mutex_;
  Json::Value release_;  // channels with every url and md5 filled in
};

}  // namespace lumora::server
