// lumora-setup against a real program directory (this build installed with
// cmake --install) in a temporary home, with the reference server as the
// statistics peer.
#include <gtest/gtest.h>
#include <json/json.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <list>
#include <set>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <thread>

#include "core/FirstRun.h"
#include "Setup.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "test_support.h"
#include "testsupport/reference_server.h"

namespace fs = std::filesystem;
using platform::RegRoot;

namespace {

// An unreadable or missing file gives an empty string.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

struct Outcome {
  int exitCode = -1;
  std::string output;
};

// Runs a program with stdout and stderr into one text.
Outcome RunProgram(const std::string& program, const std::vector<std::string>& args, const fs::path& outFile,
                   int timeoutMs = 60000) {
  // sh receives "sh" as $0 and the output file as $1; the script shifts it away and execs the
  // program with both streams into the file, so pid and exit code belong to the program.
  std::vector<std::string> shellArgs = {"-c", "out=$1; shift; exec \"$@\" >\"$out\" 2>&1", "sh", outFile.string(),
                                        program};
  shellArgs.insert(shellArgs.end(), args.begin(), args.end());
  Outcome run;
  platform::ProcessId pid = platform::StartProgram("/bin/sh", shellArgs);
  EXPECT_GT(pid, 0);
  // On timeout the program is killed and reaped with an unbounded wait, and its output is still
  // read.
  if (!platform::WaitProcess(pid, timeoutMs, &run.exitCode)) {
    ::kill(pid, SIGKILL);
    platform::WaitProcess(pid, -1);
    ADD_FAILURE() << program << " did not end";
  }
  run.output = ReadFile(outFile);
  return run;
}

// Every path below a folder (relative), with a marker for folders.
// The output file of the runs and the registry folder are left out.
std::set<std::string> Tree(const fs::path& root) {
  // Before-and-after sets compare equal only if nothing under root was added or removed; a
  // trailing "/" marks a folder.
  std::set<std::string> paths;
  std::error_code ec;
  if (!fs::is_directory(root, ec)) return paths;
  for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
    std::string rel = fs::relative(it->path(), root).string();
    // The runs themselves write setup.out and the registry folder.
    if (rel == "setup.out" || rel.rfind("registry", 0) == 0) continue;
    paths.insert(rel + (it->is_directory() ? "/" : ""));
  }
  return paths;
}

using lumora_test::ScopedEnv;

// The product as cmake --install lays it out, made once for all tests.
fs::path g_dist;

class LumoraSetup : public ::testing::Test {
 protected:
  // Installs the build once per suite into a folder named by pid; LUMORA_BUILD_DIR, LUMORA_CMAKE
  // and LUMORA_TEST_DATA must be set, and cmake gets up to 300 s.
  static void SetUpTestSuite() {
    const char* build = std::getenv("LUMORA_BUILD_DIR");
    const char* cmake = std::getenv("LUMORA_CMAKE");
    ASSERT_TRUE(build && cmake);
    fs::path base = fs::path(std::getenv("LUMORA_TEST_DATA")) / ("setup-dist-" + std::to_string(::getpid()));
    fs::remove_all(base);
    fs::create_directories(base);
    g_dist = base / "dist";
    Outcome run = RunProgram(cmake, {"--install", build, "--prefix", g_dist.string()}, base / "install.out", 300000);
    ASSERT_EQ(run.exitCode, 0) << run.output;
  }
  static void TearDownTestSuite() { fs::remove_all(g_dist.parent_path()); }

