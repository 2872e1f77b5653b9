// Uploads, suggestions and basic information against the reference server;
// bad server answers and a broken program directory.
#include <gtest/gtest.h>

#include <fstream>
#include <random>

#include "crypto.h"
#include "library_fixture.h"
#include "submit_data.h"

using namespace operation;

namespace {

// Uses the same library and reference-server fixture as the sender tests.
class Services : public LibraryWithServer {};

// Builds a zeroed UploadFileInfo with only the file type (3 unless given) and the path, converted
// to UTF-16, filled in.
UploadFileInfo UploadOf(const std::string& path, int type = 3) {
  UploadFileInfo info{};
  info.fileType = type;
  SetText(info.path, platform::Utf8ToUtf16(path));
  return info;
}

TEST_F(Services, UnknownFileIsUploadedIntactAndAKnownOneIsNotPostedAgain) {
  StartLibrary();
  InitWithServer();
  // The file name has non-ASCII characters and a space, which must reach the server unchanged in
  // the "file" field.
  std::string path = dir_.Path() + "/崩溃 report.bin";
  // 300000 pseudo-random bytes from a fixed seed of 7, so each run uploads the same content.
  std::string content(300000, '\0');
  std::mt19937 random(7);
  for (char& c : content) c = static_cast<char>(random());
  std::ofstream(path, std::ios::binary) << content;
  const std::string md5 = Md5Hex(content);

  UploadFileInfo file = UploadOf(path);
  ASSERT_EQ(DllAddUploadFiles(&file), 0);
  // A count of zero, reached within 30 s, means the upload task has finished.
  ASSERT_TRUE(WaitFor([] { return DllGetUploadCount() == 0; }, 30000));
  Json::Value uploads = Received("api/upload");
  ASSERT_EQ(uploads.size(), 1u);
  EXPECT_EQ(uploads[0]["ret_code"].asInt(), 0);
  // The MD5 the server computed over the bytes it received must equal the local one, which shows
  // the file arrived intact.
  EXPECT_EQ(uploads[0]["md5"].asString(), md5) << "the server's MD5 of what arrived";
  EXPECT_EQ(uploads[0]["size"].asInt64(), static_cast<Json::Int64>(content.size()));
  EXPECT_EQ(uploads[0]["fields"]["file"].asString(), "崩溃 report.bin");
  EXPECT_EQ(uploads[0]["fields"]["filetype"].asString(), "3");
  EXPECT_EQ(uploads[0]["fields"]["filemd5"].asString(), md5);

  // Same content again, with its MD5 given: the server knows it, nothing is posted.
  UploadFileInfo again = UploadOf(path);
  // The second request also carries the MD5, which the server already knows from the first upload.
  SetText(again.md5, platform::Utf8ToUtf16(md5));
  ASSERT_EQ(DllAddUploadFiles(&again), 0);
  ASSERT_TRUE(WaitFor([] { return DllGetUploadCount() == 0; }, 30000));
  // Still one upload: the known file was not posted again.
  EXPECT_EQ(Received("api/upload").size(), 1u);
  Json::Value checks = Received("api/file");
  // Two checks in total, the first one made before the original upload.
  ASSERT_EQ(checks.size(), 2u);
  EXPECT_EQ(checks[1]["ret_code"].asInt(), 0);
}

TEST_F(Services, UploadToAStoppedServerIsDroppedAndTheCountReturnsToZero) {
  StartLibrary();
  InitWithServer();
  server_.Stop();
  // The file does not exist and the server is stopped, yet the count still returns to zero within
  // 30 s.
  UploadFileInfo file = UploadOf(dir_.Path() + "/missing.bin");
  ASSERT_EQ(DllAddUploadFiles(&file), 0);
  EXPECT_TRUE(WaitFor([] { return DllGetUploadCount() == 0; }, 30000));
}

TEST_F(Services, SuggestionAndBasicInformation) {
  StartLibrary();
  InitWithServer();
  ASSERT_TRUE(WaitSynchronized());
  // Non-ASCII text, a comma, an apostrophe and quotes must all reach the server unchanged.
  EXPECT_EQ(DllSubmitSuggest(u"user@example", u"更多壁纸, it's \"great\""), 0);
  Json::Value suggestions = Received("api/userSuggest");
  ASSERT_EQ(suggestions.size(), 1u);
  EXPECT_TRUE(suggestions[0]["signature_ok"].asBool());
  EXPECT_EQ(suggestions[0]["json"]["userinfo"].asString(), "user@example");
  EXPECT_EQ(suggestions[0]["json"]["suggest"].asString(), "更多壁纸, it's \"great\"");

  char16_t contact[1024] = u"old";
  // With the default answer, the contact buffer is overwritten.
  EXPECT_EQ(DllGetBasicInfo(contact), 0);
  EXPECT_NE(std::u16string(contact), u"old");

  struct Case {
    const char* answer;
    int expected;
    std::u16string bufferAfter;
  };
  // A successful answer without serviceqq returns -1 and empties the buffer, while a ret_code
  // other than 0 or a non-JSON answer returns -1 and leaves the buffer as it was.
  const Case cases[] = {
      {R"({"ret_code":0,"data":{}})", -1, u""},
      {R"({"ret_code":0})", -1, u""},
      {R"({"ret_code":0,"data":{"serviceqq":"12345"}})", 0, u"12345"},
      {R"({"ret_code":2,"data":{"serviceqq":"x"}})", -1, u"keep"},
      {"not json at all", -1, u"keep"},
  };
  for (const auto& c : cases) {
    server_.AnswerNextWith("api/basicInfo", 1, c.answer);
    char16_t buffer[1024] = u"keep";
    EXPECT_EQ(DllGetBasicInfo(buffer), c.expected) << c.answer;
    EXPECT_EQ(std::u16string(buffer), c.bufferAfter) << c.answer;
  }
  // A garbage answer to a suggestion gives -1.
  server_.AnswerNextWith("api/userSuggest", 1, "garbage");
  EXPECT_EQ(DllSubmitSuggest(u"a", u"b"), -1);
}

TEST_F(Services, ServerInformationResults) {
  StartLibrary();
  InitWithServer();
  ASSERT_TRUE(WaitSynchronized());
  // A separate CSubmitData on the library's own Http and Log, so each answer reaches
  // GetServiceInfo directly.
  CSubmitData submit(library_->Http(), library_->Log());
  struct Case {
    const char* answer;
    int expected;
  };
  // A missing, zero or non-numeric st gives 1001. A ret_code other than 0 is returned as is. A
  // missing ret_code or a non-JSON answer gives -1, and data that is not an object gives 1000.
  // Only the full answer gives 0.
  const Case cases[] = {
      {R"({"ret_code":0,"data":{"ver":"v1","sk":"k"}})", 1001},
      {R"({"ret_code":0,"data":{"ver":"v1","sk":"k","st":"0"}})", 1001},
      {R"({"ret_code":0,"data":{"ver":"v1","sk":"k","st":"12x"}})", 1001},
      {R"({"ret_code":7})", 7},
      {R"({"data":{}})", -1},
      {"<html>", -1},
      {R"({"ret_code":0,"data":"text"})", 1000},
      {R"({"ret_code":0,"data":{"ver":"v1","sk":"k","st":"1700000000000"}})", 0},
  };
  for (const auto& c : cases) {
    server_.AnswerNextWith("api/systemkt", 1, c.answer);
    EXPECT_EQ(submit.GetServiceInfo("1.0"), c.expected) << c.answer;
    // On every failing answer, serverTime is read back as 0.
    EXPECT_EQ(submit.Info().serverTime, c.expected == 0 ? 1700000000000 : 0) << c.answer;
  }
}

TEST_F(Services, ServerVersionAndKeyKeptUpTo255Characters) {
  StartLibrary();
  InitWithServer();
  ASSERT_TRUE(WaitSynchronized());
  CSubmitData submit(library_->Http(), library_->Log());
  auto repeat = [](const std::string& unit, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) text += unit;
    return text;
  };
  struct Case {
    std::string text;
    bool kept;
  };
  // The 86 copies of "中" are 258 bytes but only 86 characters and are kept, while 256 copies are
  // dropped, so the 255 limit counts characters, not bytes.
  const Case cases[] = {
      {repeat("中", 86), true},  // 258 bytes of UTF-8
      {repeat("中", 255), true}, {repeat("中", 256), false}, {repeat("k", 255), true}, {repeat("k", 256), false},
  };
  for (const auto& c : cases) {
    server_.AnswerNextWith(
        "api/systemkt", 1,
        R"({"ret_code":0,"data":{"ver":")" + c.text + R"(","sk":")" + c.text + R"(","st":"1700000000000"}})");
    // A value that is too long still gives 0; only that value becomes empty.
    ASSERT_EQ(submit.GetServiceInfo("1.0"), 0);
    ServerInfo info = submit.Info();
    const std::string expected = c.kept ? c.text : "";
    EXPECT_TRUE(info.versionTag == expected) << c.text.size() << " bytes, kept " << info.versionTag.size();
    EXPECT_TRUE(info.serverKey == expected) << c.text.size() << " bytes, kept " << info.serverKey.size();
  }
}

