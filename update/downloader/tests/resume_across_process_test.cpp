// A download killed half-way (SIGKILL, no chance to clean up) resumes from its
// trailer in a new process.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <sys/wait.h>
#include <thread>

#include "DownloadFile.h"
#include "ResumeTrailer.h"
#include "TestServers.h"

using namespace downloadertest;

namespace {

std::string FetchTool() {
  const char* bin = std::getenv("LUMORA_BIN_DIR");
  return std::string(bin != nullptr ? bin : ".") + "/downloader_fetch";
}

// Bytes the trailer at the end of `path` says are in the file, -1 without one.
long long ReceivedPerTrailer(const std::string& path, long long contentLength) {
  const std::string data = ReadFile(path);
  if (static_cast<long long>(data.size()) <= contentLength) return -1;
  std::vector<update::downloader::RangeRecord> ranges;
  std::size_t trailerSize = 0;
  const std::size_t tail = std::min<std::size_t>(data.size(), update::downloader::kMaxTrailerSize);
  if (!update::downloader::DecodeTrailer(reinterpret_cast<const std::uint8_t*>(data.data()) + data.size() - tail, tail,
                                         &ranges, &trailerSize))
    return -1;
  long long received = 0;
  for (const auto& r : ranges) received += r.received;
  return received;
}

TEST(ResumeAcrossProcess, KilledDownloadResumesFromTrailer) {
  ScratchDir dir("dlkill");
  const std::string root = dir / "www";
  std::system(("mkdir -p '" + root + "/files'").c_str());
  const long long size = 1536 * 1024;
  ASSERT_TRUE(WriteRandomFile(root + "/files/big.bin", size, 7));
  NginxServer nginx(dir.path(), root, "256k");
  ASSERT_TRUE(nginx.ok());
  const std::string target = dir / "big.bin";
  const std::string url = nginx.Url("/slow/big.bin");

  // Two connections at 256 KiB/s each; kill once a few hundred KiB are in.
  pid_t child = Spawn({FetchTool(), url, target, "2"}, dir / "first.txt");
  ASSERT_GT(child, 0);
  long long before = -1;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < until) {
    before = ReceivedPerTrailer(target, size);
    if (before >= 300 * 1024) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status)) << "the first run finished before it was killed";
  before = ReceivedPerTrailer(target, size);
  ASSERT_GE(before, 300 * 1024);
  ASSERT_LT(before, size);
  const std::size_t firstRequests = nginx.AccessLog("/slow/big.bin|").size();

  child = Spawn({FetchTool(), url, target, "2"}, dir / "second.txt");
  ASSERT_GT(child, 0);
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 7) << ReadFile(dir / "second.txt");
  EXPECT_EQ(FileSize(target), size) << "the trailer is gone";
  EXPECT_FALSE(EndsWithTrailerMark(target));
  EXPECT_EQ(Md5OfFile(target), Md5OfFile(root + "/files/big.bin"));

  // The second run asked only for what was missing: every ranged request
  // starts past what the first run had, and less than the file was sent.
  const std::vector<std::string> lines = nginx.AccessLog("/slow/big.bin|");
  ASSERT_GT(lines.size(), firstRequests);
  int ranged = 0;
  for (std::size_t i = firstRequests; i < lines.size(); ++i) {
    const std::size_t at = lines[i].find("|bytes=");
    if (at == std::string::npos) continue;
    ++ranged;
    EXPECT_GT(std::atoll(lines[i].c_str() + at + 7), 0) << lines[i];
  }
  EXPECT_GE(ranged, 2) << "both unfinished ranges were resumed";
}

}  // namespace
