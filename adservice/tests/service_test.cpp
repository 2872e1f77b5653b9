// The ad service against the reference server's ad configuration API, on the
// headless host with a virtual window clock and a settable calendar clock:
// schedule and daily quota, the machine-wide service, bad answers, a hanging
// or failing server, and the display-time record at the statistics API.
#include <gtest/gtest.h>
#include <json/json.h>

#include <chrono>
#include <memory>

#include "AdTestUtil.h"
#include "adservice/ADPopupDialog.h"
#include "adservice/ADService.h"
#include "kit/host/HeadlessHost.h"
#include "operation/operation.h"
#include "platform/encoding.h"
#include "platform/named_objects.h"
#include "testsupport/reference_server.h"

namespace {

using namespace orinad;
using adtest::PumpUntil;
using lumora::testing::ReferenceServer;

// The server's default channel: "ss" 60000, "ti" 600000, "adt" 3, ads/1.html and ads/2.html.
constexpr const wchar_t* kChannel = L"default";
// Short so that retry waits cost only this much window clock.
// ASecondProcessWaitsAndTakesOverWhenTheFirstEnds advances by exactly one interval per retry.
constexpr int kRetryMs = 300;

// One reference server serves the whole suite, and ResetControl clears the answers scripted by the
// previous test. The mutex name includes the pid and the test's name, so each test holds a name of
// its own.
class ServiceTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { server = new ReferenceServer(); }
  static void TearDownTestSuite() {
    delete server;
    server = nullptr;
  }
  void SetUp() override {
    server->ResetControl();
    host = &kit::HeadlessHost::Install();
    host->SetScreen(SIZE{1920, 1080}, RECT{0, 0, 1920, 1040});
    clock = std::make_shared<adtest::FakeClock>();
    options.retryIntervalMs = kRetryMs;
    options.requestTimeoutMs = 5000;
    options.mutexName = "lumora-ad-test-" + std::to_string(getpid()) + "-" +
                        ::testing::UnitTest::GetInstance()->current_test_info()->name();
    options.clock = clock;
  }
  void TearDown() override { CADService::Uninstance(); }

  std::wstring Host() const { return platform::Utf8ToWide(server->BaseUrl()); }
  // Failures are recorded with EXPECT rather than ASSERT, so the instance, or nullptr, is still
  // returned for the caller to check.
  CADService* StartService(const wchar_t* channel = kChannel) {
    CADService* service = CADService::Instance(options);
    EXPECT_NE(service, nullptr);
    if (service) {
      EXPECT_EQ(service->Start(Host().c_str(), channel), 1);
    }
    return service;
  }
  // Waits until the requester has finished (configuration posted or given up).
  static bool WaitForAnswer(CADService* service) {
    return PumpUntil([service] { return !service->IsRequesting(); }, 15000);
  }
  kit::HeadlessWebView* View() { return host->WebViews().empty() ? nullptr : host->WebViews().back(); }
  // BaseUrl ends with a slash: Ad(2) gives the base followed by "ads/2.html".
  std::wstring Ad(int n) const { return Host() + L"ads/" + std::to_wstring(n) + L".html"; }
  // The popup's page finishes loading: it is on the screen.
  void LoadPage() {
    ASSERT_NE(CADPopupDialog::Current(), nullptr);
    View()->FinishLoad();
    kit::DispatchPosted();
  }
  // After ms on the screen the user closes the popup.
  void CloseAfter(int ms) {
    ASSERT_NE(CADPopupDialog::Current(), nullptr);
    // The calendar clock moves by the time on screen before the close. The display time reported
    // to the statistics API comes from it: ShowAndClose(4321) yields a record of "4321".
    clock->ms += ms;
    HWND window = CADPopupDialog::Current()->GetHWND();
    ASSERT_TRUE(host->ClickControl(CADPopupDialog::Current()->CloseButton()->GetHWND(), L"closebtn"));
    ASSERT_TRUE(PumpUntil([&] { return !kit::IsWindow(window); }, 2000));
    // Messages posted by the close are handled before the caller reads QuotaLeft.
    kit::DispatchPosted();
  }
  void ShowAndClose(int ms) {
    LoadPage();
    CloseAfter(ms);
  }
  // Advances the window clock to just before due and to due: the popup must come exactly then.
  void ExpectPopupAfter(DWORD ms, const std::wstring& url) {
    // For 60000 the window clock goes to 59999 with no popup allowed, then to 60000 where one must
    // be there.
    host->AdvanceClock(ms - 1);
    ASSERT_EQ(CADPopupDialog::Current(), nullptr) << "a popup came early";
    host->AdvanceClock(1);
    ASSERT_NE(CADPopupDialog::Current(), nullptr) << "no popup after " << ms << " ms";
    EXPECT_EQ(View()->navigations.back(), url);
  }

