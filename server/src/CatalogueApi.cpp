/*
 * Routes the class list, wallpaper page and picture file requests to the catalogue, the picture
 * store and the file sender. The class list text is rendered once in the constructor and sent as
 * is afterwards. Page requests are checked and clamped before Catalogue::Page. Picture requests
 * are served from the file that PictureStore::Ensure returns. Handle returns false for any other
 * path.
 */
#include "CatalogueApi.h"

namespace lumora::server {
namespace {

// Upper bound for count; larger requests are cut down to it rather than refused.
constexpr long long kMaxCount = 100;

}  // namespace

CatalogueApi::CatalogueApi(const Catalogue& catalogue, PictureStore& pictures, FileSender& files)
    : catalogue_(catalogue), pictures_(pictures), files_(files), classList_(ToJson(catalogue.ClassList())) {}

bool CatalogueApi::Handle(const std::string& path, const QueryParams& query, Poco::Net::HTTPServerRequest& request,
                          Poco::Net::HTTPServerResponse& response, const std::string& baseUrl) {
  const bool read = request.getMethod() == "GET" || request.getMethod() == "HEAD";
  if (path == "/api/getallclass") {
    if (!read) throw HttpError(405, "use GET");
    SendText(response, classList_, "application/json; charset=utf-8");
    return true;
  }
  if (path == "/api/getwallpaper") {
    if (!read) throw HttpError(405, "use GET");
    if (!query.count("classid")) throw HttpError(400, "classid is missing");
    long long classId = ParseIntParam(query, "classid", 0);
    long long start = ParseIntParam(query, "start", 0);
    long long count = ParseIntParam(query, "count", 10);
    // These limits keep classId within int for the cast below and bound how far start can reach.
    if (classId < -1000000 || classId > 1000000) throw HttpError(400, "classid out of range");
    if (start < 0 || start > 100000000) throw HttpError(400, "start out of range");
    if (count < 1) throw HttpError(400, "count must be at least 1");
    // With count at least 1 and at most kMaxCount, and start at most 100000000, start + count in
    // Page cannot overflow.
    if (count > kMaxCount) count = kMaxCount;
    SendJson(response, catalogue_.Page(static_cast<int>(classId), GetParam(query, "wd"), start, count, baseUrl));
    return true;
  }
  if (path.rfind("/pictures/", 0) == 0) {
    if (!read) throw HttpError(405, "use GET");
    // Strips "/pictures/". An empty path from Ensure means the name is not a known picture.
    const std::string file = pictures_.Ensure(path.substr(10));
    if (file.empty()) throw HttpError(404, "no such picture");
    files_.Serve(request, response, file, "image/jpeg");
    return true;
  }
  return false;
}

}  // namespace lumora::server
