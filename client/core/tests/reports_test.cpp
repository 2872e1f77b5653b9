// The client's reports through the real libOperation.so to the reference server.
#include <gtest/gtest.h>
#include <json/json.h>

#include <chrono>
#include <filesystem>
#include <memory>

#include "ClientChildRun.h"
#include "core/Companion.h"
#include "TestEnv.h"
#include "platform/registry.h"
#include "testsupport/reference_server.h"

using namespace lumora;
using namespace lumora::testing;

namespace {

// Errors are ignored; text that fails to parse gives a null value.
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
  // Received gives an array of posts, and each post carries its records under json.oinfo.
  // Iterating a missing or null member yields nothing, so no posts means an empty list.
  std::vector<Json::Value> out;
  for (const auto& post : Parse(server.Received("api/operation")))
    for (const auto& record : post["json"]["oinfo"]) out.push_back(record);
  return out;
}

// Returns the first record that has the code. The pointer points into records and stays valid only
// while that vector is unchanged.
const Json::Value* Find(const std::vector<Json::Value>& records, const char* code) {
  for (const auto& r : records)
    if (r.isMember(code)) return &r[code];
  return nullptr;
}

// Returns the child's wait status. A value of -1 is read below as a run that did not end in time.
int RunChild(const std::vector<std::string>& args, int timeoutMs) { return ClientChildRun(args).Wait(timeoutMs); }

// The children keep their statistics files (offline queue, log) in the home's
// program folder while this lives.
class ChildProgramDir {
 public:
  // The old value is remembered so the destructor can restore it, or unset the variable if there
  // was none.
  explicit ChildProgramDir(const TempHome& home) {
    const char* old = std::getenv("LUMORA_PROGRAM_DIR");
    hadOld_ = old != nullptr;
    if (old) old_ = old;
    setenv("LUMORA_PROGRAM_DIR", home.ProgramDir().c_str(), 1);
  }
  ~ChildProgramDir() {
    if (hadOld_) setenv("LUMORA_PROGRAM_DIR", old_.c_str(), 1);
    else unsetenv("LUMORA_PROGRAM_DIR");
  }

 private:
  bool hadOld_ = false;
  std::string old_;
};

size_t Count(const std::vector<Json::Value>& records, const char* code) {
  size_t n = 0;
  for (const auto& r : records) n += r.isMember(code) ? 1 : 0;
  return n;
}

}  // namespace

// The crash run must die by SIGSEGV within 5 s and leave a dump and a stop marker. The next start
// must send exactly one crash record, 1004, with field 100005 of at least 300, and remove the
// marker.
TEST(Reports, CrashWithTheQueueLockedEndsAtOnceAndTheNextStartReportsIt) {
  TempHome home("crash-reports");
  ReferenceServer server;
  ChildProgramDir programDir(home);
  const std::string marker = home.AppData() + "/LumoraCrash.stop";

  auto start = std::chrono::steady_clock::now();
  int status = RunChild({"crash", server.BaseUrl()}, 8000);
  auto took = std::chrono::steady_clock::now() - start;
  ASSERT_NE(status, -1) << "the crashed run hung in its crash handler";
  ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
  EXPECT_EQ(WTERMSIG(status), SIGSEGV);
  EXPECT_LT(took, std::chrono::seconds(5));
  EXPECT_TRUE(std::filesystem::exists(home.AppData() + "/LumoraCrash.dmp"));
  EXPECT_TRUE(std::filesystem::exists(marker));

  ASSERT_EQ(RunChild({"start", server.BaseUrl()}, 30000), 0);
  std::vector<Json::Value> records;
  // The records are refetched on every poll, so after success they hold the snapshot that contains
  // 1004.
  ASSERT_TRUE(WaitUntil([&] { return Find(records = Records(server), "1004") != nullptr; }, 15000))
      << server.Received("api/operation");
  EXPECT_EQ(Count(records, "1004"), 1u);  // the crashed run's; the second run did not stop
  // The field arrives as a string, so it is converted before the numeric comparison.
  EXPECT_GE(std::stoll((*Find(records, "1004"))["100005"].asString()), 300);
  EXPECT_FALSE(std::filesystem::exists(marker));

  // Reported once: a further start sends no second crash.
  ASSERT_EQ(RunChild({"start", server.BaseUrl()}, 30000), 0);
  EXPECT_EQ(Count(Records(server), "1004"), 1u);
}

// The report-exit run must exit with 0 within 5 s. Its queued wallpaper record and start record
// must reach the server.
TEST(Reports, ExitPathSendsWhatIsQueued) {
  TempHome home("exit-reports");
  ReferenceServer server;
  ChildProgramDir programDir(home);
  auto start = std::chrono::steady_clock::now();
  int status = RunChild({"report-exit", server.BaseUrl()}, 10000);
  auto took = std::chrono::steady_clock::now() - start;
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_LT(took, std::chrono::seconds(5));
  std::vector<Json::Value> records = Records(server);
  ASSERT_TRUE(Find(records, "6003")) << server.Received("api/operation");
  EXPECT_EQ((*Find(records, "6003"))["300102"].asString(), "77");
  EXPECT_TRUE(Find(records, "1003"));
}

TEST(Reports, ReachTheStatisticsServer) {
  ASSERT_TRUE(lumora::HaveStatisticsLibrary());
  TempHome home("reports");
  ReferenceServer server;
  // These registry values are written before InitStatistics reads its setup.
  platform::RegSetString(platform::RegRoot::LocalMachine, "Software\\lumora", "Channel", "test");
  platform::RegSetString(platform::RegRoot::LocalMachine,
                         "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\lumoraSetup", "DisplayVersion",
                         "1.0.0");
  InitStatistics(server.BaseUrl());
  ReportSoftStart(1003);
  // This count comes back as field 300101 of the 6002 record.
  lumora::g_quickChangeCount = 3;
  EXPECT_TRUE(ReportWallpaperSet(77));
  EXPECT_TRUE(ReportAutoChange(60000, -13));
  EXPECT_TRUE(ReportExitUsage());
  ReportSoftStop(0);  // flushes the queue

  std::vector<Json::Value> records;
  // Polls for up to 30 s until all four codes arrive.
  ASSERT_TRUE(WaitUntil(
      [&] {
        records = Records(server);
        return Find(records, "6002") && Find(records, "6003") && Find(records, "6004") && Find(records, "1004");
      },
      30000))
      << server.Received("api/operation");
  // The arguments appear as strings. ReportWallpaperSet(77) gives 6003/300102.
  // ReportAutoChange(60000, -13) gives 6004/300103 and 300104.
  EXPECT_EQ((*Find(records, "6003"))["300102"].asString(), "77");
  EXPECT_EQ((*Find(records, "6004"))["300103"].asString(), "60000");
  EXPECT_EQ((*Find(records, "6004"))["300104"].asString(), "-13");
  EXPECT_EQ((*Find(records, "6002"))["300101"].asString(), "3");
  EXPECT_TRUE(Find(records, "1003"));
}
