// Figures of the client's windows: the preview opened on a cached picture
// until the big picture is drawn, "next" until the next one is drawn (both on
// the headless host), and a pendant click until the X11 root wallpaper
// changes (needs DISPLAY; the picture is in the change folder already).
#include <benchmark/benchmark.h>
#include <cairo.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <vector>

#include "../../core/tests/TestEnv.h"
#include "ConfigModule.h"
#include "CoreModule.h"
#include "DataModule.h"
#include "DownloaderModule.h"
#include "HttpModule.h"
#include "PictureUrl.h"
#include "FileUtil.h"
#include "kit/host/HeadlessHost.h"
#include "main/MainUI.h"
#include "testsupport/reference_server.h"
#include "windows/CheckBigPicUI.h"
#include "windows/ClientWindows.h"
#include "windows/PendantUI.h"

using namespace lumora::testing;

namespace {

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
  WaitUntil([&] { std::lock_guard<std::mutex> g(lock); return done; }, 20000);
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
    if (step++ % 16 < 8) preview.Next(); else preview.Previous();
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
  uint32_t id = reply && xcb_get_property_value_length(reply) >= 4 ? *static_cast<uint32_t*>(xcb_get_property_value(reply)) : 0;
  free(reply);
  return id;
}

// What the root wallpaper shows: its pixmap and a few pixels of it (the
// backend may hand out the same pixmap id again).
std::vector<uint32_t> RootLook(xcb_connection_t* c, xcb_window_t root, xcb_atom_t atom) {
  const uint32_t pixmap = RootPixmap(c, root, atom);
  std::vector<uint32_t> look{pixmap};
  if (!pixmap) return look;
  for (int16_t x : {100, 700, 1300, 1800}) {
    auto* image = xcb_get_image_reply(
        c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, x, 500, 1, 1, ~0u), nullptr);
    look.push_back(image && xcb_get_image_data_length(image) >= 4 ? *reinterpret_cast<uint32_t*>(xcb_get_image_data(image)) : 0);
    free(image);
  }
  return look;
}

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
  // Classes known and the change folder stocked, as a while after start.
  bool classes = false;
  auto c = core->GetHttp()->ConnectClassList([&](std::vector<lumora_class_struct>* list) {
    core->GetData()->StoreClasses(*list);
    delete list;
    classes = true;
  });
  core->GetHttp()->RequestAllClass();
  WaitUntil([&] { return classes; }, 20000);
  CPendantUI pendant;
  pendant.CreatePendant();
  WaitUntil([&] {
    host.AdvanceClock(50);
    return pendant.QuickChange().ReserveCount() >= 7;
  }, 60000);
  xcb_connection_t* x = xcb_connect(nullptr, nullptr);
  xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(x)).data->root;
  auto* atomReply = xcb_intern_atom_reply(x, xcb_intern_atom(x, 0, 13, "_XROOTPMAP_ID"), nullptr);
  const xcb_atom_t atom = atomReply ? atomReply->atom : 0;
  free(atomReply);
  for (auto _ : state) {
    const std::vector<uint32_t> before = RootLook(x, root, atom);
    pendant.ChangeNow();
    const bool changed = WaitUntil([&] {
      host.AdvanceClock(1);
      return RootLook(x, root, atom) != before;
    }, 10000);
    if (!changed) state.SkipWithError("the root wallpaper did not change");
  }
  xcb_disconnect(x);
  c.disconnect();
  kit::DestroyWindow(pendant.GetHWND());
  core.reset();
  CCoreModule::Release();
}
BENCHMARK(BM_PendantClickToRootWallpaper)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
