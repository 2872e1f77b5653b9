// The catalogue and the pictures over TLS: nginx with a certificate of a
// throwaway CA in front of the reference server. With the CA as
// SSL_CERT_FILE a page and a picture arrive and the picture is set; with another
// CA nothing does, the log names the certificate, and a refused address
// leaves no file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "Collectors.h"
#include "TestEnv.h"
#include "TestServers.h"
#include "core/CoreModule.h"
#include "core/wallpaper/Wallpaper.h"
#include "platform/encoding.h"
#include "testsupport/reference_server.h"

using namespace lumora;
using namespace lumora::testing;

TEST(CatalogueOverTls, PagesAndPicturesOnlyWithTheRightCa) {
  downloadertest::ScratchDir scratch("client-tls");
  downloadertest::TestCa ca(scratch.path());
  ASSERT_TRUE(ca.ok()) << "openssl could not make the test CA";
  ReferenceServer server;
  downloadertest::TlsFront front(scratch.path(), ca, server.Port());
  ASSERT_TRUE(front.ok()) << "nginx did not start";
  TempHome home("client-tls");
  const std::string folder = home.Dir() + "/pictures";
  std::filesystem::create_directories(folder);

  const std::string log = home.Dir() + "/debug.log";
  ::setenv("LUMORA_DEBUG_LOG", log.c_str(), 1);
  for (const bool rightCa : {true, false}) {
    SCOPED_TRACE(rightCa ? "the test CA" : "another CA");
    ::setenv("SSL_CERT_FILE", (rightCa ? ca.Ca() : ca.OtherCa()).c_str(), 1);
    CHttpModule http(nullptr, front.Url("good"));
    CatalogueCollector pages(&http);
    http.RequestWallpapers(3, L"", kReqGridPage, -1, 0, 10);
    ASSERT_TRUE(pages.WaitEvents(1, 30000));
    if (!rightCa) {
      EXPECT_EQ(pages.Errors().size(), 1u);
      // The log says why: the certificate.
      std::ifstream in(log);
      const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      EXPECT_NE(text.find("certificate"), std::string::npos) << text;
      continue;
    }
    ASSERT_EQ(pages.Pages().size(), 1u);
    const auto records = pages.Pages()[0].records;
    ASSERT_FALSE(records.empty());
    const std::wstring picture = records[0].url_mid;
    EXPECT_EQ(platform::WideToUtf8(picture).rfind("https://", 0), 0u);

    CDownloaderModule downloader(nullptr);
    DownloadCollector downloads(&downloader);
    downloader.Download(picture, platform::Utf8ToWide(folder), L"set.jpg", 1, kReqGridSet);
    ASSERT_TRUE(downloads.Wait(1, 30000));
    EXPECT_EQ(downloads.Events()[0].failed, 0);
    EXPECT_TRUE(std::filesystem::exists(folder + "/set.jpg"));
    EXPECT_TRUE(wallpaper::SetWallpaper(folder + "/set.jpg", wallpaper::Backend::Gnome));  // the set itself
    // The same picture through a front whose certificate names another host: refused, no file.
    std::string wrong = platform::WideToUtf8(picture);
    wrong.replace(0, front.Url("good").size(), front.Url("wrong"));
    downloader.Download(platform::Utf8ToWide(wrong), platform::Utf8ToWide(folder), L"wrong.jpg", 2, kReqGridSet);
    ASSERT_TRUE(downloads.Wait(2, 30000));
    EXPECT_EQ(downloads.Events()[1].failed, 1);
    EXPECT_FALSE(std::filesystem::exists(folder + "/wrong.jpg"));
  }
  ::unsetenv("SSL_CERT_FILE");
  ::unsetenv("LUMORA_DEBUG_LOG");
}
