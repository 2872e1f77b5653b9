// A hostile network between the ad service or the statistics library and the
// reference server: a proxy of the test's own rewrites the ad configuration
// or the statistics answers, one way at a time. Every change is refused or
// does no harm: no popup of a page the product did not mean, no crash, and no
// report lost (what was not taken is sent again once the way is clean).
#include <gtest/gtest.h>
#include <json/json.h>
#include <unistd.h>

#include <memory>
#include <set>
#include <sstream>

#include "AdTestUtil.h"
#include "HostileProxy.h"
#include "adservice/ADPopupDialog.h"
#include "adservice/ADService.h"
#include "kit/host/HeadlessHost.h"
#include "operation/operation.h"
#include "platform/encoding.h"
#include "testsupport/reference_server.h"

namespace {

using adtest::PumpUntil;
using downloadertest::HostileProxy;
using lumora::testing::ReferenceServer;

HostileProxy::Change On(const std::string& endpoint, std::function<void(std::string*)> edit) {
  return [endpoint, edit](const std::string& uri, std::string* body) {
    if (uri.find(endpoint) != std::string::npos) edit(body);
  };
}

// The default channel: the first popup 60 s after the configuration, ads/1.html.
TEST(HostileNetwork, AdConfigurationChangesShowNoForeignPage) {
  ReferenceServer server;
  kit::HeadlessHost& host = kit::HeadlessHost::Install();
  host.SetScreen(SIZE{1920, 1080}, RECT{0, 0, 1920, 1040});
  const std::string config = "ad_popup_config.php";
  struct Case {
    const char* what;
    HostileProxy::Change change;
    bool popup;  // of the proxy's ads/1.html
  } cases[] = {
      {"nothing changed (the control)", [](const std::string&, std::string*) {}, true},
      {"cut in half", On(config, [](std::string* b) { b->resize(b->size() / 2); }), false},
      {"a router's page over plain http",
       On(config, [](std::string* b) { *b = R"({"ss":60000,"ti":600000,"adt":3,"adurl":["http://192.168.1.1/"]})"; }),
       false},
      {"a local file",
       On(config, [](std::string* b) { *b = R"({"ss":60000,"adt":3,"adurl":["file:///etc/passwd"]})"; }), false},
      {"2 MB of padding", On(config, [](std::string* b) { b->insert(1, 2 << 20, ' '); }), false},
      {"numbers past any clock", On(config, [](std::string* b) { *b = R"({"ss":1e300,"ti":-5,"adt":4294967296})"; }),
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HostileProxy proxy(server.Port(), c.change);
    orinad::ADServiceOptions options;
    options.retryIntervalMs = 300;
    options.requestTimeoutMs = 5000;
    options.mutexName = "lumora-ad-hostile-" + std::to_string(::getpid());
    options.clock = std::make_shared<adtest::FakeClock>();
    orinad::CADService* service = orinad::CADService::Instance(options);
    ASSERT_NE(service, nullptr);
    ASSERT_EQ(service->Start(platform::Utf8ToWide(proxy.BaseUrl()).c_str(), L"default"), 1);
    // An answer over the bound is a failed request: the service keeps asking, showing nothing.
    // The answer is taken on the UI thread after the requester ends: wait for the
    // configuration itself where one is expected, so the popup's timer is set
    // before the clock moves.
    const bool answered = c.popup ? PumpUntil([service] { return service->HasConfiguration(); }, 15000)
                                  : PumpUntil([service] { return !service->IsRequesting(); }, 3000);
    if (c.popup) ASSERT_TRUE(answered);
    host.AdvanceClock(60000);
    if (c.popup) {
      ASSERT_NE(orinad::CADPopupDialog::Current(), nullptr);
      EXPECT_EQ(host.WebViews().back()->navigations.back(), platform::Utf8ToWide(proxy.BaseUrl() + "ads/1.html"));
    } else {
      EXPECT_EQ(orinad::CADPopupDialog::Current(), nullptr);
    }
    orinad::CADService::Uninstance();
    kit::DispatchPosted();
  }
}

// Each case sends one record of its own through the proxy, then the records
// still waiting go straight to the server: every record arrives (twice when
// an answer was spoiled after the server had taken the record).
TEST(HostileNetwork, StatisticsAnswerChangesLoseNoReport) {
  ReferenceServer server;
  auto init = [](const std::string& host) {
    OperationInitInfo info{};
    info.softType = 4;
    const std::u16string base = platform::Utf8ToUtf16(host);
    std::copy(base.begin(), base.end(), info.host);
    std::copy_n(u"lumora", 6, info.regName);
    std::copy_n(u"lumoraSetup", 11, info.uninstallRegName);
    DllInit(info);
  };
  const std::string info = "api/systemkt", reports = "api/operation";
  struct Case {
    const char* what;
    HostileProxy::Change change;
  } cases[] = {
      {"nothing changed (the control)", [](const std::string&, std::string*) {}},
      {"server information cut in half", On(info, [](std::string* b) { b->resize(b->size() / 2); })},
      {"server information with a key of a megabyte and a time past any clock",
       On(info,
          [](std::string* b) {
            *b = R"({"ret_code":0,"data":{"ver":"1","sk":")" + std::string(1 << 20, 'k') +
                 R"(","st":"99999999999999999999999"}})";
          })},
      {"report answer cut in half", On(reports, [](std::string* b) { b->resize(b->size() / 2); })},
      {"report answer an error", On(reports, [](std::string* b) { *b = R"({"ret_code":500})"; })},
      {"report answer not JSON", On(reports, [](std::string* b) { *b = "<html>hijacked</html>"; })},
      {"report answer of 10 MB", On(reports, [](std::string* b) { b->insert(1, 10 << 20, ' '); })},
  };
  std::int32_t value = 100;
  std::multiset<std::string> sent;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HostileProxy proxy(server.Port(), c.change);
    init(proxy.BaseUrl());
    ++value;
    ASSERT_EQ(DllStatisticsSoftInstall(&value), 0);
    sent.insert(std::to_string(value));
    DllSetImmediatelySend();
  }
  init(server.BaseUrl());
  DllSetImmediatelySend();
  std::multiset<std::string> arrived;
  ASSERT_TRUE(PumpUntil(
      [&] {
        arrived.clear();
        Json::Value posts;
        std::istringstream(server.Received(reports)) >> posts;
        for (const Json::Value& post : posts) {
          if (!post["signature_ok"].asBool()) continue;  // refused by the server: the record is sent again
          for (const Json::Value& record : post["json"]["oinfo"])
            if (record.isMember("3001")) arrived.insert(record["3001"]["100000"].asString());
        }
        std::set<std::string> distinct(arrived.begin(), arrived.end());
        return distinct.size() == sent.size();
      },
      30000));
  std::set<std::string> distinct(arrived.begin(), arrived.end());
  EXPECT_EQ(distinct, std::set<std::string>(sent.begin(), sent.end()));
}

}  // namespace
