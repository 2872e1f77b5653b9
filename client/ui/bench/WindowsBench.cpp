// Figures of the client's windows: the preview opened on a cached picture
// until the big picture is drawn, "next" until the next one is drawn (both on
// the headless host), and a pendant click until the X11 root wallpaper
// changes (needs DISPLAY; the picture is in the change folder already).
#include <benchmark/benchmark.h>
#include <cairo.h>
#include <xcb/xcb.h>

#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/ConfigModule.h"
#include "core/CoreModule.h"
#include "core/DataModule.h"
#include "core/DownloaderModule.h"
#include "core/HttpModule.h"
#include "core/PictureUrl.h"
#include "platform/encoding.h"
#include "core/FileUtil.h"
#include "kit/host/HeadlessHost.h"
#include "main/MainUI.h"
#include "testsupport/reference_server.h"
#include "windows/CheckBigPicUI.h"
#include "windows/ClientWindows.h"
#include "windows/PendantUI.h"

using namespace lumora;

using lumora::testing::ReferenceServer;

namespace {

// A private home for one case: settings, known folders and registry in a
// temporary directory, removed afterwards.
class TempHome {
 public:
  explicit TempHome(const std::string& tag) {
    const char* base = std::getenv("LUMORA_TEST_DATA");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/client-ui-bench-" + tag + "-XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (mkdtemp(buf.data())) dir_ = buf.data();
    for (const char* sub : {"/data", "/config", "/program"}) std::filesystem::create_directories(dir_ + sub);
    setenv("XDG_DATA_HOME", (dir_ + "/data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (dir_ + "/config").c_str(), 1);
    setenv("LUMORA_REGISTRY_DIR", (dir_ + "/registry").c_str(), 1);
  }
  ~TempHome() {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  CoreOptions Options(const std::string& baseUrl) const {
    CoreOptions o;
    o.programDir = dir_ + "/program";
    o.programPath = dir_ + "/program/lumora";
    o.configPath = dir_ + "/program/config.ini";
    o.catalogueUrl = baseUrl;
    o.updateUrl = baseUrl;
    o.statisticsUrl = baseUrl;
    return o;
  }

 private:
  std::string dir_;
};

// Polls the predicate every millisecond until it holds or the time is up.
bool WaitUntil(const std::function<bool()>& ready, int timeoutMs) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < end) {
    if (ready()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return ready();
}

// One page of class 1 with every big picture in the cache.
struct CachedPage {
  std::vector<lumora_bizhi_struct> records;
  int total = 0;
};

CachedPage LoadPage(CCoreModule& core) {
  CachedPage page;
  std::mutex lock;
  bool done = false;
  auto c = core.GetHttp()->ConnectWallpaperPage(
      [&](std::vector<lumora_bizhi_struct> records, int total, int, int, int, int) {
        std::lock_guard<std::mutex> g(lock);
        page.records = std::move(records);
        page.total = total;
        done = true;
      });
  core.GetHttp()->RequestWallpapers(1, L"", kReqGridPage, -1, 0, 10);
  WaitUntil(
      [&] {
        std::lock_guard<std::mutex> g(lock);
        return done;
      },
      20000);
  c.disconnect();
  core.GetData()->StoreWallpapers(page.records);
  const std::wstring big = core.GetConfig()->GetBigPath();
  for (const auto& r : page.records) core.GetDownloader()->Download(r.url, big, lumora::LastSegment(r.url), r.id, 5002);
  WaitUntil([&] { return core.GetDownloader()->RunningWorkers() == 0; }, 30000);
  return page;
}

void Draw(kit::HeadlessHost& host, HWND hWnd) { cairo_surface_destroy(host.Render(hWnd)); }

void BM_PreviewOpenOnCachedPicture(benchmark::State& state) {
  ReferenceServer server;
  TempHome home("bench-preview");
  kit::HeadlessHost& host = kit::HeadlessHost::Install();
  auto core = CCoreModule::Create(home.Options(server.BaseUrl()));
  CachedPage page = LoadPage(*core);
  for (auto _ : state) {
    CCheckBigPicUI preview(page.records[3].id, page.total, 0, 1, -1);
    preview.Create(nullptr, CCheckBigPicUI::kClassName, WS_VISIBLE | WS_OVERLAPPEDWINDOW, 0, 0, 0, 600, 320);
    Draw(host, preview.GetHWND());
    state.PauseTiming();
    kit::DestroyWindow(preview.GetHWND());
    state.ResumeTiming();
  }
  core.reset();
  CCoreModule::Release();
}
BENCHMARK(BM_PreviewOpenOnCachedPicture)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_PreviewNextOnCachedPicture(benchmark::State& state) {
  ReferenceServer server;
  TempHome home("bench-next");
  kit::HeadlessHost& host = kit::HeadlessHost::Install();
  auto core = CCoreModule::Create(home.Options(server.BaseUrl()));
  CachedPage page = LoadPage(*core);
  CCheckBigPicUI preview(page.records[0].id, page.total, 0, 1, -1);
  preview.Create(nullptr, CCheckBigPicUI::kClassName, WS_VISIBLE | WS_OVERLAPPEDWINDOW, 0, 0, 0, 600, 320);
  Draw(host, preview.GetHWND());
  int step = 0;
  for (auto _ : state) {
    // Within the page: right to the ninth record, then back to the first.
    if (step++ % 16 < 8) preview.Next();
    else preview.Previous();
    host.AdvanceClock(20);  // the slide
    Draw(host, preview.GetHWND());
  }
  kit::DestroyWindow(preview.GetHWND());
  core.reset();
  CCoreModule::Release();
}
BENCHMARK(BM_PreviewNextOnCachedPicture)->Unit(benchmark::kMillisecond)->Iterations(32);

// The root window's _XROOTPMAP_ID, read on a connection of our own.
uint32_t RootPixmap(xcb_connection_t* c, xcb_window_t root, xcb_atom_t atom) {
  auto* reply = xcb_get_property_reply(c, xcb_get_property(c, 0, root, atom, XCB_ATOM_PIXMAP, 0, 1), nullptr);
  uint32_t id =
      reply && xcb_get_property_value_length(reply) >= 4 ? *static_cast<uint32_t*>(xcb_get_property_value(reply)) : 0;
  free(reply);
  return id;
}

// What the root wallpaper shows: its pixmap and a few pixels of it (the
// backend may hand out the same pixmap id again). Empty while the pixmap
// cannot be read: the backend frees the previous one just before it
// publishes the next.
std::vector<uint32_t> RootLook(xcb_connection_t* c, xcb_window_t root, xcb_atom_t atom) {
  const uint32_t pixmap = RootPixmap(c, root, atom);
  std::vector<uint32_t> look{pixmap};
  if (!pixmap) return look;
  for (int16_t x : {100, 700, 1300, 1800}) {
    xcb_generic_error_t* error = nullptr;
    auto* image =
        xcb_get_image_reply(c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, x, 500, 1, 1, ~0u), &error);
    const bool read = image && !error && xcb_get_image_data_length(image) >= 4;
    if (read) look.push_back(*reinterpret_cast<uint32_t*>(xcb_get_image_data(image)));
    free(image);
    free(error);
    if (!read) return {};
  }
  return look;
}

// Each click's page is answered with two records of a page whose pictures are
// all in the change folder already, and neither was applied before: the pick
// is a cached picture, applied at once (a picture still to be downloaded or a
// recent name would not be a cached click). The folder holds more than the
// reserve, so the pendant asks for no reserve pages while it is timed.
void BM_PendantClickToRootWallpaper(benchmark::State& state) {
  if (!std::getenv("DISPLAY")) {
    state.SkipWithError("needs DISPLAY");
    return;
  }
  setenv("LUMORA_WALLPAPER_BACKEND", "x11", 1);
  ReferenceServer server;
  TempHome home("bench-pendant");
  kit::HeadlessHost& host = kit::HeadlessHost::Install();
  auto core = CCoreModule::Create(home.Options(server.BaseUrl()));
  // Classes known, as a while after start.
  std::atomic<bool> classes{false};
  auto c = core->GetHttp()->ConnectClassList([&](std::vector<lumora_class_struct>* list) {
    core->GetData()->StoreClasses(*list);
    delete list;
    classes = true;
  });
  core->GetHttp()->RequestAllClass();
  WaitUntil([&] { return classes.load(); }, 20000);
  c.disconnect();

  // One page of class 1, every picture of it in the change folder.
  std::vector<lumora_bizhi_struct> records;
  {
    std::mutex lock;
    bool done = false;
    auto p =
        core->GetHttp()->ConnectWallpaperPage([&](std::vector<lumora_bizhi_struct> page, int, int, int, int, int code) {
          if (code != kReqGridPage) return;
          std::lock_guard<std::mutex> g(lock);
          records = std::move(page);
          done = true;
        });
    core->GetHttp()->RequestWallpapers(1, L"", kReqGridPage, -1, 0, CQuickChange::kPageSize);
    WaitUntil(
        [&] {
          std::lock_guard<std::mutex> g(lock);
          return done;
        },
        20000);
    p.disconnect();
  }
  const std::wstring change = core->GetConfig()->GetChangePath();
  for (const auto& r : records) {
    const std::wstring url = SelectPictureUrl(r);
    core->GetDownloader()->Download(url, change, lumora::LastSegment(url), r.id, kReqGridPicture);
  }
  auto allCached = [&] {
    for (const auto& r : records)
      if (!lumora::FileExists(change + L"/" + lumora::LastSegment(SelectPictureUrl(r)))) return false;
    return true;
  };
  WaitUntil([&] { return allCached() && core->GetDownloader()->RunningWorkers() == 0; }, 60000);
  if (records.size() < 2 * static_cast<size_t>(state.max_iterations + 1) || !allCached()) {
    state.SkipWithError("the change folder was not stocked");
    core.reset();
    CCoreModule::Release();
    return;
  }
  // The answer to the next page request: records 2i and 2i+1 of that page.
  auto armPage = [&](int i) {
    const std::string body = server.Get("api/getwallpaper?classid=1&start=" + std::to_string(2 * i) + "&count=2").body;
    for (int k : {2 * i, 2 * i + 1})
      if (body.find(platform::WideToUtf8(lumora::LastSegment(SelectPictureUrl(records[k])))) == std::string::npos)
        return false;
    server.AnswerNextWith("api/getwallpaper", 1, body);
    return true;
  };

  CPendantUI pendant;
  pendant.CreatePendant();
  host.AdvanceClock(1000);  // placed, shown, the reserve counted
  // Open while timed: the backend's connections come and go, and an X server
  // resets (root pixmap and properties gone) when its last client leaves.
  xcb_connection_t* x = xcb_connect(nullptr, nullptr);
  xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(x)).data->root;
  auto* atomReply = xcb_intern_atom_reply(x, xcb_intern_atom(x, 0, 13, "_XROOTPMAP_ID"), nullptr);
  const xcb_atom_t atom = atomReply ? atomReply->atom : 0;
  free(atomReply);
  std::vector<uint32_t> before = RootLook(x, root, atom);
  int click = 0;
  if (!armPage(click)) state.SkipWithError("the page's records changed order");
  for (auto _ : state) {
    if (!host.ClickControl(pendant.GetHWND(), L"setbz")) {
      state.SkipWithError("no pendant button");
      break;
    }
    const bool changed = WaitUntil(
        [&] {
          host.AdvanceClock(1);
          const std::vector<uint32_t> now = RootLook(x, root, atom);
          return !now.empty() && now != before;
        },
        10000);
    state.PauseTiming();
    // The drop and the rise run on the virtual clock; the button is enabled again after them.
    host.AdvanceClock(2000);
    before = RootLook(x, root, atom);
    const bool armed = changed && armPage(++click);
    state.ResumeTiming();
    if (!changed) {
      state.SkipWithError("the root wallpaper did not change");
      break;
    }
    if (!armed) {
      state.SkipWithError("the page's records changed order");
      break;
    }
  }
  xcb_disconnect(x);
  kit::DestroyWindow(pendant.GetHWND());
  core.reset();
  CCoreModule::Release();
}
BENCHMARK(BM_PendantClickToRootWallpaper)->Unit(benchmark::kMillisecond)->Iterations(20)->UseRealTime();

}  // namespace

// The reference server is found through LUMORA_BIN_DIR; by default it is the
// benchmark's own directory (bin/ of the build).
int main(int argc, char** argv) {
  if (!std::getenv("LUMORA_BIN_DIR")) {
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) setenv("LUMORA_BIN_DIR", self.parent_path().c_str(), 1);
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
