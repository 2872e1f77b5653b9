// Every endpoint's answer shape against what the clients parse, with the real
// server on a loopback port.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unzip.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <iterator>
#include <thread>
#include <functional>
#include <memory>

#include "StatsCrypto.h"
#include "ServerOptions.h"
#include "TestHttp.h"
#include "testsupport/reference_server.h"

using namespace lumora::servertest;
using lumora::testing::ReferenceServer;
using lumora::testing::ReferenceServerOptions;

namespace {

// Uses LUMORA_TEST_DATA when it is set and not empty, otherwise /tmp. The pid keeps parallel runs
// apart: pid 4242 and name "fixture" give /tmp/server-api-4242-fixture. The result of mkdir is not
// checked, so a folder that already exists is used as it is.
std::string ScratchDir(const std::string& name) {
  const char* root = std::getenv("LUMORA_TEST_DATA");
  std::string dir =
      std::string(root && *root ? root : "/tmp") + "/server-api-" + std::to_string(::getpid()) + "-" + name;
  ::mkdir(dir.c_str(), 0755);
  return dir;
}

// Opens in binary mode with the default truncation, so the file holds exactly the given bytes.
// This is what lets the SIGHUP test replace release.json in place.
void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

// One ReferenceServer is shared by every test in the suite. It is built in SetUpTestSuite and
// deleted in TearDownTestSuite. Tests here change server state through SetRelease and the FailNext
// family, and SetUp calls ResetControl before each test.
class ServerApi : public ::testing::Test {
 protected:
  // Lays out what the release, ads and statistics tests expect. pkg is the folder the default
  // package is built from. a.dat is the source of the single data_update item. server.ini names
  // release.json and supplies the [ads.default] and [statistics] values.
  static void SetUpTestSuite() {
    const std::string dir = ScratchDir("fixture");
    ::mkdir((dir + "/pkg").c_str(), 0755);
    ::mkdir((dir + "/pkg/skin").c_str(), 0755);
    // Both files end up inside the built package; the update test looks for skin/main.xml in it.
    WriteFile(dir + "/pkg/LumoraBus.so", "new library");
    WriteFile(dir + "/pkg/skin/main.xml", "<Window/>");
    WriteFile(dir + "/a.dat", "EVNT data file");
    WriteFile(dir + "/release.json", R"({"channels": {
            "default": {
              "version": "2.0.0.1", "too_old_below": "1.0.0.0", "installer_below": "0.5.0.0",
              "package": {"build_from": "pkg", "manifest": {"need_restart_app": true}, "silent": "0",
                          "updatetime": "20150102030405", "intro": "新版本说明"},
              "installer": {"url": "http://127.0.0.1:1/setup.exe", "md5": "0123456789abcdef0123456789abcdef",
                            "pack_type": "exe", "intro": "请安装完整版"},
              "data_update": [{"filename": "a.dat", "version": "1.0.0.2", "condition": "", "path": "$(AppDir)data/",
                               "rate": 100, "single": true, "source": "a.dat"}]
            }}})");
    // The values 60000, 600000 and 3 and the two relative ad URLs come back in
    // AdConfigurationPerChannel. serviceqq=12345 comes back from /api/basicInfo.
    WriteFile(
        dir + "/server.ini",
        "[update]\nrelease = release.json\n[ads.default]\nss=60000\nti=600000\nadt=3\nurls=ads/1.html ads/2.html\n"
        "[statistics]\nserviceqq=12345\n");
    ReferenceServerOptions options;
    options.configFile = dir + "/server.ini";
    // Owned through a raw pointer; TearDownTestSuite deletes it and sets it back to null.
    server_ = new ReferenceServer(options);
  }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }
  void SetUp() override { server_->ResetControl(); }

  static int Port() { return server_->Port(); }
  static ReferenceServer* server_;
};
ReferenceServer* ServerApi::server_ = nullptr;

// ASSERT_TRUE inside a void helper returns only from the helper, so a non-object record ends this
// check but not the calling test. Each listed field must be a string of at most 255 bytes.
void ExpectRecordShape(const Json::Value& r) {
  ASSERT_TRUE(r.isObject());
  EXPECT_TRUE(r["id"].isInt());
  for (const char* text : {"class_id", "resolution", "url", "url_thumb", "url_mid", "create_time", "update_time",
                           "class", "tag", "img_1_2", "img_1_3", "img_1_6", "img_1_7", "img_2_1"}) {
    EXPECT_TRUE(r[text].isString()) << text;
    EXPECT_LE(r[text].asString().size(), 255u) << text;
  }
}

// One row of the catalogue table. A dataSize of 0 means the page length is not checked, only the
// total range and the record shapes.
struct PageCase {
  const char* name;
  std::string target;
  int errnoValue;   // expected "errno"
  int minTotal;     // expected total at least
  int maxTotal;     // and at most
  size_t dataSize;  // expected records on the page
};

