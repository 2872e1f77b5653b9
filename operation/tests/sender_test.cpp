// The report sender against the reference server: batching, signatures, the
// records' JSON, refused and failed batches, the offline queue's re-send, the
// flush wait, and records queued while a pass runs.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <set>
#include <sstream>
#include <thread>

#include "library_fixture.h"
#include "signing.h"

using namespace operation;

namespace {

// The fixture adds nothing to LibraryWithServer; each test drives the library through its
// StartLibrary, InitWithServer, Received and StoredRows helpers.
class Sender : public LibraryWithServer {};

// With at most five records per post, six install records give one post of five and one of one, in
// either order; a multiset of sizes {1, 5} accepts both orders.
TEST_F(Sender, SixRecordsMakeTwoSignedPostsOfFiveAndOne) {
  StartLibrary();
  // DllStatisticsSoftInstall accepts records before DllInit has run, and the wait count already
  // includes all six.
  for (std::int32_t i = 1; i <= 6; ++i) ASSERT_EQ(DllStatisticsSoftInstall(&i), 0);
  EXPECT_EQ(DllTermOperationWaitSendCount(), 6);
  InitWithServer();  // records queued before DllInit wait for it
  DllSetImmediatelySend();
  // A count of zero after the flush means every queued record has left the queue.
  EXPECT_EQ(DllTermOperationWaitSendCount(), 0);

  Json::Value posts = Received();
  ASSERT_EQ(posts.size(), 2u);
  std::multiset<unsigned> sizes;
  std::set<std::string> values;
  char cid[64];
  DllGetComputerCode(cid);
  for (const auto& post : posts) {
    EXPECT_TRUE(post["signature_ok"].asBool());
    EXPECT_EQ(post["ret_code"].asInt(), 0);
    EXPECT_EQ(post["fields"]["type"].asString(), "4");
    EXPECT_EQ(post["fields"]["cid"].asString(), cid);
    // Only the length of dtime is checked: 13 characters.
    EXPECT_EQ(post["fields"]["dtime"].asString().size(), 13u);
    sizes.insert(post["json"]["oinfo"].size());
    for (const auto& record : post["json"]["oinfo"]) {
      // Each record holds exactly one member, the code "3001", and its key "100000" carries the
      // number that was passed in.
      ASSERT_EQ(record.getMemberNames(), std::vector<std::string>{"3001"});
      values.insert(record["3001"]["100000"].asString());
    }
    // The body is compact, keys in ascending order.
    std::string text = post["fields"]["json"].asString();
    // A compact body has no space anywhere, so one space anywhere fails the test.
    EXPECT_EQ(text.find(' '), std::string::npos);
    // rfind with start position 0 can only match at the front, so a result of 0 means the text
    // begins with this prefix.
    EXPECT_EQ(text.rfind(R"({"oinfo":[{"3001":{"100000":")", 0), 0u) << text;
  }
  // Two posts with sizes 1 and 5 add up to six records, so the set of six distinct values below
  // also rules out duplicates.
  EXPECT_EQ(sizes, (std::multiset<unsigned>{1, 5}));
  EXPECT_EQ(values, (std::set<std::string>{"1", "2", "3", "4", "5", "6"}));
}

// The user's "no" to reports: nothing is kept or sent, not even the request
// for the server information; "yes" again lets new records through.
TEST_F(Sender, WithoutConsentNothingLeavesAndRecordsAreDropped) {
  StartLibrary();
  std::int32_t early = 1;
  ASSERT_EQ(DllStatisticsSoftInstall(&early), 0);
  // Withdrawing consent also empties the queue: the record given before it is gone and the count
  // drops from 1 to 0.
  ASSERT_EQ(DllSetReportConsent(0), 0);
  EXPECT_EQ(DllTermOperationWaitSendCount(), 0);  // what waited is dropped
  server_.Received("", true);
  InitWithServer();
  // Six installs and a soft start made while consent is off still leave the count at 0, so no
  // record is queued.
  for (std::int32_t i = 2; i <= 7; ++i) ASSERT_EQ(DllStatisticsSoftInstall(&i), 0);
  SoftStartInfo start{1003, 1, 0, 0};
  ASSERT_EQ(DllStatisticSoftStart(&start), 0);
  EXPECT_EQ(DllTermOperationWaitSendCount(), 0);
  UploadFileInfo upload{};
  // An upload request is refused with -1 while consent is off.
  EXPECT_EQ(DllAddUploadFiles(&upload), -1);
  DllSetImmediatelySend();
  // The sleep gives any pending request 600 ms to reach the server before the test asserts that
  // nothing arrived.
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  // "[]" for the empty path means no request of any kind arrived; with no sync attempts, even the
  // server information was never asked for.
  EXPECT_EQ(server_.Received(""), "[]");
  EXPECT_FALSE(library_->Sender().Synchronized());
  EXPECT_EQ(library_->Sender().SyncAttempts(), 0);

  // Only record 8 arrives after consent is given again; records 1 to 7 were dropped for good, so
  // exactly one record is expected.
  ASSERT_EQ(DllSetReportConsent(1), 0);
  std::int32_t later = 8;
  ASSERT_EQ(DllStatisticsSoftInstall(&later), 0);
  DllSetImmediatelySend();
  std::vector<Json::Value> records = ReceivedRecords();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0]["3001"]["100000"].asString(), "8");
}

