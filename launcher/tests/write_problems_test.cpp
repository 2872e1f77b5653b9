// State and picture folders the client cannot write (a file where the folder
// should be, a folder the user may not write, a file size limit standing in
// for a full disk), at the start or from the middle of a run on: the user is
// told once, the journal has one line, the client runs on, and the older
// files there are left as they were.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <functional>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/process.h"
#include "test_support.h"
#include "testsupport/reference_server.h"

namespace {

using lumora_test::ScopedEnv;

constexpr uid_t kNobody = 65534;

struct Case {
  const char* name;
  // Shell lines run in the test's home ($H) before the start.
  const char* prepare;
  // How the client is started: "" as it is, "fsize" under a file size limit
  // of 1 KB, "user" as an ordinary user (when the test runs as root).
  const char* start;
  const char* message;  // the start of the one message the user gets
  const char* journal;  // a part of the one journal line
  const char* kept;     // a file that keeps its content ("" none)
  // Shell lines run in $H once the client has started without a message: a
  // folder that stops taking writes in the middle of the run (nullptr none).
  const char* midRun = nullptr;
};

const Case kCases[] = {
    {"state folder is a file", "mkdir -p state && echo old >state/lumora", "", "Lumora:无法写入数据文件夹",
     "cannot write the state folder", "state/lumora"},
    {"statistics folder is a file", "mkdir -p state/lumora && echo old >state/lumora/Data", "",
     "Lumora:无法写入统计文件夹", "cannot write the statistics folder", "state/lumora/Data"},
    {"log folder is a file", "mkdir -p state/lumora && echo old >state/lumora/log", "", "Lumora:无法写入日志文件夹",
     "cannot write the log folder", "state/lumora/log"},
    {"update folder is a file", "mkdir -p state/lumora && echo old >state/lumora/update", "",
     "Lumora:无法写入升级文件夹", "cannot write the update folder", "state/lumora/update"},
    {"read-only state folder",
     "mkdir -p state/lumora/log && echo old >state/lumora/log/earlier.log && chmod -R a-w state/lumora", "user",
     "Lumora:无法写入数据文件夹", "cannot write the state folder", "state/lumora/log/earlier.log"},
    {"full disk", "mkdir -p state/lumora/log && echo old >state/lumora/log/earlier.log", "fsize",
     "Lumora:无法写入数据文件夹", "cannot write the state folder", "state/lumora/log/earlier.log"},
    {"picture folder is a file", "mkdir -p data && echo old >data/lumora", "", "Lumora:无法保存壁纸到",
     "cannot write the picture folder", "data/lumora"},
    {"log folder becomes a file", "mkdir -p state/lumora", "", "Lumora:无法写入日志文件夹",
     "cannot write the log folder", "state/lumora/log", "rm -rf state/lumora/log && echo old >state/lumora/log"},
    {"update folder becomes read-only", "mkdir -p state/lumora", "user", "Lumora:无法写入升级文件夹",
     "cannot write the update folder", "state/lumora/update/earlier",
     "mkdir -p state/lumora/update && echo old >state/lumora/update/earlier && "
     "{ chown -R 65534:65534 state 2>/dev/null || true; } && chmod a-w state/lumora/update"},
    {"statistics folder becomes a file", "mkdir -p state/lumora", "", "Lumora:无法写入统计文件夹",
     "cannot write the statistics folder", "state/lumora/Data",
     "rm -rf state/lumora/Data && echo old >state/lumora/Data"},
};

bool WaitFor(const std::function<bool()>& done, int ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return done();
}

size_t CountLines(const std::string& text, const std::string& part, bool atStart) {
  size_t n = 0, pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(pos, end - pos);
    if (atStart ? line.rfind(part, 0) == 0 : line.find(part) != std::string::npos) ++n;
    pos = end + 1;
  }
  return n;
}

class WriteProblems : public ::testing::TestWithParam<Case> {};