TEST_F(ServerApi, CatalogueAnswersHaveTheShapesTheClientParses) {
  Answer classes = Get(Port(), "/api/getallclass");
  ASSERT_EQ(classes.status, 200);
  ASSERT_EQ(classes.json["errno"].asInt(), 0);
  const Json::Value& list = classes.json["data"];
  // At least eight top-level classes. Each must have between three and six children, each child
  // with an int id and a string name.
  ASSERT_GE(list.size(), 8u);
  for (const Json::Value& c : list) {
    EXPECT_TRUE(c["id"].isInt());
    EXPECT_TRUE(c["name"].isString());
    EXPECT_TRUE(c["order_num"].isString());
    EXPECT_TRUE(c["tag"].isString());
    ASSERT_TRUE(c["children"].isArray());
    EXPECT_GE(c["children"].size(), 3u);
    EXPECT_LE(c["children"].size(), 6u);
    for (const Json::Value& child : c["children"]) EXPECT_TRUE(child["id"].isInt() && child["name"].isString());
  }
  // The first class and its first child are taken from the live answer, so the sub-class case
  // works whatever the catalogue holds.
  const std::string firstSub = list[0]["children"][0]["name"].asString();
  const int firstClass = list[0]["id"].asInt();

  // Totals are checked against ranges because the catalogue content is only bounded. The "pendant
  // page of 50" case asks for 50 records and expects exactly 42. "past the end" starts at 5000,
  // beyond the largest allowed total of 420, so it must answer errno 0 with an empty page. The "+"
  // case checks that plus signs in the query decode to blanks and match nothing. The unknown
  // class, sub-class and colour cases expect errno 1 with a non-empty errmsg.
  const PageCase cases[] = {
      {"page of a class", "/api/getwallpaper?classid=" + std::to_string(firstClass) + "&start=0&count=10", 0, 40, 420,
       10},
      {"second page", "/api/getwallpaper?classid=" + std::to_string(firstClass) + "&start=10&count=10", 0, 40, 420, 10},
      {"pendant page of 50", "/api/getwallpaper?classid=2&start=0&count=50", 0, 40, 420, 42},
      {"sub-class by parent and name",
       "/api/getwallpaper?classid=" + std::to_string(firstClass) + "&wd=" + UrlEncode(firstSub) + "&start=0&count=10",
       0, 1, 41, 0},
      {"colour", "/api/getwallpaper?classid=-2&wd=%E7%BA%A2%E8%89%B2&start=0&count=10", 0, 1, 420, 10},
      {"search with a Chinese word", "/api/getwallpaper?classid=-15&wd=" + UrlEncode("猫咪") + "&start=0&count=10", 0,
       1, 420, 0},
      {"search with a blank as +", "/api/getwallpaper?classid=-15&wd=no+such+word&start=0&count=10", 0, 0, 0, 0},
      {"total 0", "/api/getwallpaper?classid=-15&wd=" + UrlEncode("没有这个词") + "&start=0&count=10", 0, 0, 0, 0},
      {"past the end", "/api/getwallpaper?classid=1&start=5000&count=10", 0, 40, 420, 0},
      {"unknown class: errno", "/api/getwallpaper?classid=9999&start=0&count=10", 1, 0, 0, 0},
      {"unknown sub-class: errno", "/api/getwallpaper?classid=1&wd=" + UrlEncode("火星") + "&start=0&count=10", 1, 0, 0,
       0},
      {"unknown colour: errno", "/api/getwallpaper?classid=-2&wd=" + UrlEncode("金色") + "&start=0&count=10", 1, 0, 0,
       0},
  };
  for (const PageCase& c : cases) {
    // Labels every failure inside the loop with the case name, since all cases share one set of
    // checks.
    SCOPED_TRACE(c.name);
    Answer a = Get(Port(), c.target);
    ASSERT_EQ(a.status, 200);
    ASSERT_TRUE(a.json.isObject()) << a.body;
    EXPECT_EQ(a.json["errno"].asInt(), c.errnoValue);
    EXPECT_TRUE(a.json["errmsg"].isString());
    // Error answers carry no total or data to check, so the loop moves on after the message check.
    if (c.errnoValue != 0) {
      EXPECT_FALSE(a.json["errmsg"].asString().empty());
      continue;
    }
    int total = a.json["total"].asInt();
    EXPECT_GE(total, c.minTotal);
    EXPECT_LE(total, c.maxTotal);
    ASSERT_TRUE(a.json["data"].isArray());
    if (c.dataSize) {
      EXPECT_EQ(a.json["data"].size(), c.dataSize);
    }
    for (const Json::Value& r : a.json["data"]) ExpectRecordShape(r);
  }
}

