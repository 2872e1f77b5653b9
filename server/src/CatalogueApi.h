// The catalogue service: "api/getallclass", "api/getwallpaper" and the
// pictures under "/pictures/".
#pragma once
#include <string>

#include "Catalogue.h"
#include "FileSender.h"
#include "HttpUtil.h"
#include "PictureStore.h"

namespace lumora::server {

class CatalogueApi {
 public:
  CatalogueApi(const Catalogue& catalogue, PictureStore& pictures, FileSender& files);

  bool Handle(const std::string& path, const QueryParams& query, Poco::Net::HTTPServerRequest& request,
              Poco::Net::HTTPServerResponse& response, const std::string& baseUrl);

 private:
  const Catalogue& catalogue_;
  PictureStore& pictures_;
  FileSender& files_;
  std::string classList_;  // the category list never changes
};

}  // namespace lumora::server