TEST_F(Services, BadAnswersKeepTheBatchForLater) {
  struct Case {
    const char* name;
    std::function<void(lumora::testing::ReferenceServer&)> arm;
  };
  // Each case sends back something other than a clean answer, and each one must leave the batch
  // stored rather than dropped.
  const Case cases[] = {
      {"not JSON", [](auto& s) { s.AnswerNextWith("api/operation", 1, "<html>oops</html>"); }},
      {"empty object", [](auto& s) { s.AnswerNextWith("api/operation", 1, "{}"); }},
      {"non-numeric code", [](auto& s) { s.AnswerNextWith("api/operation", 1, R"({"ret_code":"ok"})"); }},
      {"HTTP 500", [](auto& s) { s.FailNextWithStatus("api/operation", 1, 500); }},
      {"closed mid-answer", [](auto& s) { s.TruncateNext("api/operation", 1); }},
      {"other ret_code", [](auto& s) { s.FailNext("api/operation", 1, 500); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    server_.ResetControl();
    // A fresh program directory for each case, so StoredRows sees only this case's row.
    ScratchDir program("bad-answer");
    StartLibrary(program.Path());
    InitWithServer();
    ASSERT_TRUE(WaitSynchronized());
    c.arm(server_);
    std::int32_t value = 11;
    DllStatisticsSoftInstall(&value);
    DllSetImmediatelySend();
    // The queue count is zero, yet the row is written to the database at StopLibrary.
    EXPECT_EQ(DllTermOperationWaitSendCount(), 0);
    StopLibrary();
    auto rows = StoredRows(program.Path());
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(ParseJson(rows[0])["oinfo"][0]["3001"]["100000"].asString(), "11");
  }
}

TEST_F(Services, GarbageServerInformationDelaysButDoesNotLoseRecords) {
  // The next three server information answers are garbage; the sender keeps retrying until a good
  // one comes.
  server_.AnswerNextWith("api/systemkt", 3, "\x01\x02garbage");
  StartLibrary();
  std::int32_t value = 3;
  DllStatisticsSoftInstall(&value);
  InitWithServer();
  DllSetImmediatelySend();
  // The record is delayed until synchronisation but arrives exactly once.
  EXPECT_EQ(ReceivedRecords().size(), 1u);
}

TEST_F(Services, DamagedDatabaseAndReadOnlyProgramDirectory) {
  std::filesystem::create_directories(ProgramDir() + "/Data");
  // 2048 bytes of 0x7f take the place of the database file, so it cannot be opened as a database.
  std::ofstream(ProgramDir() + "/Data/Operation.db") << std::string(2048, '\x7f');
  StartLibrary();
  InitWithServer();
  ASSERT_TRUE(WaitSynchronized());
  // The operation post fails, so the batch goes to the database, which must first be replaced.
  server_.FailNext("api/operation", 1, 9);
  std::int32_t value = 1;
  DllStatisticsSoftInstall(&value);
  DllSetImmediatelySend();
  StopLibrary();
  EXPECT_EQ(StoredRows().size(), 1u) << "a damaged file is replaced, the failed batch kept";

  ReadOnlyDir readOnly(dir_.Path() + "/program");
  // The library runs from a read-only copy of the program directory, where no log or database can
  // be written.
  StartLibrary(readOnly.Path());
  InitWithServer();
  ASSERT_TRUE(WaitSynchronized());
  DllStatisticsSoftInstall(&value);
  DllSetImmediatelySend();
  EXPECT_EQ(ReceivedRecords().size(), 1u) << "reports still go out without log and database";
  server_.FailNext("api/operation", 1, 9);
  DllStatisticsSoftInstall(&value);
  DllSetImmediatelySend();
  // Even with nowhere to store the failed batch, the queue count still drops to zero.
  EXPECT_EQ(DllTermOperationWaitSendCount(), 0);
}

}  // namespace