TEST_F(ServerApi, EveryAddressOfARecordIsARealPicture) {
  // A colour search with count=1 gives a single record whose every address is fetched below.
  Answer page = Get(Port(), "/api/getwallpaper?classid=-2&wd=" + UrlEncode("白色") + "&start=0&count=1");
  ASSERT_EQ(page.json["data"].size(), 1u);
  const Json::Value& r = page.json["data"][0];
  std::string prefix = server_->BaseUrl();
  for (const char* field : {"url", "url_mid", "url_thumb", "img_1_2", "img_1_3", "img_1_6", "img_1_7", "img_2_1",
                            "img_2560x1440", "img_2560x1600", "img_3440x1440", "img_3840x2160", "url_mid_2x"}) {
    std::string url = r[field].asString();
    // rfind with position 0 is a starts-with test. Every address must point back at this server,
    // so its path can be requested on the same port after the prefix is cut off.
    ASSERT_EQ(url.rfind(prefix, 0), 0u) << url;
    Answer pic = Get(Port(), "/" + url.substr(prefix.size()));
    ASSERT_EQ(pic.status, 200) << url;
    EXPECT_EQ(pic.Header("content-type"), "image/jpeg");
    // The header must equal the number of bytes actually received.
    EXPECT_EQ(pic.Header("content-length"), std::to_string(pic.body.size()));
    EXPECT_FALSE(pic.Header("etag").empty());
    EXPECT_FALSE(pic.Header("last-modified").empty());
    ASSERT_GT(pic.body.size(), 2u);
    // FF D8 is the JPEG start-of-image marker, so the body is a real JPEG and not an error page.
    EXPECT_EQ(pic.body.substr(0, 2), std::string("\xFF\xD8"));
    // Same bytes, same tag on the next request; a matching tag gives 304.
    Answer again = Get(Port(), "/" + url.substr(prefix.size()), {{"If-None-Match", pic.Header("etag")}});
    EXPECT_EQ(again.status, 304);
  }
}

// Fetches the whole picture once and compares every partial answer with slices of it, so the
// offsets are checked byte for byte.
TEST_F(ServerApi, RangesGiveExactlyTheAskedBytes) {
  const std::string path = "/pictures/lumora_0003_1440x900.jpg";
  Answer whole = Get(Port(), path);
  ASSERT_EQ(whole.status, 200);
  EXPECT_EQ(whole.Header("accept-ranges"), "bytes");
  const size_t size = whole.body.size();
  ASSERT_GT(size, 1000u);

  // Range ends are inclusive: 100-199 is 100 bytes, which is substr(100, 100).
  Answer part = Get(Port(), path, {{"Range", "bytes=100-199"}});
  EXPECT_EQ(part.status, 206);
  EXPECT_EQ(part.body, whole.body.substr(100, 100));
  EXPECT_EQ(part.Header("content-range"), "bytes 100-199/" + std::to_string(size));

  // A suffix range: -50 means the last 50 bytes.
  Answer tail = Get(Port(), path, {{"Range", "bytes=-50"}});
  EXPECT_EQ(tail.status, 206);
  EXPECT_EQ(tail.body, whole.body.substr(size - 50));

  // An open range from size-10 gives the last 10 bytes.
  Answer open = Get(Port(), path, {{"Range", "bytes=" + std::to_string(size - 10) + "-"}});
  EXPECT_EQ(open.body, whole.body.substr(size - 10));

  // Two ranges give a multipart/byteranges body. The first part carries bytes 0-3 (4 bytes) and is
  // followed by the next boundary. The second part carries bytes 10-19 (10 bytes) and is followed
  // by the closing boundary with its trailing "--".
  Answer multi = Get(Port(), path, {{"Range", "bytes=0-3,10-19"}});
  EXPECT_EQ(multi.status, 206);
  const std::string type = multi.Header("content-type");
  ASSERT_EQ(type.rfind("multipart/byteranges; boundary=", 0), 0u);
  // The boundary is everything after the first '=' in the content type.
  const std::string boundary = type.substr(type.find('=') + 1);
  EXPECT_NE(multi.body.find("--" + boundary + "\r\nContent-Type: image/jpeg\r\nContent-Range: bytes 0-3/" +
                            std::to_string(size) + "\r\n\r\n" + whole.body.substr(0, 4) + "\r\n--" + boundary),
            std::string::npos);
  EXPECT_NE(multi.body.find("Content-Range: bytes 10-19/" + std::to_string(size) + "\r\n\r\n" +
                            whole.body.substr(10, 10) + "\r\n--" + boundary + "--\r\n"),
            std::string::npos);

  Answer beyond = Get(Port(), path, {{"Range", "bytes=" + std::to_string(size) + "-"}});
  EXPECT_EQ(beyond.status, 416);
  EXPECT_EQ(beyond.Header("content-range"), "bytes */" + std::to_string(size));
  EXPECT_TRUE(beyond.json.isObject());

  // If-Range with a tag that does not match drops the range and sends the whole file with 200. The
  // picture's own etag keeps the 206.
  Answer stale = Get(Port(), path, {{"Range", "bytes=0-9"}, {"If-Range", "\"other\""}});
  EXPECT_EQ(stale.status, 200);
  EXPECT_EQ(stale.body.size(), size);
  Answer fresh = Get(Port(), path, {{"Range", "bytes=0-9"}, {"If-Range", whole.Header("etag")}});
  EXPECT_EQ(fresh.status, 206);

  // HEAD must report the same length as a full GET.
  Answer head = Request(Port(), "HEAD", path);
  EXPECT_EQ(head.status, 200);
  EXPECT_EQ(head.Header("content-length"), std::to_string(size));
}

