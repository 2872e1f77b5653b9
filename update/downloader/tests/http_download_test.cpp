// Downloads from a real nginx on loopback: splitting, servers without range
// support, 404, 302, cancel and resume, figures, headers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <sys/stat.h>

#include "download_harness.h"
#include "TestServers.h"

using namespace downloadertest;

namespace {

class HttpDownloadTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    scratch_ = new ScratchDir("dlhttp");
    root_ = *scratch_ / "www";
    std::system(("mkdir -p '" + root_ + "/files'").c_str());
    struct {
      const char* name;
      long long size;
    } files[] = {
        {"f300.bin", 300 * 1024}, {"f200.bin", 200 * 1024}, {"f3m.bin", 3 << 20}, {"moved-target.bin", 300 * 1024},
        {"slow.bin", 2 << 20},    {"f1m.bin", 1 << 20},     {"empty.bin", 0}};
    unsigned seed = 1;
    for (const auto& f : files) WriteRandomFile(root_ + "/files/" + f.name, f.size, seed++);
    nginx_ = new NginxServer(scratch_->path(), root_);
  }
  static void TearDownTestSuite() {
    delete nginx_;
    delete scratch_;
  }
  void SetUp() override { ASSERT_TRUE(nginx_->ok()) << "nginx did not start"; }

  static std::string Source(const std::string& name) { return root_ + "/files/" + name; }
  std::string Target(const std::string& name) const { return out_ / name; }
  // Access log lines for `uri` written since `from` lines.
  static std::vector<std::string> Requests(const std::string& uri) { return nginx_->AccessLog(uri + "|"); }

  static ScratchDir* scratch_;
  static std::string root_;
  static NginxServer* nginx_;
  ScratchDir out_{"dlhttp-out"};
};
ScratchDir* HttpDownloadTest::scratch_ = nullptr;
std::string HttpDownloadTest::root_;
NginxServer* HttpDownloadTest::nginx_ = nullptr;

