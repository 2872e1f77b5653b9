// Picture downloads: good answers from the reference server, bad ones from a
// small loopback server, and the progress of full pictures.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>

#include "core/CatalogueParser.h"
#include "core/FileUtil.h"
#include "Collectors.h"
#include "LoopbackServer.h"
#include "core/ProblemReporter.h"
#include "platform/encoding.h"
#include "testsupport/reference_server.h"

using namespace lumora;
using namespace lumora::testing;
namespace fs = std::filesystem;

namespace {

// Body for /ok.jpg; the saved file must match it byte for byte.
const std::string kBody(200000, 'p');

// Keeps a connection open until the client goes away.
void WaitForHangUp(int fd, int ms) {
  // Polls in 50 ms steps for up to ms in total. It returns early when recv reports end of stream
  // or an error, which means the client has closed the connection.
  for (int waited = 0; waited < ms; waited += 50) {
    pollfd p{fd, POLLIN, 0};
    char c;
    if (poll(&p, 1, 50) > 0 && recv(fd, &c, 1, 0) <= 0) return;
  }
}

// Answers by path: the faults the reference server does not offer.
void Answer(const std::string& path, int fd) {
  // Each path maps to one fault: a 404 with a body, chunked encoding, a body shorter than its
  // Content-Length, a slow body for progress, and a body that stalls after three bytes. Any other
  // path gets a 500.
  if (path == "/ok.jpg") {
    LoopbackServer::Send(fd, "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(kBody.size()) +
                                 "\r\nConnection: close\r\n\r\n" + kBody);
  } else if (path == "/404.jpg") {
    std::string body = "<html>not here</html>";
    LoopbackServer::Send(fd, "HTTP/1.1 404 Not Found\r\nContent-Length: " + std::to_string(body.size()) +
                                 "\r\nConnection: close\r\n\r\n" + body);
  } else if (path == "/chunked.jpg") {
    LoopbackServer::Send(fd,
                         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n"
                         "5\r\nhello\r\n0\r\n\r\n");
  } else if (path == "/cut.jpg") {
    // Promises 100000 bytes but sends 30000 and closes, so the client sees a short body.
    LoopbackServer::Send(
        fd, "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\nConnection: close\r\n\r\n" + std::string(30000, 'c'));
  } else if (path == "/slow.jpg") {
    // 10 pieces of 20000 bytes, 150 ms apart.
    LoopbackServer::Send(fd, "HTTP/1.1 200 OK\r\nContent-Length: 200000\r\nConnection: close\r\n\r\n");
    for (int i = 0; i < 10; ++i) {
      LoopbackServer::Send(fd, std::string(20000, 's'));
      std::this_thread::sleep_for(std::chrono::milliseconds(150));
    }
  } else if (path == "/hang.jpg") {
    // Sends three of the promised 100000 bytes, then holds the connection open for up to 3 s, so
    // the client must stop the transfer itself.
    LoopbackServer::Send(fd, "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\nConnection: close\r\n\r\nabc");
    WaitForHangUp(fd, 3000);
  } else {
    LoopbackServer::Send(fd, "HTTP/1.1 500 Oops\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
  }
}

// Members are built in declaration order. events_ is built from downloader_.get(), so downloader_
// must come first. On teardown events_ goes first, then the downloader, then the server.
class DownloaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = home_.Dir() + "/small";
    fs::create_directories(folder_);
  }
  std::vector<std::string> FilesInFolder() {
    std::vector<std::string> names;
    for (auto& e : fs::directory_iterator(folder_)) names.push_back(e.path().filename().string());
    return names;
  }
  TempHome home_{"download"};
  std::string folder_;
  LoopbackServer server_{Answer};
  // Held by unique_ptr so StoppedDownloadLeavesNoHalfPicture can destroy it in the middle of a
  // transfer.
  std::unique_ptr<CDownloaderModule> downloader_ = std::make_unique<CDownloaderModule>(nullptr);
  DownloadCollector events_{downloader_.get()};
};

}  // namespace

// A success event carries failed 0, the id and code passed in, an empty error and the full path.
// The folder holds only the final file, so no temporary name is left behind.
TEST_F(DownloaderTest, GoodAnswerLandsInTheFolder) {
  downloader_->Download(platform::Utf8ToWide(server_.Url("/ok.jpg")), platform::Utf8ToWide(folder_), L"ok.jpg", 11,
                        kReqGridPicture);
  ASSERT_TRUE(events_.Wait(1));
  auto e = events_.Events()[0];
  EXPECT_EQ(e.failed, 0);
  EXPECT_EQ(e.id, 11);
  EXPECT_EQ(e.code, kReqGridPicture);
  EXPECT_TRUE(e.error.empty());
  EXPECT_EQ(platform::WideToUtf8(e.path), folder_ + "/ok.jpg");
  EXPECT_EQ(ReadFile(folder_ + "/ok.jpg"), kBody);
  EXPECT_EQ(FilesInFolder(), std::vector<std::string>{"ok.jpg"});
}