struct UpdateCase {
  const char* version;
  int state;
};

// Each client version maps to one error_code band from the fixture's release.json. State 2 is only
// checked for its code and describe.
TEST_F(ServerApi, UpdateAnswersFollowTheReleaseFile) {
  const UpdateCase cases[] = {{"1.5.0.0", 0}, {"2.0.0.1", 1}, {"3.0", 1}, {"0.9.0.0", 2}, {"0.1", 3}};
  for (const UpdateCase& c : cases) {
    SCOPED_TRACE(c.version);
    // The engine sends the complete address as the request target, with a doubled slash.
    Answer a = Get(Port(), server_->BaseUrl() + "/Update2?hw=0123456789ABCDEF0123456789ABCDEF&ver=" + c.version +
                               "&channel=default&os=6.1");
    ASSERT_EQ(a.status, 200);
    EXPECT_EQ(a.json["state"]["error_code"].asInt(), c.state);
    EXPECT_TRUE(a.json["state"]["describe"].isString());
    const Json::Value& d = a.json["data"];
    // State 0 serves the package built from pkg. The download must hash to packet_md5, and the zip
    // must name both the manifest updatejson.txt and skin/main.xml among its entries.
    if (c.state == 0) {
      EXPECT_EQ(d["target_ver"].asString(), "2.0.0.1");
      EXPECT_EQ(d["pack_type"].asString(), "zip");
      EXPECT_EQ(d["silent"].asString(), "0");
      EXPECT_EQ(d["updatetime"].asString(), "20150102030405");
      EXPECT_EQ(d["intro"].asString(), "新版本说明");
      std::string url = d["patch_download"].asString();
      ASSERT_EQ(url.rfind(server_->BaseUrl(), 0), 0u) << url;
      Answer package = Get(Port(), "/" + url.substr(server_->BaseUrl().size()));
      ASSERT_EQ(package.status, 200);
      EXPECT_EQ(lumora::server::Md5Hex(package.body), d["packet_md5"].asString());
      EXPECT_NE(package.body.find("updatejson.txt"), std::string::npos);
      EXPECT_NE(package.body.find("skin/main.xml"), std::string::npos);
    } else if (c.state == 1) {
      ASSERT_EQ(d["data_update"].size(), 1u);
      const Json::Value& item = d["data_update"][0];
      EXPECT_EQ(item["filename"].asString(), "a.dat");
      EXPECT_EQ(item["rate"].asUInt(), 100u);
      EXPECT_TRUE(item["single"].asBool());
      std::string url = item["url"].asString();
      Answer data = Get(Port(), "/" + url.substr(server_->BaseUrl().size()), {{"Range", "bytes=0-1"}});
      EXPECT_EQ(data.status, 206);
      EXPECT_EQ(data.body, "PK");
      EXPECT_EQ(item["md5"].asString().size(), 32u);
    } else if (c.state == 3) {
      EXPECT_EQ(d["pack_type"].asString(), "exe");
      EXPECT_EQ(d["patch_download"].asString(), "http://127.0.0.1:1/setup.exe");
    }
  }
  // A channel the release does not name: nothing to do.
  Answer other = Get(Port(), "/Update2?hw=X&ver=1.0.0.0&channel=nochannel&os=6.1");
  EXPECT_EQ(other.json["state"]["error_code"].asInt(), 1);
  // An empty ver is a malformed request, answered with HTTP 400 rather than an error_code.
  EXPECT_EQ(Get(Port(), "/Update2?hw=X&ver=&channel=default&os=6.1").status, 400);
}

