// Command line, configuration file, engine binding and run-time report.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>

#include <string>
#include <vector>

#include "CommandLine.h"
#include "Configuration.h"
#include "RunTimeMeter.h"
#include "TarnUpdate.h"
#include "platform/encoding.h"
#include "test_util.h"

namespace upgrade {
namespace {

using upgradetest::ScratchDir;

// The program path, quoted or bare, absolute or relative, is dropped along with any word before
// the first switch; surrounding quotes, whitespace and control characters are trimmed.
TEST(CommandLine, CleaningDropsTheProgramAndQuotes) {
  const std::wstring path = L"/opt/lumora/Upgrade";
  struct Case {
    std::wstring line, expected;
  } cases[] = {
      {L"/opt/lumora/Upgrade -dautoUpgradMode:1,-dskipVerCheck:1", L"-dautoUpgradMode:1,-dskipVerCheck:1"},
      {L"\"/opt/lumora/Upgrade\" -dtestUI:main", L"-dtestUI:main"},
      {L"./Upgrade -dlevel:3 ", L"-dlevel:3"},          // relative start: the file name is dropped
      {L"Upgrade\t\"-dmsgbox:1\"\r\n", L"-dmsgbox:1"},  // quotes and control characters trimmed
      {L"/opt/lumora/Upgrade", L""},
      {L"/opt/lumora/Upgrade junk -dskipVerCheck:1", L"-dskipVerCheck:1"},
      {L"-dskipVerCheck:1", L"-dskipVerCheck:1"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CleanCommandLine(c.line, path, L"Upgrade"), c.expected) << platform::WideToUtf8(c.line);
  }
}

// Names match regardless of case, flags are true only for the value 1, a later switch overrides an
// earlier one, and items without a leading '-' are ignored.
TEST(CommandLine, SwitchVariants) {
  struct Case {
    std::wstring text;
    bool autoMode, skip;
    std::wstring page;
    int level;
  } cases[] = {
      {L"-dautoUpgradMode:1,-dskipVerCheck:1", true, true, L"", 0},
      {L"-DSKIPVERCHECK:1", false, true, L"", 0},
      {L"-dskipVerCheck", false, false, L"", 0},
      {L"-dskipVerCheck:yes", false, false, L"", 0},
      {L"-dskipVerCheck:2", false, false, L"", 0},
      {L"-dskipVerCheck:1,-dskipVerCheck:0", false, false, L"", 0},  // the later one wins
      {L" -dautoUpgradMode:1 , ,-x,-,dskipVerCheck:1", true, false, L"", 0},
      {L"-dtestUI:confirm", false, false, L"confirm", 0},
      {L"-duiTest:msgBox,-dlevel:7", false, false, L"msgBox", 7},
      {L"-dlevel:abc,-unknown:1", false, false, L"", 0},
      {L"-:1,-dlevel", false, false, L"", 0},  // ':' right after '-' is part of the name
  };
  for (const Case& c : cases) {
    const Switches s = ParseSwitches(c.text);
    EXPECT_EQ(s.autoUpgradeMode, c.autoMode) << platform::WideToUtf8(c.text);
    EXPECT_EQ(s.skipVersionCheck, c.skip) << platform::WideToUtf8(c.text);
    EXPECT_EQ(s.testPage, c.page) << platform::WideToUtf8(c.text);
    EXPECT_EQ(s.logLevel, c.level) << platform::WideToUtf8(c.text);
  }
  // The message box and run-time flags are parsed from the same comma-separated list.
  EXPECT_TRUE(ParseSwitches(L"-dmsgbox:1,-druntime:1").messageBox);
  EXPECT_TRUE(ParseSwitches(L"-dmsgbox:1,-druntime:1").runTime);
  // A colon directly after '-' belongs to the name, giving ":1"; only the first colon separates,
  // so "-c:d:e" gives name "c" and value "d:e"; "-ab:" gives an empty value.
  const std::vector<Switch> split = SplitSwitches(L"-:1,-ab:,-c:d:e");
  ASSERT_EQ(split.size(), 3u);
  EXPECT_EQ(split[0].name, L":1");
  EXPECT_EQ(split[1].name, L"ab");
  EXPECT_EQ(split[1].value, L"");
  EXPECT_EQ(split[2].name, L"c");
  EXPECT_EQ(split[2].value, L"d:e");
}

// Nothing is recorded until SetEnabled(true), and a section that is begun but never ended yields
// no line.
TEST(RunTime, SectionsAreReportedWithMillisecondsAndSeconds) {
  RunTimeMeter meter;
  meter.Begin("off");
  meter.End("off");
  EXPECT_TRUE(meter.Lines().empty());  // disabled unless druntime:1
  meter.SetEnabled(true);
  meter.Begin("Program::Run");
  meter.Begin("never ended");
  meter.End("Program::Run");
  const std::vector<std::string> lines = meter.Lines();
  ASSERT_EQ(lines.size(), 1u);
  // Each line starts with the quoted section name, carries the milliseconds after "(ms)=" and ends
  // with the seconds marked "(s)".
  EXPECT_EQ(lines[0].rfind("Runtime:\"Program::Run\"=>duration:", 0), 0u) << lines[0];
  EXPECT_NE(lines[0].find("(ms)="), std::string::npos);
  EXPECT_EQ(lines[0].substr(lines[0].size() - 3), "(s)");
}

// The lower-case root "hklm" on the second item shows roots are matched regardless of case.
const char kRegistry[] = R"(<Registry>
    <Item name="InstallKey" root="HKLM" sub="Software\lumora"/>
    <Item name="UninstallKey" root="hklm" sub="Software\Microsoft\Windows\CurrentVersion\Uninstall\lumoraSetup">
      <Action type="Update" regName="DisplayVersion" newValue="1.0"/>
    </Item>
  </Registry>)";

std::string Config(const std::string& body) {
  return "<?xml version='1.0'?><Configuration>" + body + "</Configuration>";
}

// Values carry extra spaces and the process list has an empty Item, to show trimming and skipping
// of empty entries.
const std::string kGood =
    "<LoadSpaceTime value='500'/><ProductName ename=' lumora ' cname=' 壁纸 '/>"
    "<SoftType value='7'/><HostUrl value=' http://127.0.0.1:1/ '/>"
    "<StatisticsUrl value='http://127.0.0.1:2/'/>"
    "<TerminateProcess><Item value='lumora'/><Item value=''/><Item value='helper'/></TerminateProcess>"
    "<StartupProcess><Item value='lumora'/></StartupProcess>";

TEST(ConfigurationFile, ReadsEveryValue) {
  ScratchDir dir;
  upgradetest::WriteFile(dir / "configure.xml", Config(kGood + kRegistry));
  Configuration config;
  ASSERT_TRUE(config.Load(dir.Wide("configure.xml"))) << platform::WideToUtf8(config.Message());
  EXPECT_EQ(config.LoadSpaceTime(), 500);
  EXPECT_EQ(config.ProductEName(), L"lumora");
  EXPECT_EQ(config.ProductCName(), L"壁纸");
  EXPECT_EQ(config.SoftType(), 7);
  EXPECT_EQ(config.HostUrl(), L"http://127.0.0.1:1/");
  EXPECT_EQ(config.StatisticsUrl(), L"http://127.0.0.1:2/");
  EXPECT_EQ(config.TerminateProcesses(), (std::vector<std::wstring>{L"lumora", L"helper"}));
  EXPECT_EQ(config.StartupProcesses(), (std::vector<std::wstring>{L"lumora"}));
  ASSERT_EQ(config.RegItems().size(), 2u);
  // Item names are found regardless of case; an empty name finds nothing.
  EXPECT_EQ(config.FindRegItem(L"uninstallkey"), config.RegItems()[1].get());
  EXPECT_EQ(config.FindRegItem(L""), nullptr);
  EXPECT_EQ(config.RegItems()[1]->Actions().size(), 1u);
  // AddAction appends to an existing item's actions and returns false for an unknown item name.
  EXPECT_TRUE(config.AddAction(L"UninstallKey", 0, L"DisplayVersion", L"9.9.9"));
  EXPECT_FALSE(config.AddAction(L"Nothing", 0, L"DisplayVersion", L"9.9.9"));
  ASSERT_EQ(config.RegItems()[1]->Actions().size(), 2u);
  EXPECT_EQ(config.RegItems()[1]->Actions()[1]->NewValue(), L"9.9.9");
}

// The server addresses the environment names win over the file's, the way
// the client takes them, so that Upgrade and the client ask the same server.
TEST(ConfigurationFile, ServerAddressesFromTheEnvironment) {
  ScratchDir dir;
  upgradetest::WriteFile(dir / "configure.xml", Config(kGood + kRegistry));
  struct Case {
    const char* server;
    const char* update;
    const char* statistics;
    std::wstring host;
    std::wstring stats;
  } cases[] = {
      {nullptr, nullptr, nullptr, L"http://127.0.0.1:1/", L"http://127.0.0.1:2/"},
      {"http://127.0.0.1:9", nullptr, nullptr, L"http://127.0.0.1:9/", L"http://127.0.0.1:9/"},
      {nullptr, "http://127.0.0.1:7/", nullptr, L"http://127.0.0.1:7/", L"http://127.0.0.1:2/"},
      {"http://127.0.0.1:9/", nullptr, "http://127.0.0.1:8/", L"http://127.0.0.1:9/", L"http://127.0.0.1:8/"},
  };
  // LUMORA_SERVER_URL sets both addresses and gains a trailing slash (":9" becomes ":9/");
  // LUMORA_UPDATE_URL overrides only the host; LUMORA_STATISTICS_URL beats the server value for
  // statistics.
  for (const Case& c : cases) {
    const auto set = [](const char* name, const char* value) {
      if (value) ::setenv(name, value, 1);
      else ::unsetenv(name);
    };
    set("LUMORA_SERVER_URL", c.server);
    set("LUMORA_UPDATE_URL", c.update);
    set("LUMORA_STATISTICS_URL", c.statistics);
    Configuration config;
    ASSERT_TRUE(config.Load(dir.Wide("configure.xml")));
    config.ApplyServiceOverrides();
    EXPECT_EQ(config.HostUrl(), c.host);
    EXPECT_EQ(config.StatisticsUrl(), c.stats);
  }
  // Cleared afterwards so later tests read the file's own addresses.
  for (const char* name : {"LUMORA_SERVER_URL", "LUMORA_UPDATE_URL", "LUMORA_STATISTICS_URL"}) ::unsetenv(name);
}

// Every failure carries code 1465 and an error text beginning as listed. The blank HostUrl case
// loads with an empty HostUrl while an empty StatisticsUrl fails, so the check for a missing value
// looks at the raw text before it is trimmed.
TEST(ConfigurationFile, MissingOrMalformedValuesFailWithTheirText) {
  const std::string host = "<HostUrl value='http://h/'/><StatisticsUrl value='http://s/'/>";
  struct Case {
    const char* what;
    std::string text;
    std::wstring message;  // the start of the error text; empty: loads
  } cases[] = {
      {"empty file", "", L"No document element found"},
      {"not XML", "this is { not xml", L"No document element found"},
      {"broken XML", "<Configuration><LoadSpaceTime value='1'>", L"Start-end tags mismatch"},
      {"no LoadSpaceTime", Config(host + kRegistry), L"node(/Configuration/LoadSpaceTime) not found"},
      {"LoadSpaceTime not a number", Config("<LoadSpaceTime value='fast'/>" + host + kRegistry),
       L"invalid value(fast) of attribute 'value' of node(/Configuration/LoadSpaceTime)"},
      {"LoadSpaceTime zero", Config("<LoadSpaceTime value='0'/>" + host + kRegistry),
       L"invalid value(0) of attribute 'value' of node(/Configuration/LoadSpaceTime)"},
      {"SoftType not a number", Config("<LoadSpaceTime value='200'/><SoftType value='x1'/>" + host + kRegistry),
       L"invalid value(x1) of attribute 'value' of node(/Configuration/SoftType)"},
      {"no HostUrl", Config("<LoadSpaceTime value='200'/><StatisticsUrl value='http://s/'/>" + std::string(kRegistry)),
       L"not found excepted node(/Configuration/HostUrl)"},
      {"empty StatisticsUrl",
       Config("<LoadSpaceTime value='200'/><HostUrl value='http://h/'/><StatisticsUrl value=''/>" +
              std::string(kRegistry)),
       L"not found excepted node(/Configuration/StatisticsUrl)"},
      {"blank HostUrl passes",
       Config("<LoadSpaceTime value='200'/><HostUrl value='  '/><StatisticsUrl value='s'/>" + std::string(kRegistry)),
       L""},
      {"root HKLM64",
       Config("<LoadSpaceTime value='200'/>" + host +
              "<Registry><Item name='InstallKey' root='HKLM64' sub='S'/></Registry>"),
       L"invalid value(HKLM64) of attribute 'root'"},
      {"both roots written",
       Config("<LoadSpaceTime value='200'/>" + host +
              "<Registry><Item name='InstallKey' root='HKEY_CURRENT_USER|HKCU' sub='S'/></Registry>"),
       L"invalid value(HKEY_CURRENT_USER|HKCU) of attribute 'root'"},
      {"action rename",
       Config("<LoadSpaceTime value='200'/>" + host +
              "<Registry><Item name='InstallKey' root='hkcu' sub='S'><Action type='rename'/></Item></Registry>"),
       L"invalid value(rename) of attribute 'type'"},
      {"only InstallKey",
       Config("<LoadSpaceTime value='200'/>" + host +
              "<Registry><Item name='InstallKey' root='HKCU' sub='S'/></Registry>"),
       L"not found excepted node(/Configuration/Registry/Item:UninstallKey)"},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    upgradetest::WriteFile(dir / "configure.xml", c.text);
    Configuration config;
    const bool loaded = config.Load(dir.Wide("configure.xml"));
    if (c.message.empty()) {
      EXPECT_TRUE(loaded) << c.what << ": " << platform::WideToUtf8(config.Message());
      EXPECT_EQ(config.HostUrl(), L"") << c.what;
      continue;
    }
    EXPECT_FALSE(loaded) << c.what;
    EXPECT_EQ(config.Code(), 1465) << c.what;
    EXPECT_EQ(config.Message().rfind(c.message, 0), 0u) << c.what << ": " << platform::WideToUtf8(config.Message());
    // A failed Load leaves neither registry items nor addresses from the part it had already read.
    EXPECT_TRUE(config.RegItems().empty()) << c.what;  // nothing of a partly read file stays
    EXPECT_TRUE(config.HostUrl().empty()) << c.what;
  }
}

// Known codes map to fixed texts; -1 has its own text, while 38 and 99 give an empty string.
TEST(EngineBinding, MessagesForResultCodes) {
  EXPECT_EQ(TarnUpdate::GetMessage(5), L"已经是最新的版本，无需更新");
  EXPECT_EQ(TarnUpdate::GetMessage(-1), L"未知错误");
  EXPECT_EQ(TarnUpdate::GetMessage(17), L"压缩包或者安装包的md5校验失败了");
  EXPECT_EQ(TarnUpdate::GetMessage(33), L"在下载任务之前，必须执行一次查询的操作");
  EXPECT_EQ(TarnUpdate::GetMessage(34), L"升级包签名校验失败，已停止安装");
  EXPECT_EQ(TarnUpdate::GetMessage(35), L"程序没有可用的更新公钥，拒绝安装任何更新");
  EXPECT_EQ(TarnUpdate::GetMessage(36), L"服务器提供的版本不比已安装的版本新，拒绝降级");
  EXPECT_EQ(TarnUpdate::GetMessage(37), L"数据文件的目标目录非法（含有..、未知的宏或宏之外的绝对路径）");
  EXPECT_EQ(TarnUpdate::GetMessage(99), L"");
  EXPECT_EQ(TarnUpdate::GetMessage(38), L"");
}

// Load reports code 87 for an empty path, a nonzero code for a missing file, and 127 for a library
// missing TarnGetTargetVersion, whose name appears in the message. Each failure leaves the engine
// unloaded.
TEST(EngineBinding, LoadingBindsAllSevenOrNothing) {
  TarnUpdate engine;
  EXPECT_FALSE(engine.Load(L""));
  EXPECT_EQ(engine.Code(), 87);
  EXPECT_EQ(engine.Message(), L"invalid parameter 'libFilePath'");

  EXPECT_FALSE(engine.Load(L"/nonexistent/libUpdate.so"));
  EXPECT_NE(engine.Code(), 0);
  EXPECT_FALSE(engine.IsLoaded());

  const std::wstring partial = platform::Utf8ToWide(upgradetest::BinDir() + "/libupgrade_fake_engine_partial.so");
  EXPECT_FALSE(engine.Load(partial));
  EXPECT_EQ(engine.Code(), 127);
  EXPECT_NE(engine.Message().find(L"TarnGetTargetVersion"), std::wstring::npos)
      << platform::WideToUtf8(engine.Message());
  EXPECT_FALSE(engine.IsLoaded());

  ASSERT_TRUE(engine.Load(platform::Utf8ToWide(upgradetest::BinDir() + "/libUpdate.so")))
      << platform::WideToUtf8(engine.Message());
  EXPECT_TRUE(engine.IsLoaded());
  int isInstaller = -1;
  // Nothing listens on port 9: the query fails, but through the real export.
  EXPECT_NE(engine.QueryUpdate(L"http://127.0.0.1:9/", L"1.0.0.0", L"default", &isInstaller), 0);
  engine.Unload();
  EXPECT_FALSE(engine.IsLoaded());
}

// With two tasks the engine answers 2 and the needed size, yet the binding returns 0 and the first
// task, so it deals with that reply itself. A count of 0 passes through as 1.
TEST(EngineBinding, TasksStateCopiesTheFirstOfSeveralTasks) {
  TarnUpdate engine;
  ASSERT_TRUE(engine.Load(platform::Utf8ToWide(upgradetest::BinDir() + "/libupgrade_fake_engine.so")));
  // RTLD_NOLOAD only returns a handle when engine.Load has already loaded this file, so configure
  // acts on the engine the binding uses.
  void* lib = dlopen((upgradetest::BinDir() + "/libupgrade_fake_engine.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(lib, nullptr);
  auto configure = reinterpret_cast<void (*)(int, int, int, int, int, int, int)>(dlsym(lib, "FakeEngineConfigure"));
  // Arguments are downloadMs, taskCount, finalState, errorCode, applyResult, queryResult and
  // needQuit.
  configure(100, 2, kTaskReady, 0, 0, 0, 0);
  TaskState task{};
  EXPECT_EQ(engine.GetTasksState(&task), 0);
  EXPECT_STREQ(task.name, "first");
  configure(100, 1, kTaskReady, 0, 0, 0, 0);
  std::memset(&task, 0, sizeof task);
  EXPECT_EQ(engine.GetTasksState(&task), 0);
  EXPECT_STREQ(task.name, "first");
  configure(100, 0, kTaskReady, 0, 0, 0, 0);
  EXPECT_EQ(engine.GetTasksState(&task), 1);
  std::wstring version;
  // The fake returns 1 when it copies the version, and the binding passes that value on.
  EXPECT_EQ(engine.GetTargetVersion(&version), 1);
  EXPECT_EQ(version, L"9.9.9");
  // dlclose only drops the reference this dlopen added; the engine's own reference keeps the
  // library loaded.
  dlclose(lib);
}

}  // namespace
}  // namespace upgrade