TEST_F(Sender, TypedRecordsArriveWithEncipheredValuesTheServerDeciphers) {
  StartLibrary();
  // Two names in fixed 260-unit rows; the count 2 in browsers tells the library how many rows to
  // read.
  const char16_t names[2][260] = {u"Firefox 浏览器", u"Chromium"};
  StatisticBrowserInfo browsers{2, names};
  StatisticWhiteInfo white{};
  SetText(white.s0, u"secret zero");
  SetText(white.s1, u"plain one");
  SetText(white.s2, u"secret two");
  SetText(white.s3, u"secret three");
  StatisticMobileInfo mobile{3, {}, {}, {}};
  SetText(mobile.s1, u"手机");
  SetText(mobile.s2, u"model");
  SetText(mobile.s3, u"app's name");
  // This export is expected to return 1 here, unlike the others in this test, which return 0.
  ASSERT_EQ(DllStatisticBowser(&browsers), 1);
  ASSERT_EQ(DllStatisticsWhite(&white), 0);
  ASSERT_EQ(DllStatisticMobile(&mobile), 0);
  InitWithServer();
  DllSetImmediatelySend();

  // The server's deciphered bodies, compact with keys in ascending order. The white fields map as
  // s2 to 100103 and s3 to 100102. The mobile count 3 lands under 100000, s1 under 100210, s2
  // under 100211 and s3 under 100201.
  std::map<std::string, std::string> expected = {
      {"4003", R"({"10018":[{"100110":"Firefox 浏览器"},{"100110":"Chromium"}]})"},
      {"4001", R"({"100100":"secret zero","100101":"plain one","100102":"secret three","100103":"secret two"})"},
      {"4005", R"({"100000":"3","100201":"app's name","100210":"手机","100211":"model"})"},
  };
  // "json" gives the records as they were sent; "deciphered" gives them as the server decoded
  // them.
  auto sent = ReceivedRecords("json");
  auto plain = ReceivedRecords("deciphered");
  ASSERT_EQ(plain.size(), 3u);
  for (size_t i = 0; i < plain.size(); ++i) {
    // Each record has one member, its code, and that code picks the expected body.
    std::string code = plain[i].getMemberNames().at(0);
    EXPECT_EQ(CompactJson(plain[i][code]), expected[code]) << code;
  }
  // On the wire the marked values are hexadecimal, the others plain.
  for (const auto& record : sent) {
    if (record.isMember("4001")) {
      EXPECT_NE(record["4001"]["100100"].asString(), "secret zero");
      // find_first_not_of returning npos means the value has only lowercase hexadecimal digits.
      EXPECT_EQ(record["4001"]["100100"].asString().find_first_not_of("0123456789abcdef"), std::string::npos);
      // 100101 (s1) is sent as plain text, unlike the enciphered 100100.
      EXPECT_EQ(record["4001"]["100101"].asString(), "plain one");
    }
  }
}

TEST_F(Sender, TypeTextAndHostSlashRules) {
  struct Case {
    int softType;
    std::string hostSuffix;
    std::string expectedType;
  };
  // Types 1000 and 12345 are both sent as "1", while 4 and 999 are sent as given. The 999 case
  // passes a host with its trailing slash, and the others pass it without one.
  const Case cases[] = {{1000, "", "1"}, {4, "", "4"}, {999, "/", "999"}, {12345, "", "1"}};
  for (const auto& c : cases) {
    // Each case resets the server's planned answers and starts the library again, so no case sees
    // another's state.
    server_.ResetControl();
    StartLibrary();
    std::string base = server_.BaseUrl();  // ends in "/"
    // Removes the base URL's final slash, then adds hostSuffix back: "" leaves the host without a
    // slash, "/" restores it.
    std::string host = base.substr(0, base.size() - 1) + c.hostSuffix;
    DllInit(InitInfo(host, c.softType));
    // With or without the trailing slash, the stored host ends up as the base URL with exactly one
    // slash.
    EXPECT_EQ(library_->Http().Host(), base);
    std::int32_t value = 1;
    DllStatisticsSoftInstall(&value);
    DllSetImmediatelySend();
    Json::Value posts = Received();
    ASSERT_EQ(posts.size(), 1u) << c.softType;
    EXPECT_EQ(posts[0]["fields"]["type"].asString(), c.expectedType);
    EXPECT_TRUE(posts[0]["signature_ok"].asBool());
  }
}

TEST_F(Sender, RefusedBatchIsDroppedNotStored) {
  StartLibrary();
  InitWithServer();
  ASSERT_TRUE(WaitSynchronized());
  // Only the next operation post gets a 403 answer.
  server_.FailNext("api/operation", 1, 403);
  std::int32_t value = 5;
  DllStatisticsSoftInstall(&value);
  DllSetImmediatelySend();
  // A count of zero and no stored rows after StopLibrary mean the refused batch was dropped, not
  // kept for a later run.
  EXPECT_EQ(DllTermOperationWaitSendCount(), 0);
  StopLibrary();
  EXPECT_TRUE(StoredRows().empty());
}

TEST_F(Sender, ServerDownBatchesAreStoredAndResentByTheNextRun) {
  StartLibrary();
  InitWithServer();
  ASSERT_TRUE(WaitSynchronized());
  // The server stops only after synchronisation, so the sender has its key but every post fails.
  ASSERT_EQ(server_.Stop(), 0);
  SoftUnloadInfo quoted{1, 0, {}, {}};
  // An apostrophe and an SQL-like fragment test that the text is stored and re-sent byte for byte.
  SetText(quoted.text1, u"it's gone; ' OR 1=1 --");
  for (std::int32_t i = 0; i < 6; ++i) DllStatisticsSoftInstall(&i);
  DllStatisticssSoftUnload(&quoted);  // seven records: batches of 5 and 2
  DllSetImmediatelySend();
  EXPECT_EQ(DllTermOperationWaitSendCount(), 0);
  StopLibrary();  // the runner writes what is queued before it ends
  auto rows = StoredRows();
  ASSERT_EQ(rows.size(), 2u);
  // The first row holds the five install records; the second holds the sixth install and the
  // unload record.
  EXPECT_EQ(ParseJson(rows[0])["oinfo"].size(), 5u);
  EXPECT_EQ(ParseJson(rows[1])["oinfo"].size(), 2u);
  EXPECT_NE(rows[1].find("it's gone; ' OR 1=1 --"), std::string::npos);

  // Next run: the first stored row is refused with 403 and stays; the second is accepted and deleted.
  server_.Start();
  // Here a 403 on a stored row keeps the row, whereas a live batch refused with 403 is dropped.
  server_.FailNext("api/operation", 1, 403);
  StartLibrary();
  InitWithServer();
  ASSERT_TRUE(WaitSynchronized());
  // Waits up to 20000 ms for the one accepted re-send.
  ASSERT_TRUE(WaitFor([&] { return Received().size() == 1; }, 20000));
  StopLibrary();
  auto left = StoredRows();
  ASSERT_EQ(left.size(), 1u);
  // The row left behind is the refused first row, unchanged.
  EXPECT_EQ(left[0], rows[0]);
  Json::Value posts = Received();
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_TRUE(posts[0]["signature_ok"].asBool());
  EXPECT_EQ(posts[0]["fields"]["json"].asString(), rows[1]) << "the stored body is posted exactly as stored";
  // Index 1 is the unload record, which comes after the sixth install; its text1 is sent as code
  // 3002, key 100302.
  EXPECT_EQ(posts[0]["json"]["oinfo"][1]["3002"]["100302"].asString(), "it's gone; ' OR 1=1 --");
}

TEST_F(Sender, FlushReturnsAtOnceWhenEmptyAndAfterTenSecondsWhenUnsendable) {
  StartLibrary();
  auto started = std::chrono::steady_clock::now();
  // With nothing queued, the flush returns in under a second.
  EXPECT_EQ(DllSetImmediatelySend(), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1));

  server_.Stop();  // never synchronised: the record stays queued
  InitWithServer();
  std::int32_t value = 1;
  DllStatisticsSoftInstall(&value);
  started = std::chrono::steady_clock::now();
  EXPECT_EQ(DllSetImmediatelySend(), 0);
  auto waited = std::chrono::steady_clock::now() - started;
  // The lower bound of 9.5 s allows some tolerance on the ten-second wait for a record that cannot
  // be sent.
  EXPECT_GE(waited, std::chrono::milliseconds(9500));
  EXPECT_LT(waited, std::chrono::seconds(20));
  // The flush gives up without losing the record, so it stays queued.
  EXPECT_EQ(DllTermOperationWaitSendCount(), 1);
}

