// TLS on the update channel: a throwaway CA made with openssl at test time,
// nginx on loopback as the TLS front of the reference server. A good
// certificate works end to end (query, package download, install); a wrong
// CA, a wrong host name, an expired certificate, an https -> http redirect and
// plain http to a host that is not loopback are each refused with a clear error.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "TestServers.h"
#include "platform/http_client.h"
#include "server_suite.h"
#include "test_helpers.h"
#include "update/update_api.h"

namespace {

using updatetest::ReadFile;
using updatetest::WriteFile;

constexpr int kWaitMs = 60000;

class TlsTest : public updatetest::PackageSuite {
 protected:
  static void SetUpTestSuite() {
    ServerSuite::SetUpTestSuite();
    scratch_ = new downloadertest::ScratchDir("tls");
    ca_ = new downloadertest::TestCa(scratch_->path());
    front_ = ca_->ok() ? new downloadertest::TlsFront(scratch_->path(), *ca_, server_->Port()) : nullptr;
  }
  static void TearDownTestSuite() {
    delete front_;
    delete ca_;
    delete scratch_;
    ServerSuite::TearDownTestSuite();
  }
  void SetUp() override {
    ASSERT_TRUE(ca_->ok()) << "openssl could not make the test CA";
    ASSERT_TRUE(front_ && front_->ok()) << "nginx did not start";
    PackageSuite::SetUp();
    ::setenv("SSL_CERT_FILE", ca_->Ca().c_str(), 1);
  }
  void TearDown() override {
    ::unsetenv("SSL_CERT_FILE");
    PackageSuite::TearDown();
  }

  static inline downloadertest::ScratchDir* scratch_ = nullptr;
  static inline downloadertest::TestCa* ca_ = nullptr;
  static inline downloadertest::TlsFront* front_ = nullptr;
};

const char kQuery[] = "Update2?hw=1&ver=1.0.0.0&channel=default&os=6.1";

TEST_F(TlsTest, OnlyAGoodCertificateAndHttpsAllTheWayAreAccepted) {
  struct Case {
    const char* what;
    std::string url;
    std::string bundle;  // SSL_CERT_FILE; "" = unset (the system store)
    bool works;
    const char* error;  // part of the clear error
  } cases[] = {
      {"the test CA's certificate for 127.0.0.1", front_->Url("good", kQuery), ca_->Ca(), true, ""},
      {"the same through another CA", front_->Url("good", kQuery), ca_->OtherCa(), false, "certificate"},
      {"the system store does not know the test CA", front_->Url("good", kQuery), "", false, "certificate"},
      {"a certificate for another host name", front_->Url("wrong", kQuery), ca_->Ca(), false, "127.0.0.1"},
      {"an expired certificate", front_->Url("expired", kQuery), ca_->Ca(), false, "expired"},
      {"https redirected to http", front_->Url("good", "to-http"), ca_->Ca(), false, "protocol"},
      {"plain http to a host that is not loopback", "http://192.0.2.1/" + std::string(kQuery), ca_->Ca(), false,
       "plain http"},
      {"plain http to loopback", server_->BaseUrl() + kQuery, ca_->Ca(), true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.bundle.empty()) ::unsetenv("SSL_CERT_FILE");
    else ::setenv("SSL_CERT_FILE", c.bundle.c_str(), 1);
    platform::HttpRequestOptions options;
    options.timeoutSeconds = 10;
    const platform::HttpAnswer answer = platform::HttpRequest(c.url, options);
    EXPECT_EQ(answer.completed, c.works) << answer.error;
    if (c.works) {
      EXPECT_NE(answer.body.find("\"state\""), std::string::npos) << answer.body;
    } else {
      EXPECT_NE(answer.error.find(c.error), std::string::npos) << answer.error;
      EXPECT_TRUE(answer.body.empty());
    }
  }
}

// The whole update over TLS: the query, the package download and the install.
TEST_F(TlsTest, UpdateQueryDownloadAndInstallOverTls) {
  WriteFile(prog_ / "a.txt", "old a");
  updatetest::MakeZip(ServerFile("tls.zip"), {{"updatejson.txt", R"({"data":{"separate":[
      {"name":"update/a.txt","files_to_replace":"a.txt"}]}})"},
                                              {"a.txt", "new a"}});
  server_->SetRelease(R"({"channels":{"*":{"version":"2.0.0.1","package":{"file":"tls.zip"}}}})");
  ASSERT_EQ(TarnQueryUpdate(front_->Url("good").c_str(), "1.0.0.0", "default", nullptr), kResultSuccess);
  updatetest::Event event;
  ASSERT_EQ(TarnDownloadUpdate(event.Handle()), kResultSuccess);
  ASSERT_TRUE(event.Wait(kWaitMs));
  TaskState task{};
  unsigned size = sizeof(task);
  ASSERT_EQ(TarnGetTasksState(&task, &size), 0);
  EXPECT_EQ(std::string(task.url).rfind("https://", 0), 0u) << task.url;
  int restart = -1;
  ASSERT_EQ(TarnApplyUpdate(&restart), kResultSuccess);
  EXPECT_EQ(ReadFile(prog_ / "a.txt"), "new a");

  // The same front with a certificate the product cannot check: no answer at all.
  ::setenv("SSL_CERT_FILE", ca_->OtherCa().c_str(), 1);
  EXPECT_EQ(TarnQueryUpdate(front_->Url("good").c_str(), "1.0.0.0", "default", nullptr), kResultBadResponse);
}

}  // namespace
