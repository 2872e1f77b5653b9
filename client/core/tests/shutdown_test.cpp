// Destroying the core stops every worker at once.
#include <gtest/gtest.h>
#include <poll.h>

#include "core/ConfigModule.h"
#include "core/CoreModule.h"
#include "core/DownloaderModule.h"
#include "core/HttpModule.h"
#include "core/KernelModule.h"
#include "LoopbackServer.h"
#include "TestEnv.h"
#include "platform/encoding.h"

using namespace lumora;
using namespace lumora::testing;

namespace {
// Announces 1000000 bytes but sends three, so every download stays open waiting for more. It
// returns when the client closes (the socket is readable and recv gives 0 or less) or after about
// 20 s of 50 ms polls.
void Hang(const std::string&, int fd) {
  LoopbackServer::Send(fd, "HTTP/1.1 200 OK\r\nContent-Length: 1000000\r\nConnection: close\r\n\r\nabc");
  for (int waited = 0; waited < 20000; waited += 50) {
    pollfd p{fd, POLLIN, 0};
    char c;
    if (poll(&p, 1, 50) > 0 && recv(fd, &c, 1, 0) <= 0) return;
  }
}
}  // namespace

TEST(CoreShutdown, TwentyDownloadsAndARetryLoopEndWithinTwoSeconds) {
  TempHome home("shutdown");
  LoopbackServer server(Hang);
  // Counted before the core exists, so the final check can tell that every thread the core started
  // has ended.
  const int threadsBefore = ThreadCount();
  // The catalogue address refuses connections: the category list keeps retrying.
  auto core = std::make_unique<CCoreModule>(home.Options("http://127.0.0.1:1/"));
  // With the catalogue address refusing, this request keeps one HTTP worker retrying; that is the
  // single worker counted below.
  core->GetHttp()->RequestAllClass();
  std::wstring folder = core->GetConfig()->GetSmallPath();
  for (int i = 0; i < 20; ++i)
    core->GetDownloader()->Download(platform::Utf8ToWide(server.Url("/p" + std::to_string(i) + ".jpg")), folder,
                                    L"p" + std::to_wstring(i) + L".jpg", i, i % 2 ? kReqPreviewFull : kReqGridPicture);
  core->GetConfig()->ClearCache(kReqSettingsClearCache);
  // /p19.jpg is the last request issued. Waiting for it and then 300 ms more lets all twenty
  // downloads block inside Hang before the workers are counted.
  ASSERT_TRUE(WaitUntil([&] { return server.Requests("/p19.jpg") == 1; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(core->GetDownloader()->RunningWorkers(), 20u);
  EXPECT_EQ(core->GetHttp()->RunningWorkers(), 1u);

  auto start = std::chrono::steady_clock::now();
  // The whole destruction must end within 2 s, although Hang would hold each of the twenty
  // connections open for up to 20 s.
  core.reset();
  auto took = std::chrono::steady_clock::now() - start;
  EXPECT_LT(took, std::chrono::seconds(2));
  // Threads may finish slightly after the destructor returns, so the count is polled for up to
  // 2000 ms.
  EXPECT_TRUE(WaitUntil([&] { return ThreadCount() <= threadsBefore; }, 2000))
      << ThreadCount() << " threads, " << threadsBefore << " before";
}

TEST(CoreShutdown, InstanceIsProcessWide) {
  TempHome home("instance");
  // Instance is null before Create, returns exactly what Create returned, and is null again once
  // the core is reset and Release has run.
  EXPECT_EQ(CCoreModule::Instance(), nullptr);
  auto core = CCoreModule::Create(home.Options());
  EXPECT_EQ(CCoreModule::Instance(), core);
  EXPECT_NE(core->GetHttp(), nullptr);
  EXPECT_NE(core->GetDownloader(), nullptr);
  EXPECT_NE(core->GetData(), nullptr);
  EXPECT_NE(core->GetConfig(), nullptr);
  EXPECT_NE(core->GetKernel(), nullptr);
  core.reset();
  CCoreModule::Release();
  EXPECT_EQ(CCoreModule::Instance(), nullptr);
}
