// Downloads one URL with CToolsDownload and reports every state on stdout.
//   downloader_fetch URL PATH [CONNECTIONS] [RETRY_DELAY_MS] [MAX_RETRIES]
// Exit code: the final state (7 complete, 8 error, 9 cancelled); 2 on bad use.
// Used by the tests (a download killed half-way) and the benchmark.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/resource.h>

#include "downloader/ToolsDownload.h"

using namespace update::downloader;

namespace {

int OnState(DownloadState state, void* userData) {
  const auto* download = static_cast<const CToolsDownload*>(userData);
  std::printf("state %d %s received %lld of %lld\n", static_cast<int>(state), DownloadStateName(state),
              static_cast<long long>(download->GetReceivedSize()),
              static_cast<long long>(download->GetContentLength()));
  std::fflush(stdout);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s URL PATH [CONNECTIONS] [RETRY_DELAY_MS] [MAX_RETRIES]\n", argv[0]);
    return 2;
  }
  CToolsDownload download;
  download.Reset();
  download.SetUrl(std::string(argv[1]));
  download.SetLocalPath(std::string(argv[2]));
  if (argc > 3) download.SetConnectionCount(std::atoi(argv[3]));
  if (argc > 4) download.SetRetryDelay(std::atoi(argv[4]));
  if (argc > 5) download.SetMaxRetries(std::atoi(argv[5]));
  download.SetCallback(&OnState, &download);
  if (!download.Start()) {
    std::fprintf(stderr, "cannot start %s\n", argv[1]);
    return 2;
  }
  download.WaitAndClose();
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("final %d ranges %d maxrss_kb %ld\n", static_cast<int>(download.GetFinalState()),
              download.GetRangeCount(), usage.ru_maxrss);
  return static_cast<int>(download.GetFinalState());
}
