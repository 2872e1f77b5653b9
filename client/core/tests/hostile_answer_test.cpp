// Answers of gigabytes from a hostile server: the catalogue client and the
// picture downloads cut them at their cap with a clear error, without
// holding more than a few megabytes.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>

#include <filesystem>
#include <string>

#include "Collectors.h"
#include "LoopbackServer.h"
#include "TestEnv.h"
#include "core/CoreModule.h"
#include "platform/encoding.h"

using namespace lumora;
using namespace lumora::testing;

namespace {

constexpr long long kThreeGigabytes = 3LL * 1024 * 1024 * 1024;

// Streams up to 3 GB of JSON-looking bytes until the client hangs up; with
// "/declared" in its path the answer says its length first.
void Stream(const std::string& path, int fd) {
  const bool declared = path.find("declared") != std::string::npos;
  LoopbackServer::Send(fd, std::string("HTTP/1.1 200 OK\r\nConnection: close\r\n") +
                               (declared ? "Content-Length: " + std::to_string(kThreeGigabytes) + "\r\n" : "") +
                               "\r\n{\"errno\":0,\"data\":[");
  const std::string block(1 << 20, ' ');
  for (long long sent = 0; sent < kThreeGigabytes; sent += static_cast<long long>(block.size())) {
    size_t off = 0;
    while (off < block.size()) {
      const ssize_t n = ::send(fd, block.data() + off, block.size() - off, MSG_NOSIGNAL);
      if (n <= 0) return;  // the client went away
      off += static_cast<size_t>(n);
    }
  }
}

long MaxRssKb() {
  struct rusage usage {};
  ::getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

}  // namespace

TEST(HostileAnswers, CatalogueAnswersOfGigabytesAreCut) {
  TempHome home("hostile-catalogue");
  LoopbackServer server(Stream);
  const long before = MaxRssKb();
  for (const char* base : {"/streamed/", "/declared/"}) {
    SCOPED_TRACE(base);
    CHttpModule http(nullptr, server.Url(base));
    CatalogueCollector events(&http);
    http.RequestAllClass();
    http.RequestWallpapers(3, L"", kReqGridPage, -1, 0, 10);
    ASSERT_TRUE(events.WaitEvents(2, 60000));
    ASSERT_EQ(events.Errors().size(), 2u);
    EXPECT_EQ(events.ClassLists(), 0u);
  }
  EXPECT_LT(MaxRssKb() - before, 200L * 1024) << "kB more at the peak";
}

TEST(HostileAnswers, PicturesOverTheCapAreRefused) {
  TempHome home("hostile-picture");
  LoopbackServer server(Stream);
  CDownloaderModule downloader(nullptr);
  DownloadCollector events(&downloader);
  const std::string folder = home.Dir() + "/pictures";
  std::filesystem::create_directories(folder);
  downloader.Download(platform::Utf8ToWide(server.Url("/declared/big.jpg")), platform::Utf8ToWide(folder), L"big.jpg",
                      1, kReqGridSet);
  ASSERT_TRUE(events.Wait(1, 60000));
  EXPECT_EQ(events.Events()[0].failed, 1);
  EXPECT_TRUE(std::filesystem::is_empty(folder));
}
