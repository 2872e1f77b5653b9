// The Statistics program run as installers run it, against the reference
// server: exit codes, log lines and what the server received; and the
// minutes value read from "InstallTime".
#include <gtest/gtest.h>
#include <json/json.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "framework/io/textlog.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "statistics_app.h"
#include "testsupport/reference_server.h"

namespace {

// Reads the whole file as bytes; a file that cannot be opened yields empty text.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Parse errors are ignored; the tests judge the result by its content.
Json::Value Parse(const std::string& text) {
  Json::Value value;
  std::istringstream in(text);
  Json::CharReaderBuilder builder;
  std::string errors;
  Json::parseFromStream(builder, in, &value, &errors);
  return value;
}

// Output has no indentation and keeps UTF-8 as is, so records compare as one-line strings such as
// {"3001":{"100000":"3"}}, with Chinese text left unescaped.
std::string Compact(const Json::Value& value) {
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "";
  builder["emitUTF8"] = true;
  return Json::writeString(builder, value);
}

// Sets an environment variable for the object's lifetime. On destruction it restores the earlier
// value, or removes the variable when it had none.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    const char* old = std::getenv(name);
    had_ = old != nullptr;
    if (had_) old_ = old;
    setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (had_) setenv(name_.c_str(), old_.c_str(), 1);
    else unsetenv(name_.c_str());
  }

 private:
  std::string name_, old_;
  bool had_ = false;
};

std::string ScratchRoot(const std::string& name) {
  const char* base = std::getenv("LUMORA_TEST_DATA");
  // The process id keeps concurrent runs apart; anything left by an earlier run with the same id
  // is removed first.
  std::string dir = std::string(base && *base ? base : "/tmp") + "/statistics-" + name + "-" + std::to_string(getpid());
  std::filesystem::remove_all(dir);
  // program/log is created inside the directory that the program-directory variable hands to the
  // tool.
  std::filesystem::create_directories(dir + "/program/log");
  return dir;
}

struct RunResult {
  int exitCode = -1;
  std::vector<std::string> lines;  // lines of the tool's own log ("Statistics:" titled)
  double seconds = 0;
};

class StatisticsTool : public ::testing::Test {
 protected:
  // The three variables point the tool's registry, program directory and debug log into the
  // scratch directory. Members are built in declaration order, so root_ is set before they use it.
  StatisticsTool()
      : root_(ScratchRoot("tool")),
        registry_("LUMORA_REGISTRY_DIR", root_ + "/registry"),
        programDir_("LUMORA_PROGRAM_DIR", root_ + "/program"),
        debugLog_("LUMORA_DEBUG_LOG", root_ + "/debug.log") {}
  ~StatisticsTool() override { std::filesystem::remove_all(root_); }

  RunResult Run(const std::vector<std::string>& args) {
    // The old log is removed first so the lines read below come only from this run.
    std::filesystem::remove(root_ + "/debug.log");
    std::string tool = std::string(std::getenv("LUMORA_BIN_DIR")) + "/Statistics";
    auto start = std::chrono::steady_clock::now();
    RunResult result;
    platform::ProcessId pid = platform::StartProgram(tool, args);
    EXPECT_GT(pid, 0);
    // Waits at most 60 seconds for the tool to exit.
    EXPECT_TRUE(platform::WaitProcess(pid, 60000, &result.exitCode));
    result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::istringstream log(ReadFile(root_ + "/debug.log"));
    for (std::string line; std::getline(log, line);)
      if (line.rfind("Statistics:", 0) == 0) result.lines.push_back(line.substr(11));
    return result;
  }

