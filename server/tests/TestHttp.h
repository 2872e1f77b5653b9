// A small HTTP client for the server tests (POCO client session, or raw bytes).
#pragma once
#include <json/value.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace lumora::servertest {

struct Answer {
  int status = 0;
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;
  Json::Value json;  // null when the body is not JSON
  std::string Header(const std::string& name) const {
    auto it = headers.find(name);
    return it == headers.end() ? "" : it->second;
  }
};

using Headers = std::vector<std::pair<std::string, std::string>>;

Answer Request(int port, const std::string& method, const std::string& target, const Headers& headers = {},
               const std::string& body = "", const std::string& contentType = "");
inline Answer Get(int port, const std::string& target, const Headers& headers = {}) {
  return Request(port, "GET", target, headers);
}

// Sends raw bytes and returns everything the server answers until it closes
// the connection or stays quiet for a second.
std::string RawExchange(int port, const std::string& bytes);

bool ParseJson(const std::string& text, Json::Value& out);

std::string UrlEncode(const std::string& text);

// A loopback port nobody listens on right now.
int FreeLoopbackPort();

// The form of a report signed the way the statistics library signs it (the
// server's default keys); tamper changes the json after signing.
struct ReportForm {
  std::string json = "{\"oinfo\":[]}";
  std::string cid = "CID-TEST";
  std::string dtime = "1700000000123";
  bool tamper = false;
};
std::string SignedReport(const ReportForm& report);

}  // namespace lumora::servertest
