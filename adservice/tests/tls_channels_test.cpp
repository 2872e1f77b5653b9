// The ad configuration, the statistics reports and the upgrade program over
// TLS: a throwaway CA made with openssl, nginx on loopback as the TLS front of
// the reference server (its answers name the front's https address). With
// the CA as SSL_CERT_FILE each channel works end to end; with another CA the
// ad service gets no configuration and the statistics library sends nothing,
// logs why, and keeps its records for the next send.
#include <gtest/gtest.h>
#include <json/json.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "AdTestUtil.h"
#include "TestServers.h"
#include "adservice/ADPopupDialog.h"
#include "adservice/ADService.h"
#include "kit/host/HeadlessHost.h"
#include "operation/operation.h"
#include "platform/encoding.h"
#include "platform/registry.h"
#include "test_util.h"
#include "testsupport/reference_server.h"

namespace {

namespace fs = std::filesystem;
using adtest::PumpUntil;
using lumora::testing::ReferenceServer;

std::string ReadText(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Restores an environment variable at the end of a scope.
class EnvGuard {
 public:
  explicit EnvGuard(const char* name) : name_(name) {
    const char* value = std::getenv(name);
    had_ = value != nullptr;
    if (had_) old_ = value;
  }
  ~EnvGuard() {
    if (had_) ::setenv(name_, old_.c_str(), 1);
    else ::unsetenv(name_);
  }

 private:
  const char* name_;
  bool had_ = false;
  std::string old_;
};

class TlsChannels : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    server_ = new ReferenceServer();
    scratch_ = new downloadertest::ScratchDir("tls-channels");
    ca_ = new downloadertest::TestCa(scratch_->path());
    front_ = ca_->ok() ? new downloadertest::TlsFront(scratch_->path(), *ca_, server_->Port()) : nullptr;
  }
  static void TearDownTestSuite() {
    delete front_;
    delete ca_;
    delete scratch_;
    delete server_;
  }
  void SetUp() override {
    ASSERT_TRUE(ca_->ok()) << "openssl could not make the test CA";
    ASSERT_TRUE(front_ && front_->ok()) << "nginx did not start";
    server_->ResetControl();
    UseCa(true);
  }
  void TearDown() override { ::unsetenv("SSL_CERT_FILE"); }

  static void UseCa(bool right) { ::setenv("SSL_CERT_FILE", (right ? ca_->Ca() : ca_->OtherCa()).c_str(), 1); }
  static std::string Front() { return front_->Url("good"); }

  static inline ReferenceServer* server_ = nullptr;
  static inline downloadertest::ScratchDir* scratch_ = nullptr;
  static inline downloadertest::TestCa* ca_ = nullptr;
  static inline downloadertest::TlsFront* front_ = nullptr;
};

// The popup's configuration through https; its ad pages are the front's too.
// With another CA the service keeps retrying and never has a configuration.
TEST_F(TlsChannels, AdConfigurationOnlyWithTheRightCa) {
  kit::HeadlessHost& host = kit::HeadlessHost::Install();
  host.SetScreen(SIZE{1920, 1080}, RECT{0, 0, 1920, 1040});
  for (const bool rightCa : {false, true}) {
    SCOPED_TRACE(rightCa ? "the test CA" : "another CA");
    UseCa(rightCa);
    auto clock = std::make_shared<adtest::FakeClock>();
    orinad::ADServiceOptions options;
    options.retryIntervalMs = 300;
    options.requestTimeoutMs = 5000;
    options.mutexName = "lumora-ad-tls-" + std::to_string(::getpid()) + (rightCa ? "-right" : "-other");
    options.clock = clock;
    orinad::CADService* service = orinad::CADService::Instance(options);
    ASSERT_NE(service, nullptr);
    ASSERT_EQ(service->Start(platform::Utf8ToWide(Front()).c_str(), L"default"), 1);
    if (!rightCa) {
      EXPECT_FALSE(PumpUntil([service] { return service->HasConfiguration(); }, 2000));
      orinad::CADService::Uninstance();
      continue;
    }
    ASSERT_TRUE(PumpUntil([service] { return service->HasConfiguration(); }, 15000));
    host.AdvanceClock(60000);  // the default channel's first popup
    ASSERT_NE(orinad::CADPopupDialog::Current(), nullptr);
    ASSERT_FALSE(host.WebViews().empty());
    EXPECT_EQ(host.WebViews().back()->navigations.back(), platform::Utf8ToWide(Front() + "ads/1.html"));
    orinad::CADService::Uninstance();
    kit::DispatchPosted();
  }
}