  void SetUp() override {
    ASSERT_TRUE(fs::exists(g_dist / "lumora-setup"));
    // Each test gets a fresh root named by test and pid, with a home whose data and config folders
    // exist.
    root_ = fs::path(std::getenv("LUMORA_TEST_DATA")) /
            ("setup-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "-" +
             std::to_string(::getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_ / "home/.local/share");
    fs::create_directories(root_ / "home/.config");
    // HOME, the XDG folders, the registry folder, the debug log and the server URL point into this
    // test's root or server; std::list keeps each ScopedEnv at a fixed address.
    env_.emplace_back("HOME", (root_ / "home").string());
    env_.emplace_back("XDG_DATA_HOME", (root_ / "home/.local/share").string());
    env_.emplace_back("XDG_CONFIG_HOME", (root_ / "home/.config").string());
    env_.emplace_back("XDG_STATE_HOME", (root_ / "home/.local/state").string());
    env_.emplace_back("LUMORA_REGISTRY_DIR", (root_ / "registry").string());
    env_.emplace_back("LUMORA_DEBUG_LOG", (root_ / "debug.log").string());
    env_.emplace_back("LUMORA_SERVER_URL", server_.BaseUrl());
  }
  void TearDown() override { fs::remove_all(root_); }

  // Runs the distribution's lumora-setup unless another program is given, with all output in
  // setup.out.
  Outcome Setup(const std::vector<std::string>& args, const std::string& program = "") {
    return RunProgram(program.empty() ? (g_dist / "lumora-setup").string() : program, args, root_ / "setup.out");
  }
  fs::path Data() const { return root_ / "home/.local/share"; }
  // Where an install without --target lands in this test's home.
  fs::path Target() const { return Data() / "lumora/app"; }

  // Empty when the value cannot be read, since the result code is ignored.
  std::string Value(const char* key, const char* name) {
    std::string value;
    platform::RegGetString(RegRoot::LocalMachine, key, name, &value);
    return value;
  }

  // The first record of that code the statistics API received within 20 s.
  Json::Value WaitForRecord(const char* code) {
    // 200 polls of 100 ms make the 20 s; the result is a null Value if no record appears.
    for (int i = 0; i < 200; ++i) {
      Json::Value posts;
      std::istringstream text(server_.Received("api/operation"));
      Json::CharReaderBuilder builder;
      std::string errors;
      if (Json::parseFromStream(builder, text, &posts, &errors)) {
        for (const auto& post : posts)
          for (const auto& record : post["deciphered"]["oinfo"])
            if (record.isMember(code)) return record[code];
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return Json::Value();
  }

  lumora::testing::ReferenceServer server_;
  fs::path root_;
  std::list<ScopedEnv> env_;
};

// One full cycle: install, checks, user changes, uninstall through the installed copy, a second
// uninstall, and a purge.
TEST_F(LumoraSetup, InstallThenUninstallLeavesNothingButThePictures) {
  Outcome install = Setup({});
  ASSERT_EQ(install.exitCode, 0) << install.output;
  const fs::path target = Target();

  // Files, manifest, desktop entry and icons.
  for (const char* file : {"lumora", "libLumoraBus.so", "Statistics", "Upgrade", "lumora-setup", "configure.xml",
                           lumora::setup::kManifestName})
    EXPECT_TRUE(fs::exists(target / file)) << file;
  EXPECT_TRUE(fs::is_directory(target / "skin"));
  const std::string entry = ReadFile(Data() / "applications/lumora.desktop");
  EXPECT_NE(entry.find("\nExec=" + (target / "lumora").string() + "\n"), std::string::npos) << entry;
  EXPECT_NE(entry.find("\nIcon=lumora\n"), std::string::npos) << entry;
  // The icon is checked only when the distribution has one.
  if (fs::exists(g_dist / "share/icons/hicolor/48x48/apps/lumora.png")) {
    EXPECT_TRUE(fs::exists(Data() / "icons/hicolor/48x48/apps/lumora.png"));
  }
  // Passes when desktop-file-validate is not installed.
  Outcome validate = RunProgram("/bin/sh",
                                {"-c",
                                 "command -v desktop-file-validate >/dev/null || exit 0; "
                                 "desktop-file-validate \"$0\"",
                                 (Data() / "applications/lumora.desktop").string()},
                                root_ / "validate.out");
  EXPECT_EQ(validate.exitCode, 0) << validate.output;

  // Registry entries.
  EXPECT_EQ(Value(lumora::kProductKey, "Channel"), "default");
  EXPECT_TRUE(std::regex_match(Value(lumora::kProductKey, "InstallTime"),
                               std::regex(R"(\d{4}\.\d{1,2}\.\d{1,2} \d{1,2}:\d{1,2})")))
      << Value(lumora::kProductKey, "InstallTime");
  EXPECT_EQ(Value(lumora::kProductUninstallKey, "DisplayVersion"), lumora::ProductVersion());
  EXPECT_EQ(Value(lumora::kProductUninstallKey, "UninstallString"),
            "\"" + (target / "lumora-setup").string() + "\" --uninstall");

  // The install report reached the statistics API.
  Json::Value installed = WaitForRecord("3001");
  EXPECT_EQ(installed["100000"].asString(), "1") << installed;

  // The user switched auto-start on, kept a picture, and the client's own
  // files appeared next to it; one of the product's programs is running.
  ASSERT_EQ(platform::RegSetString(RegRoot::CurrentUser, platform::kRunKey, "Lumora",
                                   "\"" + (target / "lumora").string() + "\" -dHide"),
            ERROR_SUCCESS);
  ASSERT_TRUE(fs::exists(root_ / "home/.config/autostart/Lumora.desktop"));
  fs::create_directories(Data() / "lumora/stored");
  std::ofstream(Data() / "lumora/stored/kept.jpg") << "picture";
  std::ofstream(target / "config.ini") << "[config]\nautochange=1\n";
  // Runs from the target, so StopClient has to end it.
  platform::ProcessId running =
      platform::StartProgram((target / "lumora-server").string(), {"--port", "0", "--data", (root_ / "srv").string()});
  ASSERT_GT(running, 0);

  // Uninstall through the registered command, as a desktop would.
  server_.Received("api/operation", true);
  Outcome uninstall = Setup({"--uninstall"}, (target / "lumora-setup").string());
  EXPECT_EQ(uninstall.exitCode, 0) << uninstall.output;
  int code = 0;
  EXPECT_TRUE(platform::WaitProcess(running, 5000, &code)) << "the running program was not stopped";
  // The whole target goes, including the client's config.ini, since every folder in it was made by
  // the install.
  EXPECT_FALSE(fs::exists(target)) << ::testing::PrintToString(Tree(target));
  EXPECT_FALSE(fs::exists(Data() / "applications/lumora.desktop"));
  EXPECT_FALSE(fs::exists(Data() / "icons/hicolor/48x48/apps/lumora.png"));
  EXPECT_FALSE(fs::exists(root_ / "home/.config/autostart/Lumora.desktop"));
  EXPECT_FALSE(platform::RegKeyExists(RegRoot::LocalMachine, lumora::kProductKey));
  EXPECT_FALSE(platform::RegKeyExists(RegRoot::LocalMachine, lumora::kProductUninstallKey));
  // Pictures outside the target stay without --remove-pictures.
  EXPECT_EQ(ReadFile(Data() / "lumora/stored/kept.jpg"), "picture");
  Json::Value removed = WaitForRecord("3002");
  EXPECT_EQ(removed["100000"].asString(), "0") << removed;

  // A second uninstall finds nothing and says so.
  Outcome again = Setup({"--uninstall"});
  EXPECT_EQ(again.exitCode, 0) << again.output;
  EXPECT_NE(again.output.find("nothing to remove"), std::string::npos) << again.output;

  // Asked to, the uninstaller takes the pictures along.
  ASSERT_EQ(Setup({"--no-report"}).exitCode, 0);
  // The pictures, the empty app folder and the then-empty save folder all go.
  Outcome purge = Setup({"--uninstall", "--remove-pictures", "--no-report"});
  EXPECT_EQ(purge.exitCode, 0) << purge.output;
  EXPECT_FALSE(fs::exists(Data() / "lumora"));
}

TEST_F(LumoraSetup, InstallIntoAGivenFolderTwiceReplacesTheCopy) {
  // The blank in the folder name exercises quoting; "my apps" exists beforehand with a file of the
  // user's.
  const fs::path target = root_ / "my apps/lumora";
  fs::create_directories(root_ / "my apps");
  std::ofstream(root_ / "my apps/notes.txt") << "mine";
  ASSERT_EQ(Setup({"--target", target.string(), "--channel", "web-001", "--no-report"}).exitCode, 0);
  std::ofstream(target / "config.ini") << "[config]\n";
  // No --channel, so the channel from the first install is read from the registry.
  Outcome second = Setup({"--target", target.string(), "--no-report"});
  ASSERT_EQ(second.exitCode, 0) << second.output;
  EXPECT_TRUE(fs::exists(target / "lumora"));
  EXPECT_FALSE(fs::exists(target / "config.ini")) << "the earlier copy was removed first";
  EXPECT_EQ(Value(lumora::kProductKey, "Channel"), "web-001") << "an existing channel is kept";
  // A blank in the folder name is quoted in the desktop entry.
  const std::string entry = ReadFile(Data() / "applications/lumora.desktop");
  EXPECT_NE(entry.find("\nExec=\"" + (target / "lumora").string() + "\"\n"), std::string::npos) << entry;
  // Without --target, the folder is found through the registered UninstallString.
  ASSERT_EQ(Setup({"--uninstall", "--no-report"}).exitCode, 0);
  // "my apps" existed before, so it is not in the manifest and keeps notes.txt.
  EXPECT_EQ(Tree(root_ / "my apps"), std::set<std::string>{"notes.txt"}) << "only what the install made is gone";
}

// Each case must exit 1 with "nothing was installed", leave the tree and registry as they were,
// and send no report.
TEST_F(LumoraSetup, FailedInstallLeavesNothingBehind) {
  struct Case {
    const char* name;
    std::function<fs::path()> prepare;  // returns the target
    const char* message;
    bool needsNonRoot;
  };
  const Case cases[] = {
      {"parent is a file",
       [&] {
         std::ofstream(root_ / "plain") << "x";
         // "plain" is a file, so MakeDirs stops at it.
         return root_ / "plain/lumora";
       },
       "is not a folder", false},
      {"a folder of the user's is where a program goes",
       [&] {
         // The target exists, and its folder "lumora" is where the program file goes; copy_file
         // refuses, and Undo must remove what was copied before.
         fs::create_directories(root_ / "busy/lumora");
         std::ofstream(root_ / "busy/lumora/mine.txt") << "mine";
         std::ofstream(root_ / "busy/notes.txt") << "notes";
         return root_ / "busy";
       },
       "cannot write", false},
      {"read-only folder",
       [&] {
         fs::create_directories(root_ / "ro");
         fs::permissions(root_ / "ro", fs::perms::owner_read | fs::perms::owner_exec);
         // mkdir below a read-only folder fails; the message is not checked.
         return root_ / "ro/lumora";
       },
       "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The check is skipped when running as root.
    if (c.needsNonRoot && ::geteuid() == 0) continue;  // root writes anywhere
    const fs::path target = c.prepare();
    const auto before = Tree(root_);
    Outcome run = Setup({"--target", target.string()});
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_NE(run.output.find("nothing was installed"), std::string::npos) << run.output;
    if (*c.message) {
      EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
    }
    EXPECT_EQ(Tree(root_), before);
    EXPECT_FALSE(platform::RegKeyExists(RegRoot::LocalMachine, lumora::kProductKey));
    EXPECT_FALSE(platform::RegKeyExists(RegRoot::LocalMachine, lumora::kProductUninstallKey));
  }
  EXPECT_EQ(server_.Received("api/operation"), "[]") << "no install report for a failed install";
}

TEST_F(LumoraSetup, BadCommandLinesAreRefused) {
  // An unknown option, a missing value, an empty value, --remove-pictures without --uninstall, and
  // a bare word each exit 2 with usage.
  const std::vector<std::vector<std::string>> cases = {
      {"--bogus"}, {"--target"}, {"--channel", ""}, {"--remove-pictures"}, {"install"}};
  for (const auto& args : cases) {
    SCOPED_TRACE(::testing::PrintToString(args));
    Outcome run = Setup(args);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.output.find("usage: lumora-setup"), std::string::npos) << run.output;
    EXPECT_FALSE(fs::exists(Target()));
  }
  Outcome help = Setup({"--help"});
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_NE(help.output.find("--uninstall"), std::string::npos);
}

TEST_F(LumoraSetup, UpgradeFindsTheInstallation) {
  ASSERT_EQ(Setup({"--no-report"}).exitCode, 0);
  // Point the installed upgrade program at this test's server.
  const fs::path configure = Target() / "configure.xml";
  std::string xml = ReadFile(configure);
  // Replaces the fixed server address in configure.xml with this test's server.
  xml = std::regex_replace(xml, std::regex(R"(http://127\.0\.0\.1:8480/)"), server_.BaseUrl());
  std::ofstream(configure, std::ios::trunc) << xml;

  ScopedEnv headless("LUMORA_KIT_HEADLESS", "1");
  platform::ProcessId pid =
      platform::StartProgram((Target() / "Upgrade").string(), {"-dautoUpgradMode:1"}, Target().string());
  ASSERT_GT(pid, 0);
  // The update query carries the installed version and channel.
  const std::string wanted = "&ver=" + std::string(lumora::ProductVersion()) + "&channel=default";
  std::string log;
  int code = 0;
  bool ended = false;
  // Polls every 100 ms for up to 30 s, until the query appears in the log or the program ends.
  for (int i = 0; i < 300 && log.find(wanted) == std::string::npos && !ended; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // The engine writes its own log in the user's state folder.
    log = ReadFile(root_ / "debug.log") + ReadFile(root_ / "home/.local/state/lumora/log/TarnUpdate.txt");
    ended = platform::WaitProcess(pid, 0, &code);
  }
  // A program still running gets SIGTERM, then SIGKILL after 5 s.
  if (!ended) {
    ::kill(pid, SIGTERM);
    if (!platform::WaitProcess(pid, 5000)) {
      ::kill(pid, SIGKILL);
      platform::WaitProcess(pid, -1);
    }
  }
  EXPECT_EQ(log.find("读取产品安装信息失败"), std::string::npos) << log;
  EXPECT_NE(log.find(wanted), std::string::npos) << log;
  // The upgrade engine's log goes to the state folder, not into the program folder.
  EXPECT_FALSE(fs::exists(Target() / "log")) << "nothing is written into the program folder";
}

TEST(FirstStart, WritesOnlyTheEntriesThatAreMissing) {
  fs::path dir = fs::path(std::getenv("LUMORA_TEST_DATA")) / ("firststart-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  ScopedEnv registry("LUMORA_REGISTRY_DIR", dir.string());

  // True means the entries were written; the uninstall command is built from the given folder.
  EXPECT_TRUE(lumora::WriteEntriesOnFirstStart("/opt/lumora"));
  std::string value;
  platform::RegGetString(RegRoot::LocalMachine, lumora::kProductUninstallKey, "UninstallString", &value);
  EXPECT_EQ(value, "\"/opt/lumora/lumora-setup\" --uninstall");
  EXPECT_FALSE(lumora::WriteEntriesOnFirstStart("/elsewhere")) << "entries exist: nothing written";

  // A user whose channel is set but whose uninstall key is gone.
  platform::RegDeleteKey(RegRoot::LocalMachine, lumora::kProductUninstallKey);
  platform::RegSetString(RegRoot::LocalMachine, lumora::kProductKey, "Channel", "web-001");
  EXPECT_TRUE(lumora::WriteEntriesOnFirstStart("/opt/lumora"));
  platform::RegGetString(RegRoot::LocalMachine, lumora::kProductKey, "Channel", &value);
  EXPECT_EQ(value, "web-001");
  platform::RegGetString(RegRoot::LocalMachine, lumora::kProductUninstallKey, "DisplayVersion", &value);
  EXPECT_EQ(value, lumora::ProductVersion());

  // Even time 0 formats to non-empty text.
  EXPECT_EQ(lumora::FormatInstallTime(0).empty(), false);
  fs::remove_all(dir);
}

}  // namespace