  static ReferenceServer* server;
  kit::HeadlessHost* host = nullptr;
  std::shared_ptr<adtest::FakeClock> clock;
  ADServiceOptions options;
};
ReferenceServer* ServiceTest::server = nullptr;

// An unknown channel gets {} from the server: no configuration, no timer, and a whole day of
// window clock shows nothing.
TEST_F(ServiceTest, EmptyAnswerGivesNoTimerAndNoPopup) {
  CADService* service = StartService(L"no-such-channel");  // the server answers exactly {}
  ASSERT_TRUE(WaitForAnswer(service));
  EXPECT_FALSE(service->HasConfiguration());
  EXPECT_EQ(host->TimerCount(), 0u);
  host->AdvanceClock(24u * 3600 * 1000);
  EXPECT_EQ(CADPopupDialog::Current(), nullptr);
}

// Quota 3: the first popup comes after "ss" (60000 ms) and each next one after "ti" (600000 ms),
// alternating ads/1 and ads/2. The third close uses up the quota, so QuotaLeft reads 3 again and
// the fourth popup waits from 10:00:00 until 23:59:59. That is ((59 + 13*60)*60 + 59)*1000 =
// 50399000 ms.
TEST_F(ServiceTest, PopupsAlternateWithinTheDailyQuotaThenWaitUntilTheEndOfTheDay) {
  CADService* service = StartService();
  ASSERT_TRUE(WaitForAnswer(service));
  ASSERT_TRUE(PumpUntil([service] { return service->HasConfiguration(); }));
  EXPECT_FALSE(service->HasRequester()) << "the requester is freed once the configuration is in";
  EXPECT_EQ(service->QuotaLeft(), 3);

  struct Step {
    DWORD after;     // ms of window clock until the popup
    int page;        // ads/N.html
    int quotaAfter;  // after its close
  };
  // 10:00:00 local time all along: after the third close the pause lasts until 23:59:59.
  const DWORD untilEndOfDay = ((59 + 13 * 60) * 60 + 59) * 1000u;
  const Step steps[] = {{60000, 1, 2}, {600000, 2, 1}, {600000, 1, 3}, {untilEndOfDay, 2, 2}};
  for (const Step& step : steps) {
    SCOPED_TRACE("popup of ads/" + std::to_string(step.page) + ".html");
    ExpectPopupAfter(step.after, Ad(step.page));
    ShowAndClose(1000);
    EXPECT_EQ(service->QuotaLeft(), step.quotaAfter);
  }
}

// The close at 00:01 falls on a new calendar day, so the quota is whole again while the 600000 ms
// rhythm and the alternation of pages go on. 2026-04-15 has the same day number as 2026-03-15 and
// still counts as a new day.
TEST_F(ServiceTest, ACloseAfterMidnightResetsTheQuota) {
  CADService* service = StartService();
  ASSERT_TRUE(PumpUntil([service] { return service->HasConfiguration(); }, 15000));
  clock->Set(2026, 3, 14, 23, 50, 0);
  ExpectPopupAfter(60000, Ad(1));
  ShowAndClose(1000);
  EXPECT_EQ(service->QuotaLeft(), 2);
  ExpectPopupAfter(600000, Ad(2));
  LoadPage();
  clock->Set(2026, 3, 15, 0, 1, 0);  // the user closes it after midnight
  CloseAfter(0);
  EXPECT_EQ(service->QuotaLeft(), 3) << "a new day starts with the whole quota";
  ExpectPopupAfter(600000, Ad(1));
  ShowAndClose(0);
  EXPECT_EQ(service->QuotaLeft(), 2);
  ExpectPopupAfter(600000, Ad(2));
  LoadPage();
  clock->Set(2026, 4, 15, 0, 2, 0);  // the same day of the next month is another day too
  CloseAfter(0);
  EXPECT_EQ(service->QuotaLeft(), 3);
}

// With "ss" 0 the first popup still waits one "ti" (nothing at 4999 ms). A page that never
// finishes loading is navigated again in the same web view at the next tick, giving two
// navigations.
TEST_F(ServiceTest, APageThatNeverLoadsIsShownAgainAtEveryTick) {
  server->AnswerNextWith("ad_popup_config.php", 1,
                         R"({"ss":0,"ti":5000,"adt":2,"adurl":[")" + server->BaseUrl() + R"(ads/3.html"]})");
  CADService* service = StartService();
  ASSERT_TRUE(PumpUntil([service] { return service->HasConfiguration(); }, 15000));
  ExpectPopupAfter(5000, Ad(3));
  host->AdvanceClock(5000);
  EXPECT_EQ(View()->navigations.size(), 2u);
  EXPECT_EQ(host->WebViews().size(), 1u) << "the same popup loads it again";
}