// A report through https reaches the statistics API; with another CA nothing
// leaves, the log says why, and the record waits for the next send.
TEST_F(TlsChannels, StatisticsReportOnlyWithTheRightCa) {
  const char* programDir = std::getenv("LUMORA_PROGRAM_DIR");
  ASSERT_NE(programDir, nullptr);
  const std::string logFile = std::string(programDir) + "/log/Operation.log";
  fs::create_directories(std::string(programDir) + "/log");

  UseCa(false);
  OperationInitInfo info{};
  info.softType = 4;
  const std::u16string base = platform::Utf8ToUtf16(Front());
  std::copy(base.begin(), base.end(), info.host);
  std::copy_n(u"lumora", 6, info.regName);
  std::copy_n(u"lumoraSetup", 11, info.uninstallRegName);
  DllInit(info);
  server_->Received("api/operation", true);
  std::int32_t kind = 7;
  ASSERT_EQ(DllStatisticsSoftInstall(&kind), 0);
  DllSetImmediatelySend();
  EXPECT_EQ(server_->Received("api/operation"), "[]");
  const std::string log = ReadText(logFile);
  EXPECT_NE(log.find("failed: "), std::string::npos) << log;
  EXPECT_NE(log.find("certificate"), std::string::npos) << log;
  EXPECT_GE(DllTermOperationWaitSendCount(), 1);

  UseCa(true);
  DllSetImmediatelySend();
  ASSERT_TRUE(PumpUntil([] { return server_->Received("api/operation") != "[]"; }, 20000));
  Json::Value posts;
  std::istringstream(server_->Received("api/operation")) >> posts;
  std::vector<std::string> kinds;
  for (const Json::Value& post : posts) {
    EXPECT_TRUE(post["signature_ok"].asBool());
    for (const Json::Value& record : post["json"]["oinfo"])
      if (record.isMember("3001")) kinds.push_back(record["3001"]["100000"].asString());
  }
  EXPECT_EQ(kinds, std::vector<std::string>{"7"});
  EXPECT_EQ(DllTermOperationWaitSendCount(), 0);
}

// The upgrade program with the real engine, on the headless host in a
// program folder of its own: the query and the package download through the
// https front, the package installed. (Its report goes out when the person
// closes the window; the statistics test above covers that channel.)
TEST_F(TlsChannels, UpgradeProgramQueriesDownloadsAndReports) {
  EnvGuard registry("LUMORA_REGISTRY_DIR"), program("LUMORA_PROGRAM_DIR"), debugLog("LUMORA_DEBUG_LOG");
  upgradetest::ScratchDir dir("upgrade-tls"), release("upgrade-tls-release");
  upgradetest::WriteFile(release / "pkg/data/version.txt", "9.9.9");
  server_->SetRelease(R"({"channels":{"*":{"version":"9.9.9","package":{"build_from":"pkg","archive":"tls.zip",)"
                      R"("manifest":{"need_restart_app":false}}}}})",
                      release.Path());
  const std::string bin = upgradetest::BinDir();
  for (const char* file : {"Upgrade", "libOperation.so", "liblumora_kit.so", "libUpdate.so"})
    fs::copy_file(bin + "/" + file, dir / file);
  fs::copy(bin + "/skin", dir / "skin", fs::copy_options::recursive);
  upgradetest::WriteFile(dir / "configure.xml", upgradetest::ConfigureXml(Front(), "", "", 50));
  upgradetest::WriteFile(dir / "data/version.txt", "1.0");
  ::setenv("LUMORA_REGISTRY_DIR", (dir / "registry").c_str(), 1);
  ::setenv("LUMORA_PROGRAM_DIR", dir.Path().c_str(), 1);
  ::setenv("LUMORA_DEBUG_LOG", (dir / "debug.log").c_str(), 1);
  upgradetest::InstallProduct("1.0.0.0", dir / "uninstall", "default");

  const pid_t pid = downloadertest::Spawn({dir / "Upgrade", "-dautoUpgradMode:1,-dskipVerCheck:1"});
  ASSERT_GT(pid, 0);
  // Finished, the window waits for the person.
  const bool finished =
      PumpUntil([&] { return ReadText(dir / "debug.log").find("upgrade finished") != std::string::npos; }, 60000);
  downloadertest::StopChild(pid);
  const std::string log = ReadText(dir / "debug.log");
  ASSERT_TRUE(finished) << log;
  EXPECT_NE(log.find("upgrade finished: 1.0.0.0 -> 9.9.9"), std::string::npos) << log;
  EXPECT_EQ(upgradetest::ReadFile(dir / "data/version.txt"), "9.9.9");
  std::string version;
  platform::RegGetString(platform::RegRoot::LocalMachine,
                         "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\lumoraSetup", "DisplayVersion",
                         &version);
  EXPECT_EQ(version, "9.9.9");
}

}  // namespace
