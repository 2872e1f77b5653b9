// What checking a signature adds to an update: one SHA-256 pass over the
// package, measured beside the download of the same package from
// lumora-server on loopback (one connection, as the engine downloads), and
// beside the MD5 pass the engine always makes (the check runs the two side
// by side). Size in MB as argv[1]
// (default 200). Prints the figures; exits 1 when the download fails.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <future>
#include <random>
#include <string>
#include <vector>

#include "downloader/ToolsDownload.h"
#include "file_util.h"
#include "platform/folders.h"
#include "testsupport/reference_server.h"
#include "update_keys.h"
#include "update_signature.h"

namespace {

using Clock = std::chrono::steady_clock;
using update::downloader::CToolsDownload;
using update::downloader::DownloadState;

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

// Only a final state is passed to the promise that main blocks on; 1 is returned to the downloader
// on every call.
int OnState(DownloadState state, void* done) {
  if (IsFinalDownloadState(state)) static_cast<std::promise<DownloadState>*>(done)->set_value(state);
  return 1;
}

bool WriteNoise(const std::string& path, long long bytes) {
  std::ofstream out(path, std::ios::binary);
  // A fixed seed writes the same package bytes on every run.
  std::mt19937_64 random(20240601);
  // 1 << 17 words of 8 bytes make a 1 MiB block. The last write is cut to the bytes left, so 200
  // MB ends with a partial block.
  std::vector<std::uint64_t> block(1 << 17);
  for (long long left = bytes; left > 0 && out;) {
    for (auto& word : block) word = random();
    const long long n = std::min<long long>(left, static_cast<long long>(block.size() * 8));
    out.write(reinterpret_cast<const char*>(block.data()), n);
    left -= n;
  }
  // False when any write failed; main then exits with 2.
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  const long long megabytes = argc > 1 ? std::atoll(argv[1]) : 200;
  // Sizes are decimal: 200 gives 200,000,000 bytes, and the MB/s figures divide the same megabyte
  // count by the seconds.
  const long long size = megabytes * 1000 * 1000;
  const std::string bin = platform::ProgramDirectory();
  ::setenv("LUMORA_BIN_DIR", bin.c_str(), 0);
  const std::string scratch =
      platform::GetKnownFolder(platform::KnownFolder::Temp) + "/signature-bench-" + std::to_string(::getpid());
  ::setenv("LUMORA_TEST_DATA", scratch.c_str(), 0);
  update::CreateDirectories(scratch);

  lumora::testing::ReferenceServer server;
  const std::string served = server.DataDir() + "/files/big.zip";
  if (!WriteNoise(served, size)) return 2;
  const std::string local = scratch + "/big.zip";
  ::sync();

  CToolsDownload downloader;
  std::promise<DownloadState> done;
  downloader.SetUrl(server.BaseUrl() + "files/big.zip");
  downloader.SetLocalPath(local);
  downloader.SetConnectionCount(1);
  downloader.SetCallback(&OnState, &done);
  const Clock::time_point start = Clock::now();
  if (!downloader.Start()) return 1;
  // Blocks until OnState reports a final state. The download time is taken before WaitAndClose, so
  // closing is not counted.
  const DownloadState final = done.get_future().get();
  const double download = Seconds(start);
  downloader.WaitAndClose();
  if (final != DownloadState::Complete) return 1;

  Clock::time_point t = Clock::now();
  std::string sha;
  update::FileSha256(local, &sha);
  const double shaSeconds = Seconds(t);
  t = Clock::now();
  const std::string md5 = update::FileMd5(local);
  const double md5Seconds = Seconds(t);
  t = Clock::now();
  std::string sideBySide;
  update::FileMd5ForCheck(local, &sideBySide);  // the built-in key is set: MD5 and SHA-256 together
  const double bothSeconds = Seconds(t);
  t = Clock::now();
  std::string key;
  update::DecodeBase64("1Cwf/9NTNipx+hljlzYKoEDkP0NYCnbwPGmsAmd5vzY=", &key);
  // Uses a fixed key and an 88-character signature of 'A's. The boolean result is discarded; only
  // the time taken is printed.
  update::VerifySignature(key, update::PackageMessage(sha, {"2.0.0.1", "zip", ""}), std::string(88, 'A'));
  const double verifySeconds = Seconds(t);

  std::printf("package            %lld MB\n", megabytes);
  // Each rate divides the megabyte count by the seconds. The SHA-256 share is its time over the
  // download time, as a percentage.
  std::printf("download (loopback) %8.3f s  %7.1f MB/s\n", download, megabytes / download);
  std::printf("SHA-256 pass        %8.3f s  %7.1f MB/s  = %.1f%% of the download\n", shaSeconds, megabytes / shaSeconds,
              100.0 * shaSeconds / download);
  std::printf("MD5 pass (always)   %8.3f s  %7.1f MB/s\n", md5Seconds, megabytes / md5Seconds);
  // The signature's cost is the side-by-side time minus the MD5-only time: for example, 1.9 s
  // against 1.2 s adds 0.7 s.
  std::printf(
      "MD5 + SHA-256 side by side (the check as run) %8.3f s: the signature adds %.3f s = %.1f%% of the download\n",
      bothSeconds, bothSeconds - md5Seconds, 100.0 * (bothSeconds - md5Seconds) / download);
  std::printf("Ed25519 verify      %8.6f s\n", verifySeconds);
  server.Stop();
  update::RemoveTree(scratch);
  return 0;
}