TEST_P(WriteProblems, OneMessageOneJournalLineAndTheClientRunsOn) {
  const Case& c = GetParam();
  // An ordinary user meets the folder's mode as it is; root is made one.
  const bool asUser = std::string(c.start) == "user";
  lumora::testing::ReferenceServer server;
  char tmpl[] = "/tmp/lumora-write-problems-XXXXXX";
  ASSERT_NE(::mkdtemp(tmpl), nullptr);
  const std::string home = tmpl;
  ::chmod(home.c_str(), 0755);
  ASSERT_EQ(
      std::system(("cd '" + home + "' && mkdir -p runtime config && chmod 700 runtime && (" + c.prepare + ")").c_str()),
      0);
  const bool dropRoot = asUser && ::geteuid() == 0;
  if (dropRoot) ASSERT_EQ(std::system(("chown -R 65534:65534 '" + home + "'").c_str()), 0);
  const std::string kept = c.kept[0] ? home + "/" + c.kept : "";
  std::string keptBefore = kept.empty() || c.midRun ? "" : lumora_test::ReadFile(kept);

  ScopedEnv h("HOME", home);
  ScopedEnv config("XDG_CONFIG_HOME", home + "/config");
  ScopedEnv data("XDG_DATA_HOME", home + "/data");
  ScopedEnv state("XDG_STATE_HOME", home + "/state");
  ScopedEnv runtime("XDG_RUNTIME_DIR", home + "/runtime");
  ScopedEnv registry("LUMORA_REGISTRY_DIR", home + "/registry");
  ScopedEnv url("LUMORA_SERVER_URL", server.BaseUrl());
  ScopedEnv headless("LUMORA_KIT_HEADLESS", "1");
  ScopedEnv debugLog("LUMORA_DEBUG_LOG", home + "/debug.log");

  std::string wrapper = "exec \"$0\" -dHide 2>\"$1\"";
  if (std::string(c.start) == "fsize") wrapper = "ulimit -f 2; " + wrapper;  // 1 KB
  std::vector<std::string> args = {"-c", wrapper, lumora_test::BinDir() + "/lumora", home + "/client.err"};
  std::string program = "/bin/sh";
  if (dropRoot) {
    args.insert(args.begin(), {"--reuid=65534", "--regid=65534", "--clear-groups", "--", "/bin/sh"});
    program = "/usr/bin/setpriv";
  }
  platform::ProcessId pid = platform::StartProgram(program, args);
  ASSERT_GT(pid, 0);

  const std::string debugPath = home + "/debug.log";
  if (c.midRun) {
    // The start has had its time (the statistics queue is open) and told nothing.
    std::this_thread::sleep_for(std::chrono::milliseconds(3000));
    EXPECT_TRUE(platform::IsProcessAlive(pid)) << c.name;
    EXPECT_EQ(lumora_test::ReadFile(debugPath).find("Lumora:无法"), std::string::npos)
        << c.name << ": told before the folder failed\n"
        << lumora_test::ReadFile(debugPath);
    EXPECT_EQ(std::system(("cd '" + home + "' && (" + c.midRun + ")").c_str()), 0) << c.name;
    if (!kept.empty()) keptBefore = lumora_test::ReadFile(kept);
  }
  EXPECT_TRUE(WaitFor([&] { return lumora_test::ReadFile(debugPath).find(c.message) != std::string::npos; }, 15000))
      << c.name << ": no message\n"
      << lumora_test::ReadFile(debugPath) << lumora_test::ReadFile(home + "/client.err");
  // What else the start does has had its time; the client still runs.
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  EXPECT_TRUE(platform::IsProcessAlive(pid)) << c.name;
  const std::string debug = lumora_test::ReadFile(debugPath);
  const std::string err = lumora_test::ReadFile(home + "/client.err");
  EXPECT_EQ(CountLines(debug, c.message, true), 1u) << c.name << "\n" << debug;
  EXPECT_EQ(CountLines(err, c.journal, false), 1u) << c.name << "\n" << err;
  if (!kept.empty()) EXPECT_EQ(lumora_test::ReadFile(kept), keptBefore) << c.name;

  ::kill(pid, SIGTERM);
  if (!platform::WaitProcess(pid, 5000)) {
    ::kill(pid, SIGKILL);
    platform::WaitProcess(pid, 5000);
  }
  (void)std::system(("chmod -R u+w '" + home + "' 2>/dev/null; rm -rf '" + home + "'").c_str());
}

INSTANTIATE_TEST_SUITE_P(Folders, WriteProblems, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           std::string name;
                           for (const char* p = info.param.name; *p; ++p)
                             name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                           return name;
                         });

}  // namespace