// Refused bodies include not JSON, numbers given as strings, negative or huge intervals, a zero or
// negative "adt", and only non-web or 267-character addresses. An empty list and a top-level array
// are refused too. For each one no timer is set and a day passes without a popup. Uninstance makes
// the next StartService build a fresh service that reads the next scripted answer.
TEST_F(ServiceTest, BadConfigurationsShowNothing) {
  const std::string ad = "\"" + server->BaseUrl() + "ads/1.html\"";
  const std::string bodies[] = {
      "this is not json",
      R"({"ss":"1000","ti":"1000","adt":"3","adurl":[)" + ad + "]}",
      R"({"ss":-1000,"ti":-1000,"adt":3,"adurl":[)" + ad + "]}",
      R"({"ss":1000,"ti":1000,"adt":-3,"adurl":[)" + ad + "]}",
      R"({"ss":1000,"ti":1000,"adt":0,"adurl":[)" + ad + "]}",
      R"({"ss":99999999999999,"ti":1e300,"adt":3,"adurl":[)" + ad + "]}",
      R"({"ss":1000,"ti":1000,"adt":3,"adurl":["javascript:alert(1)",
      "file:///etc/passwd",
      "http://127.0.0.1/)" + std::string(250, 'x') + "\"]}",
      R"({"ss":1000,"ti":1000,"adt":3,"adurl":[]})",
      "[" + ad + "]",
  };
  for (const std::string& body : bodies) {
    SCOPED_TRACE(body.substr(0, 80));
    server->AnswerNextWith("ad_popup_config.php", 1, body);
    CADService* service = StartService();
    ASSERT_TRUE(WaitForAnswer(service));
    kit::DispatchPosted();
    EXPECT_EQ(host->TimerCount(), 0u);
    host->AdvanceClock(24u * 3600 * 1000);
    EXPECT_EQ(CADPopupDialog::Current(), nullptr);
    CADService::Uninstance();
  }
}

// Entry i is ads/(i % 9 + 1): i = 1 gives ads/2.html and i = 2 gives ads/3.html. All 60 addresses
// are kept and the popups walk them in order from the first.
TEST_F(ServiceTest, SixtyAddressesAreTakenInTurn) {
  std::string urls;
  for (int i = 1; i <= 60; ++i)
    urls += (i > 1 ? "," : "") + ("\"" + server->BaseUrl() + "ads/" + std::to_string(i % 9 + 1) + ".html\"");
  server->AnswerNextWith("ad_popup_config.php", 1, R"({"ss":1000,"ti":1000,"adt":5,"adurl":[)" + urls + "]}");
  CADService* service = StartService();
  ASSERT_TRUE(PumpUntil([service] { return service->HasConfiguration(); }, 15000));
  EXPECT_EQ(service->Configuration()->urls.size(), 60u);
  ExpectPopupAfter(1000, Ad(2));
  ShowAndClose(10);
  ExpectPopupAfter(1000, Ad(3));
}

// While another holder has the name, ADIsServicing returns 1, the service neither serves nor
// requests, and it tries again at each kRetryMs tick. It takes over at the first tick after the
// name is freed, and from then on a third creator finds the name already existing.
TEST_F(ServiceTest, ASecondProcessWaitsAndTakesOverWhenTheFirstEnds) {
  // The first process of this session holds the name (a lock of its own, as another process's would be).
  auto first = platform::NamedMutex::Create(options.mutexName);
  ASSERT_TRUE(first && first->Owned());
  CADService* service = StartService();
  EXPECT_EQ(service->ADIsServicing(), 1);
  EXPECT_FALSE(service->IsServicing());
  EXPECT_FALSE(service->IsRequesting());
  host->AdvanceClock(kRetryMs);
  EXPECT_FALSE(service->IsServicing()) << "still held: try again at the next tick";
  first.reset();  // the first process ends
  host->AdvanceClock(kRetryMs);
  EXPECT_TRUE(service->IsServicing());
  ASSERT_TRUE(PumpUntil([service] { return service->HasConfiguration(); }, 15000));
  EXPECT_EQ(service->ADIsServicing(), 0);
  // Now a third one has to wait.
  auto third = platform::NamedMutex::Create(options.mutexName);
  ASSERT_TRUE(third);
  EXPECT_TRUE(third->AlreadyExists());
}