// A file is split into ranges only while more than 256 KiB of a range are left.
TEST_F(HttpDownloadTest, SplitsIntoRangesByTheSizeRule) {
  struct Case {
    const char* file;
    int connections;
    std::vector<std::string> requests;  // "range|status" of every request; empty: not checked
    int minRanges, maxRanges;
  } cases[] = {
      {"f300.bin", 2, {"-|200", "bytes=153600-|206"}, 2, 2},
      {"f200.bin", 2, {"-|200"}, 1, 1},
      // Four ranges at once; a connection done early may split a range that still has more than 256 KiB.
      {"f3m.bin", 4, {}, 4, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::size_t before = Requests("/files/" + std::string(c.file)).size();
    CToolsDownload download;
    StateLog log;
    ASSERT_TRUE(
        RunDownload(download, log, nginx_->Url("/files/" + std::string(c.file)), Target(c.file), {c.connections}));
    EXPECT_EQ(download.GetFinalState(), DownloadState::Complete);
    const States states = log.Snapshot();
    EXPECT_TRUE(StatesInOrder(states));
    EXPECT_EQ(States(states.begin(), states.begin() + 5),
              (States{DownloadState::ConnectingToServer, DownloadState::ConnectedToServer, DownloadState::CreatingFile,
                      DownloadState::FileCreated, DownloadState::StartReceiving}));
    EXPECT_EQ(states.back(), DownloadState::Complete);
    EXPECT_TRUE(download.IsRangeSupported());
    EXPECT_GE(download.GetRangeCount(), c.minRanges);
    EXPECT_LE(download.GetRangeCount(), c.maxRanges);
    EXPECT_EQ(FileSize(Target(c.file)), FileSize(Source(c.file))) << "no trailer left";
    EXPECT_EQ(Md5OfFile(Target(c.file)), Md5OfFile(Source(c.file)));
    if (c.requests.empty()) continue;
    std::vector<std::string> seen;
    const std::vector<std::string> lines = Requests("/files/" + std::string(c.file));
    for (std::size_t i = before; i < lines.size(); ++i) {
      const std::size_t bar = lines[i].find('|');
      seen.push_back(lines[i].substr(bar + 1, lines[i].rfind('|') - bar - 1));
    }
    std::sort(seen.begin(), seen.end());
    std::vector<std::string> expected = c.requests;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(seen, expected);
  }
}

// Without Accept-Ranges: one connection, data appended, never a trailer.
TEST_F(HttpDownloadTest, ServerWithoutRangesUsesOneConnectionAndNoTrailer) {
  const std::string target = Target("norange.bin");
  // An older, longer file at the target must not survive in the result.
  WriteRandomFile(target, 5 << 20, 99);
  bool trailerSeen = false;
  int progressChecks = 0;
  DownloadOptions options{4};
  options.onState = [&](DownloadState state, CToolsDownload& d) {
    if (state == DownloadState::Receiving) {
      ++progressChecks;
      trailerSeen |= EndsWithTrailerMark(target);
      EXPECT_LE(FileSize(target), d.GetReceivedSize() + 64 * 1024);
    }
    return true;
  };
  CToolsDownload download;
  StateLog log;
  // 300 KiB at 256 KiB/s: progress reports while the file grows.
  ASSERT_TRUE(RunDownload(download, log, nginx_->Url("/slownorange/f300.bin"), target, options));
  EXPECT_EQ(download.GetFinalState(), DownloadState::Complete);
  EXPECT_FALSE(download.IsRangeSupported());
  EXPECT_FALSE(trailerSeen);
  EXPECT_GE(progressChecks, 1);
  EXPECT_EQ(FileSize(target), 300 * 1024);
  EXPECT_EQ(Md5OfFile(target), Md5OfFile(Source("f300.bin")));
  const std::vector<std::string> lines = nginx_->AccessLog("/slownorange/f300.bin|");
  ASSERT_EQ(lines.size(), 1u) << "one connection only";
  EXPECT_EQ(lines[0], "/slownorange/f300.bin|-|200|307200");
}

TEST_F(HttpDownloadTest, NotFoundEndsInErrorAfterOneRequest) {
  CToolsDownload download;
  StateLog log;
  ASSERT_TRUE(RunDownload(download, log, nginx_->Url("/files/missing.bin"), Target("missing.bin"), {3}));
  EXPECT_EQ(download.GetFinalState(), DownloadState::Error);
  EXPECT_EQ(log.Snapshot(), (States{DownloadState::ConnectingToServer, DownloadState::Error}));
  EXPECT_EQ(download.GetErrorReason(), DownloadErrorReason::FileNotFound);
  EXPECT_EQ(download.GetHttpStatus(), 404);
  EXPECT_EQ(Requests("/files/missing.bin").size(), 1u) << "a URL marked bad is not asked again";
  EXPECT_EQ(FileSize(Target("missing.bin")), -1) << "no file for a missing download";
}

TEST_F(HttpDownloadTest, EmptyFileCompletesWithoutReceiving) {
  CToolsDownload download;
  StateLog log;
  ASSERT_TRUE(RunDownload(download, log, nginx_->Url("/files/empty.bin"), Target("empty.bin"), DownloadOptions(2)));
  EXPECT_EQ(download.GetFinalState(), DownloadState::Complete);
  EXPECT_EQ(log.Snapshot(), (States{DownloadState::ConnectingToServer, DownloadState::ConnectedToServer,
                                    DownloadState::CreatingFile, DownloadState::FileCreated, DownloadState::Complete}));
  EXPECT_EQ(FileSize(Target("empty.bin")), 0);
}

TEST_F(HttpDownloadTest, UncreatableFileEndsInError) {
  CToolsDownload download;
  StateLog log;
  const std::string target = out_ / "no-such-folder/f200.bin";
  ASSERT_TRUE(RunDownload(download, log, nginx_->Url("/files/f200.bin"), target, DownloadOptions(1)));
  EXPECT_EQ(download.GetFinalState(), DownloadState::Error);
  EXPECT_EQ(download.GetErrorReason(), DownloadErrorReason::CannotCreateFile);
  EXPECT_EQ(download.GetLastError(), ENOENT);
  EXPECT_EQ(log.Snapshot(), (States{DownloadState::ConnectingToServer, DownloadState::ConnectedToServer,
                                    DownloadState::CreatingFile, DownloadState::Error}));
}

TEST_F(HttpDownloadTest, FollowsRedirectAndSendsRangesToTheTarget) {
  CToolsDownload download;
  StateLog log;
  ASSERT_TRUE(RunDownload(download, log, nginx_->Url("/moved"), Target("moved.bin"), {2}));
  EXPECT_EQ(download.GetFinalState(), DownloadState::Complete);
  EXPECT_EQ(Md5OfFile(Target("moved.bin")), Md5OfFile(Source("moved-target.bin")));
  const std::vector<std::string> moved = nginx_->AccessLog("/moved|");
  ASSERT_EQ(moved.size(), 1u);
  EXPECT_EQ(moved[0].rfind("/moved|-|302|", 0), 0u) << moved[0];
  const std::vector<std::string> lines = Requests("/files/moved-target.bin");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(std::find_if(lines.begin(), lines.end(),
                         [](const std::string& l) { return l.find("|bytes=153600-|206|") != std::string::npos; }),
            lines.end());
}

// Cancel mid-way keeps a resumable file; the next run fetches only the rest.
TEST_F(HttpDownloadTest, CancelKeepsTrailerAndNextRunResumes) {
  const std::string target = Target("slow.bin");
  std::int64_t speedSeen = 0, remainingSeen = 0;
  DownloadOptions options{1};
  options.onState = [&](DownloadState state, CToolsDownload& d) {
    // Speed is known after six half-second samples; then stop.
    if (state == DownloadState::Receiving && d.GetSpeed() > 0 && speedSeen == 0) {
      speedSeen = d.GetSpeed();
      remainingSeen = d.GetRemainingSeconds();
      d.Cancel();
    }
    return true;
  };
  CToolsDownload download;
  StateLog log;
  ASSERT_TRUE(RunDownload(download, log, nginx_->Url("/slow/slow.bin"), target, options));
  EXPECT_EQ(download.GetFinalState(), DownloadState::UserCancel);
  const States states = log.Snapshot();
  EXPECT_TRUE(StatesInOrder(states));
  EXPECT_EQ(states.back(), DownloadState::UserCancel);
  // limit_rate 256k: generous bounds around 262144 bytes/s.
  EXPECT_GT(speedSeen, 262144 / 4);
  EXPECT_LT(speedSeen, 262144 * 4);
  EXPECT_GT(remainingSeen, 0);
  const std::int64_t firstRun = download.GetReceivedSize();
  EXPECT_GT(firstRun, 0);
  EXPECT_LT(firstRun, 2 << 20);
  EXPECT_TRUE(EndsWithTrailerMark(target));

  StateLog again;
  ASSERT_TRUE(RunDownload(download, again, nginx_->Url("/files/slow.bin"), target, {1}));
  EXPECT_EQ(download.GetFinalState(), DownloadState::Complete);
  std::int64_t fetched = 0;
  for (const auto& [address, bytes] : download.GetServerBytes()) {
    EXPECT_EQ(address, "127.0.0.1");
    fetched += bytes;
  }
  EXPECT_EQ(fetched, (2 << 20) - firstRun) << "only the missing part was fetched";
  EXPECT_EQ(FileSize(target), 2 << 20);
  EXPECT_EQ(Md5OfFile(target), Md5OfFile(Source("slow.bin")));
  const std::vector<std::string> lines = Requests("/files/slow.bin");
  ASSERT_FALSE(lines.empty());
  EXPECT_NE(lines.back().find("|bytes=" + std::to_string(firstRun) + "-|206|"), std::string::npos) << lines.back();
}

TEST_F(HttpDownloadTest, KeepsDispositionNameAndLastModified) {
  CToolsDownload download;
  StateLog log;
  ASSERT_TRUE(RunDownload(download, log, nginx_->Url("/disposition/f200.bin"), Target("d.bin"), {1}));
  EXPECT_EQ(download.GetFinalState(), DownloadState::Complete);
  EXPECT_EQ(download.GetContentDispositionName(), "new name.zip");
  struct stat source {
  }, target{};
  ASSERT_EQ(stat(Source("f200.bin").c_str(), &source), 0);
  ASSERT_EQ(stat(Target("d.bin").c_str(), &target), 0);
  EXPECT_EQ(download.GetLastModified(), source.st_mtime);
  EXPECT_EQ(target.st_mtime, source.st_mtime);
}

std::mutex g_logMutex;
std::vector<std::string> g_logLines;
void CollectLog(bool, const char*, int, const char* text) {
  std::lock_guard<std::mutex> lock(g_logMutex);
  g_logLines.push_back(text);
}

TEST_F(HttpDownloadTest, LogsStatesWithoutThePassword) {
  CToolsDownload::SetLogSink(&CollectLog);
  CToolsDownload download;
  StateLog log;
  const std::string url = "http://user:secret@127.0.0.1:" + std::to_string(nginx_->port()) + "/files/f200.bin";
  ASSERT_TRUE(RunDownload(download, log, url, Target("logged.bin"), DownloadOptions(1)));
  CToolsDownload::SetLogSink(nullptr);
  EXPECT_EQ(download.GetFinalState(), DownloadState::Complete);
  std::lock_guard<std::mutex> lock(g_logMutex);
  std::vector<std::string> states;
  for (const std::string& line : g_logLines) {
    EXPECT_EQ(line.find("secret"), std::string::npos) << line;
    for (const char* prefix :
         {"ConnectingToServer, Url:", "ConnectedToServer, Size:", ", RandomAccess:", "FileCreated, Path:", "Complete."})
      if (line.rfind(prefix, 0) == 0) states.push_back(line);
  }
  ASSERT_EQ(states.size(), 5u);
  EXPECT_EQ(states[0], "ConnectingToServer, Url:http://user:***@127.0.0.1:" + std::to_string(nginx_->port()) +
                           "/files/f200.bin\n");
  EXPECT_EQ(states[1], "ConnectedToServer, Size:204800");
  EXPECT_EQ(states[2], ", RandomAccess:1\n");
  EXPECT_EQ(states[3], "FileCreated, Path:" + Target("logged.bin") + "\n");
  EXPECT_EQ(states[4], "Complete.\n");
}

TEST_F(HttpDownloadTest, ZeroFromTheCallbackStopsNotifications) {
  DownloadOptions options{2};
  options.onState = [](DownloadState state, CToolsDownload&) { return state != DownloadState::ConnectedToServer; };
  CToolsDownload download;
  StateLog log;
  ASSERT_TRUE(RunDownload(download, log, nginx_->Url("/files/f300.bin"), Target("stop.bin"), options));
  EXPECT_EQ(log.Snapshot(), (States{DownloadState::ConnectingToServer, DownloadState::ConnectedToServer}));
  EXPECT_NE(download.GetFinalState(), DownloadState::Complete);
}

TEST_F(HttpDownloadTest, StartRefusesBadUrlsAndASecondStart) {
  CToolsDownload download;
  for (const std::string& url : {std::string(""), std::string("file:///etc/passwd"), std::string("gopher://h/x"),
                                 std::string("http://"), "http://127.0.0.1/" + std::string(2100, 'a')}) {
    download.Reset();
    download.SetUrl(url);
    download.SetLocalPath(Target("bad.bin"));
    EXPECT_FALSE(download.Start()) << url.substr(0, 40);
  }
  StateLog log;
  download.Reset();
  download.SetUrl(nginx_->Url("/slow/f1m.bin#MetalinkFile1"));  // the suffix is cut off
  download.SetLocalPath(Target("twice.bin"));
  download.SetCallback(&StateLog::Callback, &log);
  log.download = &download;
  ASSERT_TRUE(download.Start());
  EXPECT_FALSE(download.Start());
  download.Cancel();
  download.WaitAndClose();
  EXPECT_EQ(download.GetFinalState(), DownloadState::UserCancel);
  EXPECT_LE(nginx_->AccessLog("/slow/f1m.bin|").size(), 1u);
  EXPECT_TRUE(log.Snapshot().empty() || StatesInOrder(log.Snapshot()));
}

}  // namespace