TEST_F(Sender, UnreachableServerIsAskedLessOftenAndLoggedRarely) {
  // A minute on a scale of 1:20: 5 ms turns, retries backing off up to 3 s, a
  // repeated failure logged at most every 3 s.
  SenderTiming timing;
  // Turns of 5 ms, with retry delay and log interval both capped at 3000 ms.
  timing.turnMs = 5;
  timing.maxRetryDelayMs = 3000;
  timing.failureLogIntervalMs = 3000;
  ASSERT_EQ(server_.Stop(), 0);  // connections are refused
  StartLibrary("", timing);
  std::int32_t value = 9;
  DllStatisticsSoftInstall(&value);
  InitWithServer();
  // Three seconds of outage, which is one minute at the 1:20 scale.
  std::this_thread::sleep_for(std::chrono::milliseconds(3000));

  // Reads the log again on each call, so the second call also sees the lines written after the
  // server came back.
  auto infoLines = [&] {
    std::istringstream log(ReadFileText(ProgramDir() + "/log/Operation.log"));
    std::vector<std::string> lines;
    for (std::string line; std::getline(log, line);)
      if (line.find("CSubmitData::GetServiceInfo()") != std::string::npos) lines.push_back(line);
    return lines;
  };
  int attempts = library_->Sender().SyncAttempts();
  // The quick retries, then one per doubling of the wait.
  EXPECT_GE(attempts, timing.fastRetries);
  // Attempts must reach the quick-retry count, but 25 is the upper limit for three seconds.
  EXPECT_LE(attempts, 25);
  // The first failure, and at most one more per interval.
  size_t failureLines = infoLines().size();
  // RecordProperty adds the two counts to the test report, which helps tune the bounds.
  RecordProperty("attempts", attempts);
  RecordProperty("failure_lines", static_cast<int>(failureLines));
  EXPECT_GE(failureLines, 1u);
  // One line for the first failure plus at most one per 3000 ms interval gives a limit of 3 lines
  // in this window.
  EXPECT_LE(failureLines, 3u);

  server_.Start();
  DllSetImmediatelySend();  // waits while the next request is due, within a (scaled) minute
  auto records = ReceivedRecords();
  ASSERT_EQ(records.size(), 1u) << "the record goes out once the server is back";
  EXPECT_EQ(records[0]["3001"]["100000"].asString(), "9");
  auto lines = infoLines();
  ASSERT_FALSE(lines.empty());
  // The last GetServiceInfo line must contain "ret[0]", the logged success.
  EXPECT_NE(lines.back().find("ret[0]"), std::string::npos) << "the success is logged: " << lines.back();
}

