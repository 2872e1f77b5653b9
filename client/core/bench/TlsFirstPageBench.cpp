// The first page over https against the same over plain http, side by side:
// the reference server on loopback, nginx with a certificate of a throwaway
// CA in front of it. Each round, for each channel, a fresh client core asks
// for the first grid page and then fetches its thumbnails, as the main window
// does before it draws; new connections each round, so every TLS handshake is
// counted. Prints the medians.
//   client_core_tls_bench [ROUNDS=9] [THUMBNAILS=10]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "Collectors.h"
#include "TestEnv.h"
#include "TestServers.h"
#include "core/CoreModule.h"
#include "platform/encoding.h"
#include "platform/folders.h"
#include "testsupport/reference_server.h"

using namespace lumora;
using namespace lumora::testing;

namespace {

using Clock = std::chrono::steady_clock;

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

struct Channel {
  const char* name;
  std::string base;
  std::vector<double> pageMs, drawnMs;
  bool ok = true;
};

// One start: the page, then its thumbnails. False when anything failed.
bool FirstPage(Channel& c, const std::string& folder, int thumbnails) {
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  const auto start = Clock::now();
  CHttpModule http(nullptr, c.base);
  CatalogueCollector pages(&http);
  http.RequestWallpapers(3, L"", kReqGridPage, -1, 0, thumbnails);
  if (!pages.WaitEvents(1, 30000) || pages.Pages().size() != 1) return false;
  c.pageMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  const auto records = pages.Pages()[0].records;
  CDownloaderModule downloader(nullptr);
  DownloadCollector downloads(&downloader);
  int id = 0;
  for (const lumora_bizhi_struct& record : records)
    downloader.Download(record.url_thumb, platform::Utf8ToWide(folder), std::to_wstring(++id) + L".jpg", id,
                        kReqGridPage);
  if (!downloads.Wait(records.size(), 30000)) return false;
  for (const DownloadEvent& e : downloads.Events())
    if (e.failed) return false;
  c.drawnMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 9;
  const int thumbnails = argc > 2 ? std::atoi(argv[2]) : 10;
  ::setenv("LUMORA_BIN_DIR", platform::ProgramDirectory().c_str(), 0);  // the reference server is beside it
  downloadertest::ScratchDir scratch("tls-first-page");
  downloadertest::TestCa ca(scratch.path());
  ReferenceServer server;
  downloadertest::TlsFront front(scratch.path(), ca, server.Port());
  if (!ca.ok() || !front.ok()) {
    std::fprintf(stderr, "openssl or nginx did not start\n");
    return 2;
  }
  ::setenv("SSL_CERT_FILE", ca.Ca().c_str(), 1);
  TempHome home("tls-first-page");
  Channel channels[] = {{"http", server.BaseUrl(), {}, {}}, {"https", front.Url("good"), {}, {}}};
  for (int round = 0; round <= rounds; ++round) {
    for (Channel& c : channels) {
      const bool ok = FirstPage(c, home.Dir() + "/thumbs", thumbnails);
      c.ok = c.ok && ok;
      if (round == 0 && ok) {  // the first round warms both servers up and is left out
        c.pageMs.clear();
        c.drawnMs.clear();
      }
    }
  }
  std::printf("first grid page and its %d thumbnails over loopback, fresh connections, median of %d runs\n", thumbnails,
              rounds);
  for (const Channel& c : channels)
    std::printf("%-6s page %7.1f ms   page + thumbnails %7.1f ms%s\n", c.name, Median(c.pageMs), Median(c.drawnMs),
                c.ok ? "" : "  FAILED");
  std::printf("https takes %.1f ms (%.0f %%) longer to the drawn page\n",
              Median(channels[1].drawnMs) - Median(channels[0].drawnMs),
              (Median(channels[1].drawnMs) / Median(channels[0].drawnMs) - 1) * 100);
  return channels[0].ok && channels[1].ok ? 0 : 1;
}
