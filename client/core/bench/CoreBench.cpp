// Figures of the client core: parsing and storing a page of 50 records, 50
// concurrent thumbnail downloads from the reference server, and the idle CPU
// of a running core.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/times.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <memory>

#include "core/CatalogueParser.h"
#include "core/ConfigModule.h"
#include "core/CoreModule.h"
#include "core/DataModule.h"
#include "core/DownloaderModule.h"
#include "core/FileUtil.h"
#include "core/HttpModule.h"
#include "platform/encoding.h"
#include "testsupport/reference_server.h"

using namespace lumora;

namespace {

std::string PageBody(int count) {
  std::string body = R"({"errno":0,"errmsg":"","total":5000,"data":[)";
  for (int i = 0; i < count; ++i) {
    std::string id = std::to_string(1000 + i);
    // The first record gets no leading comma, so the array stays valid JSON.
    if (i) body += ",";
    body +=
        R"({"id":)" + id + R"(,"class_id":"3","resolution":"1920x1080","url":"http://127.0.0.1:8480/pictures/lumora_)" +
        id + R"(_1920x1080.jpg","url_thumb":"http://127.0.0.1:8480/pictures/t_)" + id +
        R"(.jpg","url_mid":"http://127.0.0.1:8480/pictures/m_)" + id +
        R"(.jpg","create_time":"2024-01-01 00:00:00","update_time":"2024-01-02 00:00:00","class":"风景","tag":"山 水 蓝天",)"
        R"("img_1_2":"a_)" +
        id + R"(.jpg","img_1_3":"b_)" + id + R"(.jpg","img_1_6":"c_)" + id + R"(.jpg","img_1_7":"d_)" + id +
        R"(.jpg","img_2_1":"e_)" + id + R"(.jpg"})";
  }
  return body + "]}";
}

// The process id in the name keeps concurrent runs apart; create_directories also succeeds when
// the directory already exists.
std::string TempDir(const char* tag) {
  std::string dir =
      std::filesystem::temp_directory_path().string() + "/lumora-bench-" + tag + "-" + std::to_string(getpid());
  std::filesystem::create_directories(dir);
  return dir;
}

// Each iteration parses the same body and stores its records into one CDataModule that lives
// across all iterations.
void BM_ParseAndStorePage50(benchmark::State& state) {
  const std::string body = PageBody(50);
  CDataModule data(nullptr);
  for (auto _ : state) {
    auto page = lumora::ParseWallpaperPageBody(body);
    data.StoreWallpapers(page.records);
    // Keeps the parse result from being optimized away.
    benchmark::DoNotOptimize(page.records.data());
  }
  // Throughput is counted in body bytes parsed, the body size times the iterations.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * body.size());
}
BENCHMARK(BM_ParseAndStorePage50);

// ru_maxrss is the process's peak resident size, which Linux gives in kilobytes; being a peak, it
// never goes down.
long PeakRssKb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

void BM_FiftyConcurrentThumbnails(benchmark::State& state) {
  // One server for all iterations; stopped when the program ends.
  static lumora::testing::ReferenceServer referenceServer;
  lumora::testing::ReferenceServer* server = &referenceServer;
  // The page is fetched once, outside timing; the run is skipped if it has no records.
  auto page = lumora::ParseWallpaperPageBody(server->Get("api/getwallpaper?classid=1&start=0&count=50").body);
  if (!page.ok || page.records.empty()) {
    state.SkipWithError("no page from the reference server");
    return;
  }
  std::string dir = TempDir("thumbs");
  long rssBefore = PeakRssKb();
  for (auto _ : state) {
    // Clearing the directory and building the downloader stay out of the measured time, so each
    // timed span starts with an empty directory.
    state.PauseTiming();
    for (auto& e : std::filesystem::directory_iterator(dir)) std::filesystem::remove(e.path());
    CDownloaderModule downloader(nullptr);
    std::atomic<int> done{0}, failed{0};
    // Counts every completion and, separately, those with a nonzero failure flag; the counters are
    // atomic because the waiting loop reads them while the callback updates them.
    auto c = downloader.ConnectDownloaded([&](int, std::wstring, int f, std::wstring, std::wstring, int) {
      if (f) ++failed;
      ++done;
    });
    state.ResumeTiming();
    int n = 0;
    for (int i = 0; i < 50; ++i) {
      // With fewer than 50 records, i modulo the count reuses them (20 records: downloads 20 to 39
      // reuse records 0 to 19), but the i prefix keeps every file name distinct.
      const auto& r = page.records[i % page.records.size()];
      downloader.Download(r.url_thumb.empty() ? r.url_mid : r.url_thumb, platform::Utf8ToWide(dir),
                          std::to_wstring(i) + L"_" + lumora::LastSegment(r.url_mid), r.id, 5002);
      ++n;
    }
    while (done < n) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    state.PauseTiming();
    if (failed) state.SkipWithError("a download failed");
    // Stops the callback, which refers to done and failed, before the iteration's locals go.
    c.disconnect();
    state.ResumeTiming();
  }
  state.counters["peak_rss_kb"] = static_cast<double>(PeakRssKb());
  // Growth of the peak resident size over the whole run.
  state.counters["rss_growth_kb"] = static_cast<double>(PeakRssKb() - rssBefore);
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_FiftyConcurrentThumbnails)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// CPU time the process uses while a core sits idle (automatic change off).
void BM_IdleCoreCpu(benchmark::State& state) {
  std::string dir = TempDir("idle");
  // Set before the core is built, so its data goes into the throwaway directory.
  setenv("XDG_DATA_HOME", dir.c_str(), 1);
  CoreOptions o = CoreOptions::Defaults();
  o.configPath = dir + "/config.ini";
  auto core = std::make_unique<CCoreModule>(o);
  core->GetConfig()->GetSavePath();
  for (auto _ : state) {
    tms before{}, after{};
    times(&before);
    std::this_thread::sleep_for(std::chrono::seconds(5));
    times(&after);
    double ticks = static_cast<double>((after.tms_utime - before.tms_utime) + (after.tms_stime - before.tms_stime));
    // User plus system clock ticks over the five-second sleep, as a percentage: 50 ticks at 100
    // per second is 0.5 s, or 10 %.
    state.counters["cpu_percent"] = 100.0 * ticks / sysconf(_SC_CLK_TCK) / 5.0;
  }
  // The core goes before its directory is removed.
  core.reset();
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_IdleCoreCpu)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
