#include <json/reader.h>
#include <json/value.h>

#include <climits>
#include <memory>

#include "adservice/ADConfig.h"
#include "platform/encoding.h"
#include "platform/http_client.h"

namespace orinad {
namespace {

int Milliseconds(const Json::Value& root, const char* name) {
  const Json::Value& v = root[name];
  if (!v.isIntegral() || !v.isInt()) return 0;
  const int n = v.asInt();
  return n < 0 ? 0 : n;
}

// An ad page is opened as the page's own origin, which its address filter
// lets through; so its address follows the rules of every other request:
// https, or plain http only to this machine (or where the vendor allows it).
bool UsableUrl(const std::string& url) {
  if (url.rfind("http://", 0) != 0 && url.rfind("https://", 0) != 0) return false;
  for (unsigned char c : url)
    if (c <= 0x20 || c == 0x7F) return false;  // no blanks or control characters inside an address
  return platform::HttpAddressAllowed(url);
}

}  // namespace

ParseResult ParseADConfiguration(const std::string& answer, ADConfiguration* config) {
  if (answer == "{}") return ParseResult::Empty;
  Json::CharReaderBuilder builder;
  builder["collectComments"] = false;
  builder["failIfExtra"] = true;
  builder["rejectDupKeys"] = false;
  builder["stackLimit"] = 64;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  Json::Value root;
  std::string errors;
  try {
    if (!reader->parse(answer.data(), answer.data() + answer.size(), &root, &errors)) return ParseResult::Invalid;
  } catch (const std::exception&) {
    return ParseResult::Invalid;
  }
  if (!root.isObject()) return ParseResult::Invalid;
  ADConfiguration parsed;
  parsed.ss = Milliseconds(root, "ss");
  parsed.ti = Milliseconds(root, "ti");
  parsed.adt = Milliseconds(root, "adt");
  const Json::Value& urls = root["adurl"];
  if (urls.isArray()) {
    for (const Json::Value& url : urls) {
      if (!url.isString()) continue;
      const std::string text = url.asString();
      if (!UsableUrl(text)) continue;
      std::wstring wide = platform::Utf8ToWide(text);
      if (wide.empty() || wide.size() > kMaxAdUrlLength) continue;
      parsed.urls.push_back(std::move(wide));
    }
  }
  if (config) *config = std::move(parsed);
  return ParseResult::Config;
}

}  // namespace orinad
