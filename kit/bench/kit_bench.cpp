// How fast the kit builds, lays out and paints a window the size of the
// client's main window (900 x 667, 200 controls, 20 pictures; also at scale 2), and how fast a
// 500-item list is laid out again when it scrolls. Headless host.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <string>
#include <vector>

#include "kit/UIlib.h"
#include "kit/host/HeadlessHost.h"

using namespace kit;

namespace {

// Encodes 20 solid-colour 160x120 PNGs once per process and registers them as resources 1000 to
// 1019 of type "PNG", so layouts can refer to them by id. The static makes later calls return the
// same vector without registering again.
std::vector<std::string>& Pictures() {
  static std::vector<std::string> pictures = [] {
    std::vector<std::string> out;
    for (int i = 0; i < 20; ++i) {
      cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 160, 120);
      cairo_t* cr = cairo_create(s);
      // Colours come from i % 5 and i % 3, so they repeat after 15 pictures.
      cairo_set_source_rgb(cr, (i % 5) / 5.0, (i % 3) / 3.0, 0.5);
      cairo_paint(cr);
      cairo_destroy(cr);
      std::string bytes;
      cairo_surface_write_to_png_stream(
          s,
          [](void* c, const unsigned char* d, unsigned int n) {
            // The stream callback appends each chunk to the std::string passed as its closure.
            static_cast<std::string*>(c)->append(reinterpret_cast<const char*>(d), n);
            return CAIRO_STATUS_SUCCESS;
          },
          &bytes);
      cairo_surface_destroy(s);
      out.push_back(bytes);
    }
    for (int i = 0; i < 20; ++i) RegisterResource(1000 + i, L"PNG", out[i].data(), out[i].size());
    return out;
  }();
  return pictures;
}

// 20 rows of a picture and nine controls: 200 controls, 20 pictures.
std::wstring MainWindowLayout() {
  std::wstring xml =
      L"<Window size='900,667' caption='0,0,0,65'><Font id='0' name='微软雅黑' size='12'/>"
      L"<VerticalLayout bkcolor='#FFF0F0F0' inset='8,8,8,8' childpadding='2'>";
  // Each row holds a picture, three labels, three buttons, two options and one plain control, 10
  // in all, so 20 rows give 200 controls.
  for (int row = 0; row < 20; ++row) {
    xml += L"<HorizontalLayout height='30' childpadding='4'>";
    xml +=
        L"<Control width='40' bkimage=\"res='" + std::to_wstring(1000 + row) + L"' restype='png' corner='4,4,4,4'\"/>";
    for (int i = 0; i < 3; ++i) xml += L"<Label width='90' text='壁纸分类 " + std::to_wstring(i) + L"' font='0'/>";
    for (int i = 0; i < 3; ++i)
      xml += L"<Button width='80' text='设置' bkcolor='#FF2D8CF0' hotbkcolor='#FF5CADFF' textcolor='#FFFFFFFF'/>";
    // Both options of a row share group gN, so each row forms its own option group.
    xml += L"<Option width='60' group='g" + std::to_wstring(row) + L"' text='选项' selectedbkcolor='#FFCCE6FF'/>";
    xml += L"<Option width='60' group='g" + std::to_wstring(row) + L"' text='选项'/>";
    xml += L"<Control bkcolor='#FFFFFFFF' bordersize='1' bordercolor='#FFDDDDDD'/>";
    xml += L"</HorizontalLayout>";
  }
  return xml + L"</VerticalLayout></Window>";
}

// GetSkinFile hands the layout markup to the base class, with an empty skin folder.
class BenchWindow : public WindowImplBase {
 public:
  explicit BenchWindow(std::wstring xml) : m_xml(std::move(xml)) {}
  LPCTSTR GetWindowClassName() const override { return L"Bench"; }
  CDuiString GetSkinFolder() override { return L""; }
  CDuiString GetSkinFile() override { return m_xml; }

 private:
  std::wstring m_xml;
};