TEST_F(ServerApi, ReleaseCanBeReplacedThroughTheControlSurface) {
  // The "*" channel matches any channel name, so channel=any gets the replacement.
  server_->SetRelease(
      R"({"channels":{"*":{"version":"9.0","package":{"url":"http://example.invalid/p.zip","md5":"x"}}}})");
  Answer a = Get(Port(), "/Update2?hw=X&ver=1.0.0.0&channel=any&os=6.1");
  EXPECT_EQ(a.json["state"]["error_code"].asInt(), 0);
  EXPECT_EQ(a.json["data"]["patch_download"].asString(), "http://example.invalid/p.zip");
  // Each bad release must throw std::runtime_error. The cases cover broken JSON, channels that are
  // not an object, a channel without a version, wrong field types, a negative rate, and a package
  // file that leads out of the data folder.
  for (const char* bad : {"{not json", R"({"channels":[]})", R"({"channels":{"*":{}}})",
                          R"({"channels":{"*":{"version":"1.0","package":{"url":5}}}})",
                          R"({"channels":{"*":{"version":"1.0","data_update":[{"rate":-1}]}}})",
                          R"({"channels":{"*":{"version":"1.0","data_update":[{"md5":{}}]}}})",
                          R"({"channels":{"*":{"version":"1.0","package":{"file":"../reports.db"}}}})"})
    EXPECT_THROW(server_->SetRelease(bad), std::runtime_error) << bad;
  // The release in use stays.
  EXPECT_EQ(Get(Port(), "/Update2?hw=X&ver=1.0.0.0&channel=any&os=6.1").json["state"]["error_code"].asInt(), 0);
}

// Builds the form of a signed report the way the statistics library does.
std::string SignedForm(const std::string& json, bool tamper) {
  using namespace lumora::server;
  // Uses the same sk and ver that /api/systemkt hands out in the statistics test, so the server
  // can verify the signature.
  const std::string key = SigningKey("7f3a9c2e51b84d06", "v1", kDefaultSigningConstant);
  // Fields in order: type, cid, clid, softver, sysver, dtime, ctime, json. The form below maps
  // them to parameters in that order.
  SignedFields f{"1001", "CID-TEST", "default", "1.0.0.1", "6.1", "1700000000123", "1700000000000", json};
  std::string signature = Signature(f, key);
  // Appending a blank after signing makes the sent json differ from what was signed, so the server
  // must refuse it.
  if (tamper) f.json += " ";
  // The signature goes into the form as returned by Signature, while every other value is
  // URL-encoded.
  return "type=" + UrlEncode(f.type) + "&cid=" + UrlEncode(f.cid) + "&clid=" + UrlEncode(f.clid) +
         "&softver=" + UrlEncode(f.softver) + "&sysver=" + UrlEncode(f.sysver) + "&dtime=" + UrlEncode(f.dtime) +
         "&ctime=" + UrlEncode(f.ctime) + "&signature=" + signature + "&json=" + UrlEncode(f.json);
}

TEST_F(ServerApi, StatisticsSyncAndSignedReports) {
  Answer sync = Get(Port(), "/api/systemkt/?ver=1.0.0.1");
  ASSERT_EQ(sync.json["ret_code"].asInt(), 0);
  EXPECT_EQ(sync.json["data"]["ver"].asString(), "v1");
  EXPECT_EQ(sync.json["data"]["sk"].asString(), "7f3a9c2e51b84d06");
  // st is read as a string and parsed, so it must be a decimal integer above that bound.
  EXPECT_GT(std::stoll(sync.json["data"]["st"].asString()), 1600000000000LL);

  const std::string key = lumora::server::SigningKey("7f3a9c2e51b84d06", "v1", lumora::server::kDefaultSigningConstant);
  // The marked field 100006 carries the plain text enciphered with Rc4Pieces under the signing key
  // and written in hex. The server is expected to decipher it back, while 100005 stays plain.
  const std::string secret = lumora::server::ToHex(lumora::server::Rc4Pieces("壁纸 ID", key));
  const std::string json = R"({"oinfo":[{"1009":{"100005":"1234","100006":")" + secret + R"("}}]})";
  const std::string form = "application/x-www-form-urlencoded";
  Answer accepted = Request(Port(), "POST", "/api/operation", {}, SignedForm(json, false), form);
  EXPECT_EQ(accepted.json["ret_code"].asInt(), 0) << accepted.body;
  Answer refused = Request(Port(), "POST", "/api/operation", {}, SignedForm(json, true), form);
  EXPECT_NE(refused.json["ret_code"].asInt(), 0);

  // Received returns the log of this endpoint as JSON. It holds both posts in the order sent,
  // accepted first and refused second.
  Json::Value items;
  ASSERT_TRUE(ParseJson(server_->Received("api/operation"), items));
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0]["ret_code"].asInt(), 0);
  EXPECT_TRUE(items[0]["signature_ok"].asBool());
  EXPECT_EQ(items[0]["fields"]["cid"].asString(), "CID-TEST");
  EXPECT_EQ(items[0]["json"]["oinfo"][0]["1009"]["100005"].asString(), "1234");
  EXPECT_EQ(items[0]["deciphered"]["oinfo"][0]["1009"]["100006"].asString(), "壁纸 ID");
  EXPECT_EQ(items[0]["deciphered"]["oinfo"][0]["1009"]["100005"].asString(), "1234");
  EXPECT_FALSE(items[1]["signature_ok"].asBool());

  // The accepted report is in the database, its marked value deciphered; the refused one is not.
  sqlite3* db = nullptr;
  // Opened read-only in the server's data folder. Only the accepted report may have a row there,
  // and its json column must equal the sent text exactly.
  ASSERT_EQ(sqlite3_open_v2((server_->DataDir() + "/reports.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr),
            SQLITE_OK);
  sqlite3_stmt* stmt = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT cid, json, deciphered FROM reports WHERE endpoint = 'api/operation'", -1,
                               &stmt, nullptr),
            SQLITE_OK);
  int rows = 0;
  while (sqlite3_step(stmt) == SQLITE_ROW) {
    ++rows;
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)), "CID-TEST");
    EXPECT_EQ(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1)), json);
    // The deciphered column must contain the plain text recovered from field 100006.
    EXPECT_NE(std::string(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 2))).find("壁纸 ID"),
              std::string::npos);
  }
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  EXPECT_EQ(rows, 1);

  Answer suggest =
      Request(Port(), "POST", "/api/userSuggest", {}, SignedForm(R"({"suggest":"很好","userinfo":"qq"})", false), form);
  EXPECT_EQ(suggest.json["ret_code"].asInt(), 0);
  Answer info = Get(Port(), "/api/basicInfo");
  EXPECT_EQ(info.json["ret_code"].asInt(), 0);
  // Comes from serviceqq in the fixture's server.ini.
  EXPECT_EQ(info.json["data"]["serviceqq"].asString(), "12345");
}

