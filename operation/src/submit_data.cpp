#include "submit_data.h"

#include <Poco/JSON/Object.h>
#include <Poco/JSON/Parser.h>
#include <Poco/URI.h>

#include "http_comm.h"
#include "operation_log.h"
#include "platform/debug.h"
#include "platform/encoding.h"

namespace operation {
namespace {

// Reads "data" of a "ret_code" 0 answer into *info; returns the result code.
int ParseServiceInfo(const std::string& body, ServerInfo* info) {
  int ret = ReadRetCode(body);
  if (ret != 0) return ret;
  try {
    Poco::JSON::Parser parser;
    auto root = parser.parse(body).extract<Poco::JSON::Object::Ptr>();
    auto data = root->getObject("data");
    if (!data) return 1000;
    auto text = [&](const char* name) { return data->has(name) ? data->get(name).toString() : std::string(); };
    std::string ver = text("ver");
    std::string sk = text("sk");
    std::string st = text("st");
    // Texts that do not fit the 256-character fields are not kept; the limit
    // counts characters, not the bytes of their UTF-8 form.
    auto fits = [](const std::string& text) { return platform::Utf8ToUtf16(text).size() < 256; };
    if (fits(ver)) info->versionTag = ver;
    if (fits(sk)) info->serverKey = sk;
    std::int64_t serverTime = 0;
    try {
      size_t used = 0;
      serverTime = std::stoll(st, &used);
      if (used != st.size()) serverTime = 0;
    } catch (...) {
      serverTime = 0;
    }
    if (serverTime == 0) return 1001;
    info->serverTime = serverTime;
    info->tickAtSync = TickCount();
    return 0;
  } catch (...) {
    return 1000;
  }
}

}  // namespace

int CSubmitData::GetServiceInfo(const std::string& softver, bool logFailure) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    info_ = ServerInfo{};
  }
  std::string path = "api/systemkt/?ver=" + [&] {
    std::string encoded;
    Poco::URI::encode(softver, "&=+#?/ ", encoded);
    return encoded;
  }();
  std::string body = http_.GetWebServerData(path);
  ServerInfo fresh;
  int ret = ParseServiceInfo(body, &fresh);
  if (ret == 0) {
    std::lock_guard<std::mutex> lock(mutex_);
    info_ = fresh;
  }
  if (ret == 0 || logFailure) log_.Write("CSubmitData::GetServiceInfo() url[%s] ret[%d]", path.c_str(), ret);
  return ret;
}

ServerInfo CSubmitData::Info() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return info_;
}

std::string CSubmitData::GetServiceTime() const {
  ServerInfo info = Info();
  std::int64_t now = TickCount();
  // This text stays as it is, for those who look for it: it names this method,
  // CSubmitData::GetServiceTime, by an older class and name.
  if (now < info.tickAtSync) platform::DebugOutput(std::string_view("CHttpComm::GetServiceTim Error"));
  return std::to_string(info.serverTime + (now - info.tickAtSync));
}

}  // namespace operation