// All seven requests must fail with the same "unknown error" and an empty path, whatever the
// cause. The ".." name must fail even though the server answers, and so must a file URL.
TEST_F(DownloaderTest, FailuresLeaveNoFile) {
  const char* paths[] = {"/404.jpg", "/chunked.jpg", "/cut.jpg", "/500.jpg"};
  int id = 0;
  // p + 1 drops the leading '/' to make the file name.
  for (const char* p : paths)
    downloader_->Download(platform::Utf8ToWide(server_.Url(p)), platform::Utf8ToWide(folder_),
                          platform::Utf8ToWide(p + 1), ++id, kReqGridSet);
  // An address nobody listens on, and a name that would leave the folder.
  downloader_->Download(L"http://127.0.0.1:1/x.jpg", platform::Utf8ToWide(folder_), L"x.jpg", ++id, kReqGridSet);
  downloader_->Download(platform::Utf8ToWide(server_.Url("/ok.jpg")), platform::Utf8ToWide(folder_), L"..", ++id,
                        kReqGridSet);
  downloader_->Download(L"file:///etc/passwd", platform::Utf8ToWide(folder_), L"passwd", ++id, kReqGridSet);
  ASSERT_TRUE(events_.Wait(7));
  for (const auto& e : events_.Events()) {
    EXPECT_EQ(e.failed, 1) << platform::WideToUtf8(e.url);
    EXPECT_EQ(e.error, L"unknown error");
    EXPECT_TRUE(e.path.empty());
    EXPECT_EQ(e.code, kReqGridSet);
  }
  // None of the failures may leave a partial or temporary file behind.
  EXPECT_TRUE(FilesInFolder().empty());
}

// Two kReqPreviewFull requests for id 5, the second sent while the first runs, must produce a
// single server request and a single event. WaitUntil samples progress until the record disappears
// and keeps each new received count.
TEST_F(DownloaderTest, OneFullPictureTransferPerId) {
  std::wstring url = platform::Utf8ToWide(server_.Url("/slow.jpg"));
  downloader_->Download(url, platform::Utf8ToWide(folder_), L"slow.jpg", 5, kReqPreviewFull);
  downloader_->Download(url, platform::Utf8ToWide(folder_), L"slow.jpg", 5, kReqPreviewFull);
  EXPECT_TRUE(downloader_->IsDownloading(5));
  std::vector<DownloadProgress> seen;
  WaitUntil([&] {
    DownloadProgress p;
    // The wait ends only when no progress record remains and an event has arrived, meaning the
    // transfer is over.
    if (!downloader_->GetProgress(5, &p)) return events_.Count() > 0;
    if (seen.empty() || p.received != seen.back().received) seen.push_back(p);
    return false;
  });
  ASSERT_TRUE(events_.Wait(1));
  // The extra 200 ms gives a second event time to appear if the duplicate request had started its
  // own transfer.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(events_.Count(), 1u);
  EXPECT_EQ(server_.Requests("/slow.jpg"), 1);
  EXPECT_FALSE(downloader_->IsDownloading(5));
  // GetProgress accepts nullptr here and returns false once the transfer has finished.
  EXPECT_FALSE(downloader_->GetProgress(5, nullptr));
  // Ten 20000-byte pieces sent 150 ms apart should give at least three distinct samples. Whenever
  // bytes have arrived, total must be 200000, and received must rise strictly without ever
  // exceeding 200000.
  ASSERT_GE(seen.size(), 3u);
  for (size_t i = 0; i < seen.size(); ++i) {
    if (seen[i].received > 0) {
      EXPECT_EQ(seen[i].total, 200000);
    }
    if (i > 0) {
      EXPECT_GT(seen[i].received, seen[i - 1].received);
    }
    EXPECT_LE(seen[i].received, 200000);
  }
  EXPECT_EQ(fs::file_size(folder_ + "/slow.jpg"), 200000u);
  // Once finished, the id can be fetched again.
  downloader_->Download(url, platform::Utf8ToWide(folder_), L"slow.jpg", 5, kReqPreviewFull);
  ASSERT_TRUE(events_.Wait(2));
  EXPECT_EQ(server_.Requests("/slow.jpg"), 2);
}

// kReqPreviewMid keeps no per-id record. IsDownloading is false straight away, and both requests
// with the same id reach the server.
TEST_F(DownloaderTest, OtherCodesHaveNoProgressRecord) {
  downloader_->Download(platform::Utf8ToWide(server_.Url("/slow.jpg")), platform::Utf8ToWide(folder_), L"a.jpg", 6,
                        kReqPreviewMid);
  downloader_->Download(platform::Utf8ToWide(server_.Url("/slow.jpg")), platform::Utf8ToWide(folder_), L"b.jpg", 6,
                        kReqPreviewMid);
  EXPECT_FALSE(downloader_->IsDownloading(6));
  ASSERT_TRUE(events_.Wait(2));
  EXPECT_EQ(server_.Requests("/slow.jpg"), 2);
}

