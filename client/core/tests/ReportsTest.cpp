// The client's reports through the real libOperation.so to the reference server.
#include <gtest/gtest.h>
#include <json/json.h>

#include <memory>

#include "Companion.h"
#include "TestEnv.h"
#include "platform/registry.h"
#include "testsupport/reference_server.h"

using namespace lumora::testing;

namespace {

// Parse errors are discarded and leave a null value, and iterating a null value yields nothing, so
// malformed text reads as "no records".
Json::Value Parse(const std::string& text) {
  Json::Value v;
  Json::CharReaderBuilder b;
  std::unique_ptr<Json::CharReader> r(b.newCharReader());
  std::string errors;
  r->parse(text.data(), text.data() + text.size(), &v, &errors);
  return v;
}

// Every record the statistics API received, as {"code": {members}}.
std::vector<Json::Value> Records(ReferenceServer& server) {
  std::vector<Json::Value> out;
  // Reads Received as a list of posts and gathers each one's json.oinfo entries, which keeps
  // records from every post in arrival order.
  for (const auto& post : Parse(server.Received("api/operation")))
    for (const auto& record : post["json"]["oinfo"]) out.push_back(record);
  return out;
}

// Returns the first record carrying code, as a pointer into records that stays valid only while
// that vector is unchanged.
const Json::Value* Find(const std::vector<Json::Value>& records, const char* code) {
  for (const auto& r : records)
    if (r.isMember(code)) return &r[code];
  return nullptr;
}

}  // namespace

TEST(Reports, ReachTheStatisticsServer) {
  ASSERT_TRUE(lumora::HaveStatisticsLibrary());
  TempHome home("reports");
  ReferenceServer server;
  // The channel and version entries are written before InitStatistics, which comes after them.
  platform::RegSetString(platform::RegRoot::LocalMachine, "Software\\lumora", "Channel", "test");
  platform::RegSetString(platform::RegRoot::LocalMachine,
                         "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\lumoraSetup", "DisplayVersion",
                         "1.0.0");
  InitStatistics(server.BaseUrl());
  ReportSoftStart(1003);
  // This count is expected back as 300101 in the 6002 record.
  lumora::g_quickChangeCount = 3;
  EXPECT_TRUE(ReportWallpaperSet(77));
  EXPECT_TRUE(ReportAutoChange(60000, -13));
  EXPECT_TRUE(ReportExitUsage());
  ReportSoftStop(0);  // flushes the queue

  std::vector<Json::Value> records;
  // The library sends on its own schedule, so the test polls for up to 30 s until all four codes
  // appear; on failure it prints the raw posts.
  ASSERT_TRUE(WaitUntil(
      [&] {
        records = Records(server);
        return Find(records, "6002") && Find(records, "6003") && Find(records, "6004") && Find(records, "1004");
      },
      30000))
      << server.Received("api/operation");
  // Values are compared as strings, so 77 must arrive as "77".
  EXPECT_EQ((*Find(records, "6003"))["300102"].asString(), "77");
  EXPECT_EQ((*Find(records, "6004"))["300103"].asString(), "60000");
  EXPECT_EQ((*Find(records, "6004"))["300104"].asString(), "-13");
  EXPECT_EQ((*Find(records, "6002"))["300101"].asString(), "3");
  EXPECT_TRUE(Find(records, "1003"));
}