// Builds a multipart/form-data body. Each field becomes a part, then a part named "file" carries
// the content under fileName, and the closing boundary ends with "--".
std::string Multipart(const std::string& boundary, const std::vector<std::pair<std::string, std::string>>& fields,
                      const std::string& fileName, const std::string& content) {
  std::string body;
  for (const auto& [name, value] : fields)
    body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + name +
            "\"\r\nContent-Type: application/octet-stream\r\n\r\n" + value + "\r\n";
  body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"" + fileName +
          "\"\r\nContent-Type: application/octet-stream\r\n\r\n" + content + "\r\n--" + boundary + "--\r\n";
  return body;
}

TEST_F(ServerApi, UploadsAreCheckedAndRemembered) {
  // 300000 bytes whose pattern (i*7+pid)&0xff depends on the pid. Each run therefore has an MD5
  // the server has not stored yet, so the first /api/file lookup must fail.
  std::string content(300000, '\0');
  for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>((i * 7 + getpid()) & 0xff);
  const std::string md5 = lumora::server::Md5Hex(content);
  EXPECT_NE(Get(Port(), "/api/file/?filemd5=" + md5).json["ret_code"].asInt(), 0);

  const std::string boundary = "----lumoraTestBoundary";
  const std::vector<std::pair<std::string, std::string>> fields = {
      {"cid", "C"}, {"clid", "default"}, {"softver", "1.0"}, {"sysver", "6.1"}, {"filetype", "2"}, {"filemd5", md5}};
  Answer up = Request(Port(), "POST", "/api/upload", {}, Multipart(boundary, fields, "crash.dmp", content),
                      "multipart/form-data; boundary=" + boundary);
  EXPECT_EQ(up.status, 200) << up.body;
  EXPECT_EQ(up.json["ret_code"].asInt(), 0);
  // After a good upload the same MD5 is known.
  EXPECT_EQ(Get(Port(), "/api/file/?filemd5=" + md5).json["ret_code"].asInt(), 0);

  // A file that does not match its MD5 is refused.
  Answer bad = Request(Port(), "POST", "/api/upload", {}, Multipart(boundary, fields, "crash.dmp", content + "x"),
                       "multipart/form-data; boundary=" + boundary);
  // The same filemd5 with one extra byte of content must be refused with 400 and a non-zero
  // ret_code.
  EXPECT_EQ(bad.status, 400);
  EXPECT_NE(bad.json["ret_code"].asInt(), 0);
}

// The ads answer mirrors [ads.default]. The relative URLs from server.ini come back as absolute
// addresses under BaseUrl, and each must serve an HTML page.
TEST_F(ServerApi, AdConfigurationPerChannel) {
  Answer ads = Get(Port(), "/ad_popup_config.php?channel=default");
  ASSERT_EQ(ads.status, 200);
  EXPECT_EQ(ads.json["ss"].asInt(), 60000);
  EXPECT_EQ(ads.json["ti"].asInt(), 600000);
  EXPECT_EQ(ads.json["adt"].asInt(), 3);
  ASSERT_EQ(ads.json["adurl"].size(), 2u);
  for (const Json::Value& url : ads.json["adurl"]) {
    std::string u = url.asString();
    ASSERT_EQ(u.rfind(server_->BaseUrl(), 0), 0u);
    Answer page = Get(Port(), "/" + u.substr(server_->BaseUrl().size()));
    EXPECT_EQ(page.status, 200);
    EXPECT_NE(page.body.find("<html"), std::string::npos);
  }
  // An unknown channel gets an empty JSON object, even when asked with a doubled slash.
  EXPECT_EQ(Get(Port(), "//ad_popup_config.php?channel=nobody").body, "{}");
}