// Each iteration builds a new window from the markup and lays it out once; DoNotOptimize keeps the
// root pointer alive.
void BM_BuildAndLayoutMainWindow(benchmark::State& state) {
  // Install and Pictures run before timing; Pictures registers resources only on its first call.
  HeadlessHost::Install();
  Pictures();
  const std::wstring xml = MainWindowLayout();
  for (auto _ : state) {
    BenchWindow w(xml);
    w.Create(nullptr, L"bench", WS_POPUP, 0);
    w.GetPaintManager().UpdateLayout();
    benchmark::DoNotOptimize(w.GetPaintManager().GetRoot());
  }
}
BENCHMARK(BM_BuildAndLayoutMainWindow)->Unit(benchmark::kMillisecond);

void BM_LayoutMainWindow(benchmark::State& state) {
  HeadlessHost::Install();
  Pictures();
  BenchWindow w(MainWindowLayout());
  w.Create(nullptr, L"bench", WS_POPUP, 0);
  CPaintManagerUI& pm = w.GetPaintManager();
  for (auto _ : state) {
    // Marking the root each iteration gives every UpdateLayout a full layout to do.
    pm.GetRoot()->NeedUpdate();
    pm.UpdateLayout();
  }
}
BENCHMARK(BM_LayoutMainWindow)->Unit(benchmark::kMicrosecond);

// A full repaint at `scale` device pixels per layout pixel (2: GDK_SCALE=2),
// drawn in layout pixels.
void RepaintMainWindow(benchmark::State& state, int scale) {
  HeadlessHost::Install();
  Pictures();
  BenchWindow w(MainWindowLayout());
  w.Create(nullptr, L"bench", WS_POPUP, 0);
  CPaintManagerUI& pm = w.GetPaintManager();
  // The surface is sized in device pixels, and the device scale lets painting use the 900x667
  // layout coordinates; at scale 2 the surface is 1800x1334.
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 900 * scale, 667 * scale);
  cairo_surface_set_device_scale(surface, scale, scale);
  for (auto _ : state) {
    cairo_t* cr = cairo_create(surface);
    // Paints the whole window into a fresh context; the flush makes cairo finish pending drawing
    // before the next iteration.
    pm.Render(cr, RECT{0, 0, 900, 667});
    cairo_destroy(cr);
    cairo_surface_flush(surface);
  }
  cairo_surface_destroy(surface);
}

void BM_FullRepaintMainWindow(benchmark::State& state) { RepaintMainWindow(state, 1); }
BENCHMARK(BM_FullRepaintMainWindow)->Unit(benchmark::kMillisecond);

void BM_FullRepaintMainWindowAtScale2(benchmark::State& state) { RepaintMainWindow(state, 2); }
BENCHMARK(BM_FullRepaintMainWindowAtScale2)->Unit(benchmark::kMillisecond);

void BM_RelayoutListOf500OnScroll(benchmark::State& state) {
  HeadlessHost::Install();
  // 500 items at 30 pixels each give 15000 pixels of content in a 500-pixel window.
  BenchWindow w(L"<Window size='600,500'><List name='list' header='hidden' vscrollbar='true'/></Window>");
  w.Create(nullptr, L"bench", WS_POPUP, 0);
  CPaintManagerUI& pm = w.GetPaintManager();
  auto* list = static_cast<CListUI*>(pm.FindControl(L"list"));
  for (int i = 0; i < 500; ++i) {
    auto* item = new CListContainerElementUI;
    item->SetFixedHeight(30);
    auto* label = new CLabelUI;
    // Every row has the same text, so only layout work differs between scroll positions.
    label->SetText(L"第 N 行：壁纸");
    item->Add(label);
    list->Add(item);
  }
  pm.UpdateLayout();
  int pos = 0;
  for (auto _ : state) {
    // Steps by 90 and wraps below the 15000-pixel content height; after 155 steps, 13950 becomes
    // 14040 % 14000 = 40.
    pos = (pos + 90) % 14000;
    list->SetScrollPos(SIZE{0, pos});
    pm.UpdateLayout();
  }
}
BENCHMARK(BM_RelayoutListOf500OnScroll)->Unit(benchmark::kMicrosecond);

}  // namespace

// Supplies main, which runs every registered benchmark.
BENCHMARK_MAIN();
