/*
 * Serves the ad configuration JSON for each channel and a fixed set of generated HTML ad pages.
 * Handle claims only the config path and paths under "/ads/", refuses any method other than GET
 * and HEAD, and sends either the ConfigFor text or an AdPage built from the page number. The
 * channel map is held by reference, so it must outlive the AdApi.
 */
#include "AdApi.h"

#include <json/value.h>

namespace lumora::server {
namespace {

constexpr int kAdPages = 9;

// Builds page number n and picks its slogan by (n - 1) % kAdPages, so page 1 gets the first slogan
// and page 9 the last.
std::string AdPage(int number) {
  static const char* const kSlogans[] = {"新春壁纸大礼包，限时免费领取",
                                         "高清 4K 风景壁纸每日更新",
                                         "萌宠合集：猫咪与狗狗",
                                         "极简主义：让桌面更清爽",
                                         "节日限定主题壁纸上线",
                                         "动漫壁纸精选",
                                         "星空与夜景专题",
                                         "壁纸设计大赛火热进行中",
                                         "会员专享：无广告体验"};
  const std::string n = std::to_string(number);
  return "<!DOCTYPE html>\n<html lang=\"zh-CN\"><head><meta charset=\"utf-8\"><title>Lumora 推荐 " + n +
         "</title>\n<style>body{margin:0;font-family:sans-serif;background:linear-gradient(135deg,#0097e2,#7b3fe4);"
         "color:#fff;height:100vh;display:flex;flex-direction:column;align-items:center;justify-content:center}"
         "h1{font-size:20px;margin:8px}p{font-size:13px;opacity:.85}</style></head>\n<body><h1>" +
         kSlogans[(number - 1) % kAdPages] + "</h1><p>Lumora 推荐页 #" + n + "</p></body></html>\n";
}

}  // namespace

std::string AdApi::ConfigFor(const std::string& channel, const std::string& baseUrl) const {
  auto it = channels_.find(channel);
  // An unknown channel, including an empty one, gets "{}" instead of a configuration.
  if (it == channels_.end()) return "{}";
  const AdChannel& ad = it->second;
  Json::Value config(Json::objectValue);
  config["ss"] = static_cast<Json::Int64>(ad.ss);
  config["ti"] = static_cast<Json::Int64>(ad.ti);
  config["adt"] = static_cast<Json::Int64>(ad.adt);
  Json::Value& urls = config["adurl"] = Json::Value(Json::arrayValue);
  for (const std::string& url : ad.urls) {
    bool absolute = url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0;
    urls.append(absolute ? url : baseUrl + (url[0] == '/' ? url.substr(1) : url));
  }
  return ToJson(config);
}

bool AdApi::Handle(const std::string& path, const QueryParams& query, Poco::Net::HTTPServerRequest& request,
                   Poco::Net::HTTPServerResponse& response, const std::string& baseUrl) {
  bool config = path == "/ad_popup_config.php";
  bool page = path.rfind("/ads/", 0) == 0;
  if (!config && !page) return false;
  // The method is checked only after the path matched, so paths that belong to other handlers
  // still fall through with false.
  if (request.getMethod() != "GET" && request.getMethod() != "HEAD") throw HttpError(405, "use GET");
  if (config) {
    SendText(response, ConfigFor(GetParam(query, "channel"), baseUrl), "application/json; charset=utf-8");
    return true;
  }
  const std::string name = path.substr(5);
  // Only the exact names "1.html" to "9.html" match; names such as "01.html" or "10.html" end in
  // 404.
  for (int n = 1; n <= kAdPages; ++n) {
    if (name == std::to_string(n) + ".html") {
      SendText(response, AdPage(n), "text/html; charset=utf-8");
      return true;
    }
  }
  throw HttpError(404, "no such ad page");
}

}  // namespace lumora::server