  // Builds the argument the tool expects. extra is pasted after serviceUrl inside the "intialize"
  // object, so it must begin with a comma.
  std::string Command(const std::string& action, int result, const std::string& url, const std::string& extra = "") {
    return R"({"action":")" + action + R"(","intialize":{"result":)" + std::to_string(result) +
           R"(,"softType":4,"softRegName":"lumora","sotfUninstallRegName":"lumoraSetup","serviceUrl":")" + url + "\"" +
           extra + "}}";
  }

  std::vector<Json::Value> ReceivedRecords() {
    std::vector<Json::Value> records;
    // The records under deciphered.oinfo of every post received on api/operation are flattened
    // into one list.
    for (const auto& post : Parse(server_.Received("api/operation", true)))
      for (const auto& record : post["deciphered"]["oinfo"]) records.push_back(record);
    return records;
  }

  std::string root_;
  ScopedEnv registry_;
  ScopedEnv programDir_;
  ScopedEnv debugLog_;
  lumora::testing::ReferenceServer server_;
};

bool Contains(const std::vector<std::string>& lines, const std::string& wanted) {
  return std::find(lines.begin(), lines.end(), wanted) != lines.end();
}

TEST_F(StatisticsTool, CommandLines) {
  const std::string url = server_.BaseUrl();
  const std::string tool = std::string(std::getenv("LUMORA_BIN_DIR")) + "/Statistics";
  // The Channel and DisplayVersion values set here are what the last check expects in the posted
  // clid and softver fields.
  platform::RegSetString(platform::RegRoot::LocalMachine, "SOFTWARE\\lumora", "Channel", "ch7");
  platform::RegSetString(platform::RegRoot::LocalMachine,
                         "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\lumoraSetup", "DisplayVersion",
                         "2.1.0");

  struct Case {
    const char* name;
    std::vector<std::string> args;
    int exitCode;
    std::vector<std::string> logLines;
    const char* record;  // the record the server must have received, or nullptr for none
  };
  // In each expected log line the raw command line is the tool path plus the arguments joined by
  // single spaces, as main builds it, so an empty argument list logs just the path.
  const Case cases[] = {
      {"no argument", {}, 0, {"invalid command line parameter," + tool}, nullptr},
      {"not JSON", {"hello world"}, 0, {"invalid command line parameter," + tool + " hello world"}, nullptr},
      {"JSON but not an object", {"[1,2]"}, 0, {"invalid command line parameter," + tool + " [1,2]"}, nullptr},
      {"unknown action", {Command("remove", 1, url)}, 0, {"invalid parameter,miss action field"}, nullptr},
      {"capitalised action", {Command("Install", 1, url)}, 0, {"invalid parameter,miss action field"}, nullptr},
      {"missing intialize",
       {R"({"action":"install","initialize":{}})"},
       0,
       {"execute install action", "invalid parameter,miss intialize object"},
       nullptr},
      {"intialize not an object",
       {R"({"action":"uninstall","intialize":"x"})"},
       0,
       {"execute uninstall action", "invalid parameter,miss intialize object"},
       nullptr},
      {"install",
       {Command("install", 3, url)},
       1,
       {"execute install action", "statistics.SoftInstall=>0"},
       R"({"3001":{"100000":"3"}})"},
      {"install, JSON split over several arguments",
       {"{\"action\":", "\"install\",", "\"intialize\":{\"result\":5,", "\"serviceUrl\":\"" + url + "\"}}"},
       1,
       {"statistics.SoftInstall=>0"},
       R"({"3001":{"100000":"5"}})"},
      {"uninstall kind 0",
       {Command("uninstall", 0, url, R"(,"reason":"太慢了")")},
       1,
       {"execute uninstall action", "statistics.SoftUninstall=>0"},
       nullptr},
      {"uninstall kind 1",
       {Command("uninstall", 1, url, R"(,"reason":"not needed")")},
       1,
       {"statistics.SoftUninstall=>0"},
       R"({"3002":{"100000":"1","100302":"not needed"}})"},
      {"wrong member types read as 0 and empty",
       {R"({"action":"install","intialize":{"result":"7","softType":[],"serviceUrl":")" + url + R"("}})"},
       1,
       {"statistics.SoftInstall=>0"},
       R"({"3001":{"100000":"0"}})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RunResult run = Run(c.args);
    EXPECT_EQ(run.exitCode, c.exitCode);
    // Every run, even a rejected one, logs the raw command line first and "program exit!!" last.
    ASSERT_FALSE(run.lines.empty());
    EXPECT_EQ(run.lines.front().rfind("original command line:", 0), 0u) << run.lines.front();
    EXPECT_EQ(run.lines.back(), "program exit!!");
    for (const auto& line : c.logLines) EXPECT_TRUE(Contains(run.lines, line)) << line;
    auto records = ReceivedRecords();
    if (c.record) {
      ASSERT_EQ(records.size(), 1u);
      EXPECT_EQ(Compact(records[0]), c.record);
    } else if (std::string(c.name) == "uninstall kind 0") {
      ASSERT_EQ(records.size(), 1u);
      EXPECT_EQ(records[0]["3002"]["100000"].asString(), "0");
      EXPECT_EQ(records[0]["3002"]["100301"].asString(), "0") << "no install time: 0 minutes";
      EXPECT_EQ(records[0]["3002"]["100303"].asString(), "太慢了");
    } else {
      EXPECT_TRUE(records.empty());
    }
  }
  // The reports carried the product facts from the registry.
  Run({Command("install", 1, url)});
  Json::Value posts = Parse(server_.Received("api/operation"));
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(posts[0]["fields"]["clid"].asString(), "ch7");
  EXPECT_EQ(posts[0]["fields"]["softver"].asString(), "2.1.0");
  EXPECT_TRUE(posts[0]["signature_ok"].asBool());
}

TEST_F(StatisticsTool, UninstallReportsMinutesSinceInstallTime) {
  // An install time 2 h 25 min ago (away from a minute boundary).
  std::time_t now = std::time(nullptr);
  // Within 10 s of a minute boundary the test first sleeps into the next minute. The tool's later
  // clock reading then cannot cross a boundary and turn 25 into 26.
  if (now % 60 > 50) {
    std::this_thread::sleep_for(std::chrono::seconds(61 - now % 60));
    now = std::time(nullptr);
  }
  std::time_t installed = now - (2 * 3600 + 25 * 60);
  std::tm local{};
  // localtime_r gives the same local-time reading that InstallMinutes later reverses with mktime.
  localtime_r(&installed, &local);
  char text[64];
  // Seconds are dropped because the format has none. The span the tool sees is 2 h 25 min plus the
  // seconds past the minute, which stays under 26 min.
  std::snprintf(text, sizeof text, "%d.%d.%d %d:%d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                local.tm_hour, local.tm_min);
  platform::RegSetString(platform::RegRoot::LocalMachine, "SOFTWARE\\lumora", "InstallTime", text);

  RunResult run = Run({Command("uninstall", 0, server_.BaseUrl(), R"(,"reason":"r")")});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_TRUE(Contains(run.lines, std::string("getInstallTime:") + text));
  auto records = ReceivedRecords();
  ASSERT_EQ(records.size(), 1u);
  // 100301 carries the minutes (25) and 100303 the reason, as in the kind-0 case above.
  EXPECT_EQ(Compact(records[0]), R"({"3002":{"100000":"0","100301":"25","100303":"r"}})");
}

TEST_F(StatisticsTool, EmptyServiceUrlQueuesButNeverSends) {
  // An empty serviceUrl skips the init call, yet SoftInstall still reports 0 and the exit code is
  // 1.
  RunResult run = Run({Command("install", 1, "")});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_TRUE(Contains(run.lines, "Statistics::Initialize: invalid parameter'serviceUrl'"));
  EXPECT_TRUE(Contains(run.lines, "statistics.SoftInstall=>0"));
  // Between 9.5 and 30 s: the run lasts at least as long as the flush's wait, but it does not
  // hang.
  EXPECT_GE(run.seconds, 9.5) << "the flush waits its ten seconds";
  EXPECT_LT(run.seconds, 30);
  EXPECT_TRUE(ReceivedRecords().empty());
}

TEST(InstallMinutes, FromInstallTimeText) {
  System::IO::TextLog log;
  log.SetSaveType(System::IO::LS_DebugOutput);
  // Builds the time from local-time parts the same way InstallMinutes turns its text into a time.
  auto at = [](int y, int mo, int d, int h, int mi, int s) {
    std::tm t{};
    t.tm_year = y - 1900;
    t.tm_mon = mo - 1;
    t.tm_mday = d;
    t.tm_hour = h;
    t.tm_min = mi;
    t.tm_sec = s;
    t.tm_isdst = -1;
    return std::mktime(&t);
  };
  struct Case {
    const char* installTime;
    std::time_t now;
    int minutes;
  };
  // Worked cases: 10:20 to 12:45 is 2 h 25 min, giving 25. Four days later with 59 s added still
  // gives 25, since days and seconds are dropped. 10:50 to 10:49 the next day is 23 h 59 min,
  // giving 59. A date alone means midnight, so 1:07 gives 7. A year, month or day of 0 or below
  // gives 0.
  const Case cases[] = {
      {"2026.3.10 10:20", at(2026, 3, 10, 12, 45, 0), 25},
      {"2026.3.10 10:20", at(2026, 3, 14, 12, 45, 59), 25},
      {"2026.03.10 10:20", at(2026, 3, 10, 10, 20, 30), 0},
      {"2026.3.10 10:50", at(2026, 3, 11, 10, 49, 0), 59},
      {"2026.3.10", at(2026, 3, 10, 1, 7, 0), 7},
      {"", at(2026, 3, 10, 12, 45, 0), 0},
      {"garbage", at(2026, 3, 10, 12, 45, 0), 0},
      {"0.3.10 10:20", at(2026, 3, 10, 12, 45, 0), 0},
      {"2026.0.10 10:20", at(2026, 3, 10, 12, 45, 0), 0},
      {"2026.3.-1 10:20", at(2026, 3, 10, 12, 45, 0), 0},
      // An install time in the future (the clock was set back): never below 0.
      {"2026.3.10 12:50", at(2026, 3, 10, 12, 45, 0), 0},
      {"2027.1.1 0:0", at(2026, 3, 10, 12, 45, 0), 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(statistics::InstallMinutes(c.installTime, c.now, log), c.minutes) << c.installTime;
}

TEST(CommandLine, ArgumentAfterTheProgramPath) {
  struct Case {
    const char* raw;
    const char* path;
    const char* startedAs;
    const char* argument;
  };
  // These show the path matching without regard to case and after an opening quote, and "x" as
  // startedAs shows the fallback is not needed then. A trailing quote, CR and LF, and blanks such
  // as \v \f \a \b are all trimmed.
  const Case cases[] = {
      {"/opt/lumora/Statistics {\"a\":1}", "/opt/lumora/Statistics", "/opt/lumora/Statistics", "{\"a\":1}"},
      {"/OPT/Lumora/statistics {\"a\":1}", "/opt/lumora/Statistics", "x", "{\"a\":1}"},
      {"./Statistics \"{\"a\":1}\"\r\n", "/opt/lumora/Statistics", "./Statistics", "{\"a\":1}"},
      {"./Statistics", "/opt/lumora/Statistics", "./Statistics", ""},
      {"Statistics  \t\v\f\a\b {}  ", "/opt/lumora/Statistics", "Statistics", "{}"},
      {"\"/opt/lumora/Statistics\" {}", "/opt/lumora/Statistics", "x", "{}"},
      // The program path inside the JSON is text, not the end of the program's name.
      {"Statistics {\"reason\":\"/opt/lumora/Statistics is slow\"}", "/opt/lumora/Statistics", "Statistics",
       "{\"reason\":\"/opt/lumora/Statistics is slow\"}"},
      {"/opt/lumora/Statistics {\"reason\":\"/opt/lumora/Statistics\"}", "/opt/lumora/Statistics",
       "/opt/lumora/Statistics", "{\"reason\":\"/opt/lumora/Statistics\"}"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(statistics::CommandLineArgument(c.raw, c.path, c.startedAs), c.argument) << c.raw;
}

}  // namespace