// A 503 and then a truncated answer both count as failed requests. The third request gets the
// default channel, whose "adt" is 3.
TEST_F(ServiceTest, FailedRequestsAreRetriedUntilAnAnswerComes) {
  server->FailNextWithStatus("ad_popup_config.php", 1, 503);
  server->TruncateNext("ad_popup_config.php", 1);
  CADService* service = StartService();
  ASSERT_TRUE(PumpUntil([service] { return service->HasConfiguration(); }, 15000));
  EXPECT_EQ(service->Configuration()->adt, 3);
}

// Both cases leave the requester inside a long operation: a server answer delayed a minute, or a
// closed port with a three-minute retry wait and a 30 s request timeout. Uninstance must still
// return in under 2 s.
TEST_F(ServiceTest, UninstanceReturnsAtOnceWhileTheServerHangsOrIsAway) {
  struct Case {
    const char* what;
    std::wstring host;
  };
  server->DelayNext("ad_popup_config.php", -1, 60000);
  const Case cases[] = {
      {"answer comes a minute late", Host()},
      {"nobody listens, waiting three minutes to retry", L"http://127.0.0.1:1/"},
  };
  options.retryIntervalMs = 180000;
  options.requestTimeoutMs = 30000;
  for (const Case& c : cases) {
    CADService* service = CADService::Instance(options);
    ASSERT_EQ(service->Start(c.host.c_str(), kChannel), 1);
    // Real time, not the window clock: the requester thread has to be inside the request or its
    // wait.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // in the request or the wait
    EXPECT_TRUE(service->IsRequesting()) << c.what;
    const auto start = std::chrono::steady_clock::now();
    CADService::Uninstance();
    const auto took =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(took, 2000) << c.what;  // the benchmark has the figure
  }
}

// The statistics library is pointed at the reference server. After the flush of earlier tests'
// records, the received posts are read once so that only this test's record is counted below.
TEST_F(ServiceTest, TheStatisticsApiReceivesEachDisplayTime) {
  OperationInitInfo info{};
  info.softType = 4;
  const std::u16string base = platform::Utf8ToUtf16(server->BaseUrl());
  std::copy(base.begin(), base.end(), info.host);
  std::copy_n(u"lumora", 6, info.regName);
  std::copy_n(u"lumoraSetup", 11, info.uninstallRegName);
  DllInit(info);
  DllSetImmediatelySend();  // what the other tests queued goes first
  server->Received("api/operation", true);

  CADService* service = StartService();
  ASSERT_TRUE(PumpUntil([service] { return service->HasConfiguration(); }, 15000));
  ExpectPopupAfter(60000, Ad(1));
  // 4321 ms on the calendar clock between load and close becomes record 1009 with field 100005
  // "4321". Every post must carry a valid signature.
  ShowAndClose(4321);
  DllSetImmediatelySend();

  Json::Value posts;
  std::istringstream(server->Received("api/operation")) >> posts;
  std::vector<std::string> durations;
  for (const Json::Value& post : posts) {
    EXPECT_TRUE(post["signature_ok"].asBool());
    for (const Json::Value& record : post["json"]["oinfo"])
      if (record.isMember("1009")) durations.push_back(record["1009"]["100005"].asString());
  }
  EXPECT_EQ(durations, std::vector<std::string>{"4321"});
}

// Uses the default options. Node ids go up by one per packed node, and the parent id is the one
// passed in. With no text the number 77 is written as "77"; given text replaces it. A null node
// returns 0.
TEST(ServiceNodes, NodeIdsGrowForTheLifeOfTheProcess) {
  kit::HeadlessHost::Install();
  CADService* service = CADService::Instance();
  ASSERT_NE(service, nullptr);
  _tagTermOperationNode a{}, b{};
  ASSERT_EQ(service->PackStatisticsNode(&a, 1, 0, 0, 1009, 0, nullptr, nullptr, 0), 1);
  ASSERT_EQ(service->PackStatisticsNode(&b, 0, 0, a.id, 100005, 77, nullptr, L"名字", 0), 1);
  EXPECT_EQ(b.id, a.id + 1);
  EXPECT_EQ(b.parentId, static_cast<std::uint32_t>(a.id));
  EXPECT_EQ(std::u16string(b.value), u"77");
  EXPECT_EQ(std::u16string(b.keyName), u"名字");
  ASSERT_EQ(service->PackStatisticsNode(&b, 0, 0, a.id, 100005, 77, L"text", nullptr, 0), 1);
  EXPECT_EQ(std::u16string(b.value), u"text");
  EXPECT_EQ(service->PackStatisticsNode(nullptr, 0, 0, 0, 0, 0, nullptr, nullptr, 0), 0);
  CADService::Uninstance();
}

}  // namespace
