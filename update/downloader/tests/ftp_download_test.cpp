// Downloads from a real FTP server (pyftpdlib) on loopback: ranges over
// parallel connections, resume with REST, a missing file.
#include <gtest/gtest.h>

#include <cstdlib>

#include "download_harness.h"
#include "TestServers.h"

using namespace downloadertest;

namespace {

class FtpDownloadTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    scratch_ = new ScratchDir("dlftp");
    root_ = *scratch_ / "ftp";
    std::system(("mkdir -p '" + root_ + "'").c_str());
    WriteRandomFile(root_ + "/f300.bin", 300 * 1024, 11);
    WriteRandomFile(root_ + "/big.bin", 24 << 20, 12);
    ftp_ = new FtpServer(root_, *scratch_ / "ftp.log");
  }
  static void TearDownTestSuite() {
    delete ftp_;
    delete scratch_;
  }
  void SetUp() override { ASSERT_TRUE(ftp_->ok()) << "pyftpdlib did not start"; }

  static ScratchDir* scratch_;
  static std::string root_;
  static FtpServer* ftp_;
  ScratchDir out_{"dlftp-out"};
};
ScratchDir* FtpDownloadTest::scratch_ = nullptr;
std::string FtpDownloadTest::root_;
FtpServer* FtpDownloadTest::ftp_ = nullptr;

TEST_F(FtpDownloadTest, DownloadsOverTwoRangedConnections) {
  CToolsDownload download;
  StateLog log;
  const std::string target = out_ / "f300.bin";
  ASSERT_TRUE(RunDownload(download, log, ftp_->Url("/f300.bin"), target, DownloadOptions(2)));
  EXPECT_EQ(download.GetFinalState(), DownloadState::Complete);
  EXPECT_TRUE(StatesInOrder(log.Snapshot()));
  EXPECT_TRUE(download.IsRangeSupported()) << "the server answered 350 to REST";
  EXPECT_EQ(download.GetRangeCount(), 2);
  EXPECT_EQ(download.GetContentLength(), 300 * 1024);
  EXPECT_EQ(FileSize(target), 300 * 1024);
  EXPECT_EQ(Md5OfFile(target), Md5OfFile(root_ + "/f300.bin"));
}

TEST_F(FtpDownloadTest, CancelledDownloadResumesWithRest) {
  const std::string target = out_ / "big.bin";
  DownloadOptions options(1);
  options.onState = [](DownloadState state, CToolsDownload& d) {
    if (state == DownloadState::Receiving) d.Cancel();  // at the first progress report
    return true;
  };
  CToolsDownload download;
  StateLog log;
  ASSERT_TRUE(RunDownload(download, log, ftp_->Url("/big.bin"), target, options));
  ASSERT_EQ(download.GetFinalState(), DownloadState::UserCancel);
  const std::int64_t firstRun = download.GetReceivedSize();
  ASSERT_GT(firstRun, 0);
  ASSERT_LT(firstRun, 24 << 20) << "the file was fetched before the cancel was seen";
  EXPECT_TRUE(EndsWithTrailerMark(target));

  StateLog again;
  ASSERT_TRUE(RunDownload(download, again, ftp_->Url("/big.bin"), target, DownloadOptions(3)));
  EXPECT_EQ(download.GetFinalState(), DownloadState::Complete);
  std::int64_t fetched = 0;
  for (const auto& entry : download.GetServerBytes()) fetched += entry.second;
  EXPECT_EQ(fetched, (24 << 20) - firstRun) << "only the missing part was fetched";
  EXPECT_EQ(FileSize(target), 24 << 20);
  EXPECT_EQ(Md5OfFile(target), Md5OfFile(root_ + "/big.bin"));
}

TEST_F(FtpDownloadTest, MissingFileEndsInError) {
  CToolsDownload download;
  StateLog log;
  ASSERT_TRUE(RunDownload(download, log, ftp_->Url("/missing.bin"), out_ / "missing.bin", DownloadOptions(2)));
  EXPECT_EQ(download.GetFinalState(), DownloadState::Error);
  EXPECT_EQ(download.GetErrorReason(), DownloadErrorReason::FileNotFound);
  EXPECT_EQ(log.Snapshot(), (States{DownloadState::ConnectingToServer, DownloadState::Error}));
}

}  // namespace