TEST_F(Sender, RecordsQueuedDuringPassesAreSentExactlyOnce) {
  StartLibrary();
  InitWithServer();
  ASSERT_TRUE(WaitSynchronized());
  constexpr int kRecords = 120;
  // The producer pauses 15 ms at each multiple of 7 (0, 7, …, 119), which is 18 pauses, so sending
  // passes run while records are still arriving.
  std::thread producer([] {
    for (std::int32_t i = 0; i < kRecords; ++i) {
      DllStatisticsSoftInstall(&i);
      if (i % 7 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(15));
    }
  });
  producer.join();
  DllSetImmediatelySend();
  std::multiset<std::string> values;
  for (const auto& record : ReceivedRecords()) values.insert(record["3001"]["100000"].asString());
  // 120 values, each counted once, means no record was lost or sent twice.
  EXPECT_EQ(values.size(), static_cast<size_t>(kRecords));
  for (int i = 0; i < kRecords; ++i) EXPECT_EQ(values.count(std::to_string(i)), 1u) << i;
  // No post carries more than five records, even when records arrive during a pass.
  for (const auto& post : Received()) EXPECT_LE(post["json"]["oinfo"].size(), 5u);
}

TEST_F(Sender, VersionTagOtherThanV1SignsWithAnEmptyKey) {
  // A server information answer with version tag "v2" instead of "v1".
  server_.AnswerNextWith("api/systemkt", 1, R"({"ret_code":0,"data":{"ver":"v2","sk":"abc","st":"1700000000000"}})");
  StartLibrary();
  StatisticPairTextInfo info{1, 2, {}};
  SetText(info.text, u"ab");
  DllStatisticOpenSoft(&info);
  InitWithServer();
  DllSetImmediatelySend();
  StopLibrary();
  Json::Value posts = Received();
  ASSERT_EQ(posts.size(), 1u);
  const Json::Value& f = posts[0]["fields"];
  // Rebuilds the signed fields from what the server received, to recompute the signature.
  ReportFields fields{f["type"].asString(),   f["cid"].asString(),   f["clid"].asString(), f["softver"].asString(),
                      f["sysver"].asString(), f["dtime"].asString(), f["ctime"].asString()};
  // The signature matches one computed with an empty key, not with the key "abc" that the server
  // sent.
  EXPECT_EQ(f["signature"].asString(), Signature(fields, f["json"].asString(), ""));
  EXPECT_FALSE(posts[0]["signature_ok"].asBool()) << "the server expects the v1 key";
  // The text "ab" is sent as the hex of its UTF-8 bytes, 61 and 62.
  EXPECT_NE(f["json"].asString().find(R"("100201":"6162")"), std::string::npos) << "plain hexadecimal UTF-8";
  // No stored rows: the refused post is dropped, like any other batch refused with 403.
  EXPECT_TRUE(StoredRows().empty()) << "the server refuses the signature with 403: dropped";
}

}  // namespace
