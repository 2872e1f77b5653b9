// Bad requests get a 4xx answer with a JSON error, and the server stays up.
#include <gtest/gtest.h>

#include "TestHttp.h"
#include "testsupport/reference_server.h"

using namespace lumora::servertest;
using lumora::testing::ReferenceServer;

namespace {

// One malformed request and the HTTP status it must get. Only status 200 is allowed for a request
// refused inside the protocol.
struct BadCase {
  const char* name;
  std::string method;
  std::string target;
  std::string contentType;
  std::string body;
  int status;
};

const std::string kForm = "application/x-www-form-urlencoded";

TEST(ServerBadInput, TableOfBadRequests) {
  ReferenceServer server;
  const int port = server.Port();
  // 3 << 20 is 3145728 bytes of 'a', used for the report that must be refused with 413.
  const std::string big(3 << 20, 'a');
  const BadCase cases[] = {
      {"broken percent escape", "GET", "/api/getwallpaper?classid=1&wd=%E7%B&start=0&count=10", "", "", 400},
      {"bad hex in escape", "GET", "/api/getwallpaper?classid=1&wd=%GG", "", "", 400},
      {"empty parameter name", "GET", "/api/getwallpaper?=1&classid=1", "", "", 400},
      {"classid missing", "GET", "/api/getwallpaper?start=0&count=10", "", "", 400},
      {"classid not a number", "GET", "/api/getwallpaper?classid=abc", "", "", 400},
      {"start not a number", "GET", "/api/getwallpaper?classid=1&start=ten&count=10", "", "", 400},
      {"count not a number", "GET", "/api/getwallpaper?classid=1&start=0&count=1e3", "", "", 400},
      {"negative start", "GET", "/api/getwallpaper?classid=1&start=-1&count=10", "", "", 400},
      {"zero count", "GET", "/api/getwallpaper?classid=1&start=0&count=0", "", "", 400},
      {"huge number", "GET", "/api/getwallpaper?classid=1&start=99999999999999999999", "", "", 400},
      {"unknown api", "GET", "/api/nothing", "", "", 404},
      {"unknown path", "GET", "/no/such/thing.php", "", "", 404},
      {"unknown picture", "GET", "/pictures/lumora_9999_full.jpg", "", "", 404},
      {"picture name escaping", "GET", "/pictures/..%2f..%2fetc%2fpasswd", "", "", 404},
      {"file outside the folder", "GET", "/files/../reports.db", "", "", 404},
      {"hidden file", "GET", "/files/.incoming", "", "", 404},
      {"missing file", "GET", "/files/nothing.zip", "", "", 404},
      {"POST to the category list", "POST", "/api/getallclass", kForm, "a=1", 405},
      {"GET of a report post", "GET", "/api/operation", "", "", 405},
      {"PUT of the update query", "PUT", "/Update2?ver=1.0", kForm, "x", 405},
      {"DELETE of a picture", "DELETE", "/pictures/lumora_0001_thumb.jpg", "", "", 405},
      {"GET of an upload", "GET", "/api/upload", "", "", 405},
      {"version not a number", "GET", "/Update2?hw=1&ver=abc&channel=default&os=6.1", "", "", 400},
      {"report without form type", "POST", "/api/operation", "application/json", "{}", 415},
      {"oversized report", "POST", "/api/operation", kForm, "json=" + big, 413},
      {"report with broken escape", "POST", "/api/operation", kForm, "json=%ZZ", 400},
      {"report without signature", "POST", "/api/operation", kForm, "type=1&json=%7B%7D", 200},
      {"upload without multipart", "POST", "/api/upload", kForm, "a=b", 415},
      {"upload with garbage body", "POST", "/api/upload", "multipart/form-data; boundary=XYZ", "garbage, no parts",
       400},
      {"upload without boundary", "POST", "/api/upload", "multipart/form-data", "--\r\n\r\n", 400},
      {"upload without file part", "POST", "/api/upload", "multipart/form-data; boundary=XYZ",
       "--XYZ\r\nContent-Disposition: form-data; name=\"cid\"\r\n\r\nC\r\n--XYZ--\r\n", 400},
      {"upload cut short", "POST", "/api/upload", "multipart/form-data; boundary=XYZ",
       "--XYZ\r\nContent-Disposition: form-data; name=\"file\"; filename=\"a\"\r\n\r\nabc", 400},
      {"md5 of wrong length", "GET", "/api/file/?filemd5=123", "", "", 400},
      {"control surface without action", "GET", "/_control/fail", "", "", 400},
      {"unknown control action", "GET", "/_control/explode", "", "", 404},
  };
  for (const BadCase& c : cases) {
    SCOPED_TRACE(c.name);
    Headers headers;
    // Control targets carry the server's control token, so the 400 and 404 checked for them come
    // from the action, not from the token check.
    if (c.target.rfind("/_control/", 0) == 0) headers.push_back({"X-Lumora-Control-Token", server.ControlToken()});
    Answer a = Request(port, c.method, c.target, headers, c.body, c.contentType);
    EXPECT_EQ(a.status, c.status) << a.body;
    ASSERT_TRUE(a.json.isObject()) << a.body;
    // The unsigned report is accepted at the HTTP level but must carry a non-zero ret_code. Every
    // other case must echo its HTTP status in errno with a non-empty errmsg.
    if (c.status == 200) {
      EXPECT_NE(a.json["ret_code"].asInt(), 0);  // refused inside the protocol
    } else {
      EXPECT_EQ(a.json["errno"].asInt(), c.status);
      EXPECT_FALSE(a.json["errmsg"].asString().empty());
    }
  }
  // The server still answers normally after the whole table.
  EXPECT_EQ(Get(port, "/api/getallclass").status, 200);
}

TEST(ServerBadInput, BrokenHttpDoesNotBringTheServerDown) {
  ReferenceServer server;
  const int port = server.Port();
  const std::string raw[] = {
      "GARBAGE\r\n\r\n",
      "GET\r\n\r\n",
      "GET /api/getallclass HTTP/1.1\r\nHost: x\r\nBroken header line\r\n\r\n",
      "GET /" + std::string(200000, 'a') + " HTTP/1.1\r\nHost: x\r\n\r\n",
      "POST /api/operation HTTP/1.1\r\nHost: x\r\nContent-Type: application/x-www-form-urlencoded\r\n"
      "Transfer-Encoding: chunked\r\n\r\nzz\r\nbad chunk\r\n",
      "POST /api/operation HTTP/1.1\r\nHost: x\r\nContent-Length: 100\r\nContent-Type: "
      "application/x-www-form-urlencoded\r\n\r\nshort",
      std::string("GET /api/getallclass HTTP/1.1\r\nHost: \x01\x02\xff\r\n\r\n"),
      "GET /api/getwallpaper?classid=1&wd=%00%0a HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n",
  };
  // The server may close without answering. If it answers, the reply must be an HTTP/1 status line
  // with no 5xx anywhere, and a normal request must still succeed after each case.
  for (const std::string& bytes : raw) {
    std::string answer = RawExchange(port, bytes);
    if (!answer.empty()) {
      EXPECT_EQ(answer.rfind("HTTP/1.", 0), 0u) << answer.substr(0, 80);
      EXPECT_EQ(answer.find("HTTP/1.1 5"), std::string::npos) << answer.substr(0, 80);
    }
    ASSERT_EQ(Get(port, "/api/getallclass").status, 200) << bytes.substr(0, 60);
  }
  // A chunked body beyond the limit is refused as it arrives.
  std::string chunked =
      "POST /api/operation HTTP/1.1\r\nHost: x\r\nContent-Type: application/x-www-form-urlencoded\r\n"
      "Transfer-Encoding: chunked\r\nConnection: close\r\n\r\n";
  // Each chunk is 65536 bytes, written as 10000 in hex. Forty of them make 2621440 bytes of body,
  // which must be refused with 413.
  const std::string piece(1 << 16, 'a');
  for (int i = 0; i < 40; ++i) chunked += "10000\r\n" + piece + "\r\n";
  chunked += "0\r\n\r\n";
  std::string answer = RawExchange(port, chunked);
  EXPECT_EQ(answer.rfind("HTTP/1.1 413", 0), 0u) << answer.substr(0, 80);
  EXPECT_EQ(Get(port, "/api/getallclass").status, 200);
}

}  // namespace