TEST_F(ServerApi, InjectedFaultsDelaysAndRefusals) {
  // FailNext puts the given code into the protocol's own field for one answer: ret_code here, and
  // state.error_code for Update2 below.
  server_->FailNext("api/operation", 1, 403);
  Answer fault = Request(Port(), "POST", "/api/operation", {}, "x=1", "application/x-www-form-urlencoded");
  EXPECT_EQ(fault.json["ret_code"].asInt(), 403);
  // Only the next answer was armed.
  EXPECT_EQ(Get(Port(), "/api/systemkt?ver=1").json["ret_code"].asInt(), 0);

  // FailNextWithStatus changes the HTTP status for two answers, so the third is back to 200.
  server_->FailNextWithStatus("api/getallclass", 2, 503);
  EXPECT_EQ(Get(Port(), "/api/getallclass").status, 503);
  EXPECT_EQ(Get(Port(), "/api/getallclass").status, 503);
  EXPECT_EQ(Get(Port(), "/api/getallclass").status, 200);

  server_->FailNext("Update2", 1, 7);
  EXPECT_EQ(Get(Port(), "/Update2?hw=X&ver=1.0&channel=default&os=6.1").json["state"]["error_code"].asInt(), 7);

  // The next wallpaper answer is replaced by the given text, whatever the query.
  server_->AnswerNextWith("api/getwallpaper", 1, "not json");
  EXPECT_EQ(Get(Port(), "/api/getwallpaper?classid=1").body, "not json");

  // A truncated answer can end two ways, and both pass. Either the client returns a body shorter
  // than content-length with no parsed JSON, or it throws.
  server_->TruncateNext("api/getallclass", 1);
  try {
    Answer cut = Get(Port(), "/api/getallclass");
    EXPECT_LT(cut.body.size(), std::stoul(cut.Header("content-length")));
    EXPECT_TRUE(cut.json.isNull());
  } catch (const std::exception&) {
    // The client noticed the cut itself.
  }

  // Expects a 700 ms delay, checked against 650 ms to leave slack for clock and scheduling
  // differences.
  server_->DelayNext("api/basicInfo", 1, 700);
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(Get(Port(), "/api/basicInfo").status, 200);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(650));

  // The first request during the refusal must throw. The loop then polls every 50 ms for at most
  // 200 tries, about 10 seconds, until the server answers 200 again.
  server_->RefuseConnections(1500);
  EXPECT_ANY_THROW(Get(Port(), "/api/getallclass"));
  bool back = false;
  for (int i = 0; i < 200 && !back; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    try {
      back = Get(Port(), "/api/getallclass").status == 200;
    } catch (const std::exception&) {
    }
  }
  EXPECT_TRUE(back);
}

// Returns "<no zip>" or "<missing>" instead of throwing, so a failed lookup shows up as a readable
// mismatch in EXPECT_EQ. The 1 makes the name lookup case-sensitive, and reading stops at end of
// entry or on a read error.
std::string ReadZipEntry(const std::string& zip, const std::string& name) {
  unzFile z = unzOpen64(zip.c_str());
  if (!z) return "<no zip>";
  std::string content = "<missing>";
  if (unzLocateFile(z, name.c_str(), 1) == UNZ_OK && unzOpenCurrentFile(z) == UNZ_OK) {
    content.clear();
    char buffer[4096];
    int n;
    while ((n = unzReadCurrentFile(z, buffer, sizeof buffer)) > 0) content.append(buffer, static_cast<size_t>(n));
    unzCloseCurrentFile(z);
  }
  unzClose(z);
  return content;
}