// Destroying the downloader mid-transfer must return within 1 s, even though the server would hold
// the connection for 3 s. The partial picture must not remain.
TEST_F(DownloaderTest, StoppedDownloadLeavesNoHalfPicture) {
  downloader_->Download(platform::Utf8ToWide(server_.Url("/hang.jpg")), platform::Utf8ToWide(folder_), L"hang.jpg", 8,
                        kReqPreviewFull);
  // Waits until some bytes of the stalled body have been counted, so the stop really happens in
  // the middle of the body.
  ASSERT_TRUE(WaitUntil([&] {
    DownloadProgress p;
    return downloader_->GetProgress(8, &p) && p.received > 0;
  }));
  auto start = std::chrono::steady_clock::now();
  downloader_.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000));
  EXPECT_TRUE(FilesInFolder().empty());
}

// Each picture on the page is fetched from its mid URL and named after the URL's last segment. The
// server's fault injection is then used for a cut body and a 404.
TEST(DownloaderReference, PicturesOfAPageDownload) {
  ReferenceServer server;
  TempHome home("download-ref");
  auto page = lumora::ParseWallpaperPageBody(server.Get("api/getwallpaper?classid=1&start=0&count=3").body);
  ASSERT_TRUE(page.ok);
  ASSERT_FALSE(page.records.empty());
  CDownloaderModule downloader(nullptr);
  DownloadCollector events(&downloader);
  for (const auto& r : page.records)
    downloader.Download(r.url_mid, platform::Utf8ToWide(home.Dir()), lumora::LastSegment(r.url_mid), r.id,
                        kReqGridPicture);
  // The same picture twice in one grid: both succeed with the same file.
  downloader.Download(page.records[0].url_mid, platform::Utf8ToWide(home.Dir()),
                      lumora::LastSegment(page.records[0].url_mid), page.records[0].id, kReqGridPicture);
  // One event per record plus one for the repeated id: kReqGridPicture requests with the same id
  // are not merged.
  ASSERT_TRUE(events.Wait(page.records.size() + 1));
  for (const auto& e : events.Events()) {
    EXPECT_EQ(e.failed, 0) << platform::WideToUtf8(e.url);
    EXPECT_GT(fs::file_size(platform::WideToUtf8(e.path)), 100u);
  }
  // A cut body and a 404 with a body from the reference server fail too.
  server.TruncateNext("pictures/", 1);
  server.FailNextWithStatus("pictures/", 1, 404);
  // Uses the first record's full url when the page has only one record.
  std::wstring second = page.records.size() > 1 ? page.records[1].url : page.records[0].url;
  downloader.Download(second, platform::Utf8ToWide(home.Dir()), L"cut.jpg", 1, kReqGridSet);
  ASSERT_TRUE(events.Wait(page.records.size() + 2));
  downloader.Download(second, platform::Utf8ToWide(home.Dir()), L"404.jpg", 2, kReqGridSet);
  ASSERT_TRUE(events.Wait(page.records.size() + 3));
  auto all = events.Events();
  EXPECT_EQ(all[all.size() - 2].failed, 1);
  EXPECT_EQ(all.back().failed, 1);
  EXPECT_FALSE(fs::exists(home.Dir() + "/cut.jpg"));
  EXPECT_FALSE(fs::exists(home.Dir() + "/404.jpg"));
}

TEST_F(DownloaderTest, OnlyAPictureTheDiskRefusesIsTold) {
  // The reporter is shared by the whole process, so it is reset first and its handler cleared and
  // reset again at the end.
  CProblemReporter& reporter = CProblemReporter::Instance();
  reporter.Reset();
  std::atomic<int> shown{0};
  reporter.SetShowHandler([&shown](const std::wstring&) { ++shown; });
  // Network failures are the network's: nothing to tell about the disk.
  downloader_->Download(platform::Utf8ToWide(server_.Url("/404.jpg")), platform::Utf8ToWide(folder_), L"a.jpg", 1,
                        kReqGridSet);
  // Port 1 on loopback has no listener here, so this fails at connection time rather than on disk.
  downloader_->Download(L"http://127.0.0.1:1/x.jpg", platform::Utf8ToWide(folder_), L"x.jpg", 2, kReqGridSet);
  ASSERT_TRUE(events_.Wait(2));
  EXPECT_FALSE(reporter.Told(WriteProblem::Pictures));
  // A file where the folder should be: told once, however often it fails.
  const std::string blocked = home_.Dir() + "/blocked";
  // A regular file sitting where the folder should be makes the write fail for a disk reason.
  WriteFile(blocked, "kept");
  ::testing::internal::CaptureStderr();
  // Two failing writes must produce only one shown message. The journal on stderr must name the
  // folder that could not be written.
  for (int id = 3; id <= 4; ++id)
    downloader_->Download(platform::Utf8ToWide(server_.Url("/ok.jpg")), platform::Utf8ToWide(blocked), L"ok.jpg", id,
                          kReqGridSet);
  ASSERT_TRUE(events_.Wait(4));
  const std::string journal = ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(reporter.Told(WriteProblem::Pictures));
  EXPECT_EQ(shown.load(), 1);
  EXPECT_NE(journal.find("cannot write a picture into " + blocked), std::string::npos) << journal;
  // The file that blocks the folder is neither overwritten nor removed.
  EXPECT_EQ(ReadFile(blocked), "kept");
  reporter.SetShowHandler(nullptr);
  reporter.Reset();
}