// Runs the server binary in package-building mode. The first line it prints must start with the
// 32-character MD5 of the zip it wrote.
TEST(ServerPackages, BuildsAnUpdatePackageFromAFolder) {
  const std::string dir = ScratchDir("package");
  ::mkdir((dir + "/in").c_str(), 0755);
  ::mkdir((dir + "/in/bin").c_str(), 0755);
  WriteFile(dir + "/in/bin/tool", "tool bytes");
  WriteFile(dir + "/in/readme.txt", "读我");
  const std::string bin = std::string(std::getenv("LUMORA_BIN_DIR")) + "/lumora-server";
  const std::string out = dir + "/p.zip";
  FILE* run = ::popen((bin + " --build-package " + dir + "/in --out " + out).c_str(), "r");
  ASSERT_NE(run, nullptr);
  char line[512] = {0};
  ASSERT_NE(fgets(line, sizeof line, run), nullptr);
  EXPECT_EQ(::pclose(run), 0);
  std::ifstream in(out, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(std::string(line).substr(0, 32), lumora::server::Md5Hex(bytes));

  EXPECT_EQ(ReadZipEntry(out, "bin/tool"), "tool bytes");
  EXPECT_EQ(ReadZipEntry(out, "readme.txt"), "读我");
  Json::Value manifest;
  ASSERT_TRUE(ParseJson(ReadZipEntry(out, "updatejson.txt"), manifest));
  // The manifest lists both input files under data.separate. The first entry's name is prefixed
  // with update/, and files_to_replace holds the path inside the folder.
  const Json::Value& separate = manifest["data"]["separate"];
  ASSERT_EQ(separate.size(), 2u);
  EXPECT_EQ(separate[0]["name"].asString(), "update/bin/tool");
  EXPECT_EQ(separate[0]["files_to_replace"].asString(), "bin/tool");
  EXPECT_EQ(separate[0]["md5"].asString(), lumora::server::Md5Hex("tool bytes"));

  // Same folder, same bytes.
  FILE* again = ::popen((bin + " --build-package " + dir + "/in --out " + dir + "/q.zip").c_str(), "r");
  ASSERT_NE(again, nullptr);
  char second[512] = {0};
  ASSERT_NE(fgets(second, sizeof second, again), nullptr);
  ::pclose(again);
  EXPECT_EQ(std::string(line).substr(0, 32), std::string(second).substr(0, 32));
}

// Stop must return 0 and close the port, so the next request throws. Start must then bind the same
// port number again.
TEST(ServerLifecycle, StopsCleanlyAndComesBackOnTheSamePort) {
  ReferenceServer server;
  const int port = server.Port();
  EXPECT_GT(port, 0);
  EXPECT_EQ(Get(port, "/api/getallclass").status, 200);
  EXPECT_EQ(server.Stop(), 0);
  EXPECT_ANY_THROW(Get(port, "/api/getallclass"));
  server.Start();
  EXPECT_EQ(server.Port(), port);
  EXPECT_EQ(Get(port, "/api/getallclass").status, 200);
}

TEST(ServerLifecycle, SighupReadsTheReleaseFileAgain) {
  const std::string dir = ScratchDir("reload");
  WriteFile(dir + "/release.json", R"({"channels":{"*":{"version":"1.0.0.0"}}})");
  WriteFile(dir + "/server.ini", "[update]\nrelease = release.json\n");
  ReferenceServerOptions options;
  options.configFile = dir + "/server.ini";
  ReferenceServer server(options);
  auto state = [&] {
    return Get(server.Port(), "/Update2?hw=X&ver=1.0.0.0&channel=c&os=6.1").json["state"]["error_code"].asInt();
  };
  ASSERT_EQ(state(), 1);
  WriteFile(
      dir + "/release.json",
      R"({"channels":{"*":{"version":"3.0","package":{"url":"files/p.zip","md5":"0123456789abcdef0123456789abcdef"}}}})");
  ::kill(server.Pid(), SIGHUP);
  int now = 1;
  for (int i = 0; i < 100 && now != 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    now = state();
  }
  EXPECT_EQ(now, 0);
  // A broken file keeps the release in use.
  WriteFile(dir + "/release.json", "{broken");
  ::kill(server.Pid(), SIGHUP);
  // With nothing expected to change, a fixed wait replaces polling; the release in use must still
  // give state 0.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(state(), 0);
  EXPECT_EQ(server.Stop(), 0);
}

TEST(ServerLifecycle, ControlSurfaceIsOffWithoutTheFlag) {
  // Start the program directly, without --test-control.
  const std::string bin = std::string(std::getenv("LUMORA_BIN_DIR")) + "/lumora-server";
  const std::string dir = ScratchDir("nocontrol");
  // The shell starts the server in the background and echoes its pid first. The server's own
  // stdout shares the pipe, so its listening line comes next.
  FILE* out = ::popen((bin + " --port 0 --data " + dir + " & echo $!").c_str(), "r");
  ASSERT_NE(out, nullptr);
  char line[256] = {0};
  ASSERT_NE(fgets(line, sizeof line, out), nullptr);  // the pid
  const int pid = std::atoi(line);
  ASSERT_NE(fgets(line, sizeof line, out), nullptr);  // the address line
  std::string address = line;
  ASSERT_EQ(address.rfind("lumora-server listening on http://127.0.0.1:", 0), 0u) << address;
  // The port is the number after the last ':' of the listening line.
  const int port = std::atoi(address.c_str() + address.rfind(':') + 1);
  // Without --test-control the control paths are unknown (404), while the normal API still
  // answers.
  EXPECT_EQ(Get(port, "/_control/status").status, 404);
  EXPECT_EQ(Get(port, "/api/getallclass").status, 200);
  ::kill(pid, SIGTERM);
  ::pclose(out);
}

}  // namespace
