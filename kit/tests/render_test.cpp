// Image strings, nine-part drawing checked by pixels, picture sources
// (file, zip, compiled resource), broken pictures, GIF frames and text measurement.
#include <gtest/gtest.h>
#include <cstring>
#include <minizip/zip.h>
#include <zlib.h>

#include "KitTestUtil.h"
#include "kit/render/Image.h"

using namespace kittest;

namespace {

// Compares two RECTs field by field for EXPECT_TRUE; used for the three rectangles that
// TDrawInfo::Parse fills.
bool SameRect(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

TEST(ImageString, ParsesEveryForm) {
  struct Case {
    const wchar_t* text;
    const wchar_t* file;
    const wchar_t* type;
    RECT source, dest, corner;
    BYTE fade;
    DWORD mask;
  } cases[] = {
      {L"bk.png", L"bk.png", L"", {}, {}, {}, 255, 0},
      {L"file='a b.png' corner='4,5,6,7'", L"a b.png", L"", {}, {}, {4, 5, 6, 7}, 255, 0},
      {L"res='208' restype='png' source='0,0,24,24' dest='5,3,29,27'",
       L"208",
       L"png",
       {0, 0, 24, 24},
       {5, 3, 29, 27},
       {},
       255,
       0},
      {L"file=\"x.png\" mask='#FFFF00FF' fade='128'", L"x.png", L"", {}, {}, {}, 128, 0xFFFF00FF},
      {L"file='x.png' fade='999' source='1,2'", L"x.png", L"", {1, 2, 0, 0}, {}, {}, 255, 0},
      {L"", L"", L"", {}, {}, {}, 255, 0},
      {L"file='unterminated", L"", L"", {}, {}, {}, 255, 0},
  };
  // Traced cases. A bare name is the file. Quotes may be single or double and may hold spaces. res
  // fills the file field and restype the type. fade='999' leaves the default 255. source='1,2'
  // fills only left and top. An empty string and an unterminated quote both give an empty file.
  // Untouched fields stay {}, with fade 255 and mask 0.
  for (const Case& c : cases) {
    TDrawInfo info = TDrawInfo::Parse(c.text);
    // SCOPED_TRACE adds the image string to every failure in this iteration.
    SCOPED_TRACE(WideToUtf8(c.text));
    EXPECT_EQ(info.sFile, c.file);
    EXPECT_EQ(info.sResType, c.type);
    EXPECT_TRUE(SameRect(info.rcSource, c.source));
    EXPECT_TRUE(SameRect(info.rcDest, c.dest));
    EXPECT_TRUE(SameRect(info.rcCorner, c.corner));
    EXPECT_EQ(info.uFade, c.fade);
    EXPECT_EQ(info.dwMask, c.mask);
  }
}

// 30 x 30: red 10-px corners, green edges, blue middle.
std::string NinePartPng() {
  // Painted in layers: green over everything, then blue over the 10..20 square, then the four red
  // corners at x and y of 0 and 20, filled as one path. Green is left only on the four edge
  // strips.
  return MakePng(30, 30, [](cairo_t* cr) {
    cairo_set_source_rgb(cr, 0, 1, 0);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, 0, 0, 1);
    cairo_rectangle(cr, 10, 10, 10, 10);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 1, 0, 0);
    for (int x : {0, 20})
      for (int y : {0, 20}) cairo_rectangle(cr, x, y, 10, 10);
    cairo_fill(cr);
  });
}

class Render : public ::testing::Test {
 protected:
  // Each test gets the host and a scratch folder dir/render. mkdir -p reuses a folder left from an
  // earlier run instead of failing.
  void SetUp() override {
    host = &HeadlessHost::Install();
    dir = ScratchDir() + "/render";
    ASSERT_EQ(system(("mkdir -p '" + dir + "'").c_str()), 0);
  }
  // Builds a window from xml with dir as its folder and renders it; the caller destroys the
  // surface. Passing keep hands the window to the caller so it outlives the call; otherwise it is
  // destroyed on return.
  cairo_surface_t* RenderXml(const std::wstring& xml, std::unique_ptr<XmlWindow>* keep = nullptr) {
    auto w = std::make_unique<XmlWindow>(xml, Utf8ToWide(dir));
    EXPECT_NE(w->CreateAt(), nullptr);
    cairo_surface_t* s = host->Render(*w);
    if (keep) *keep = std::move(w);
    return s;
  }
  HeadlessHost* host = nullptr;
  std::string dir;
};

TEST_F(Render, NinePartImageKeepsCornersAndStretchesTheRest) {
  // The window is 200x120 and the control 200x100 with 10 px corners. The corners therefore span
  // 0..10 and 190..200 across, and 0..10 and 90..100 down.
  WriteFile(dir + "/nine.png", NinePartPng());
  std::unique_ptr<XmlWindow> w;
  cairo_surface_t* s = RenderXml(
      L"<Window size='200,120'><VerticalLayout bkcolor='#FFFFFFFF'>"
      L"<Control name='c' height='100' bkimage=\"file='nine.png' corner='10,10,10,10'\"/></VerticalLayout></Window>",
      &w);
  ASSERT_NE(s, nullptr);
  // Also written to nine-rendered.png beside the input. This needs the window kept alive, hence
  // &w.
  ASSERT_TRUE(host->RenderToPng(*w, dir + "/nine-rendered.png"));
  EXPECT_EQ(Pixel(s, 2, 2), 0xFFFF0000u);      // top-left corner stays red and 10 px
  EXPECT_EQ(Pixel(s, 12, 2), 0xFF00FF00u);     // top edge
  EXPECT_EQ(Pixel(s, 100, 50), 0xFF0000FFu);   // the middle stretched
  EXPECT_EQ(Pixel(s, 195, 95), 0xFFFF0000u);   // bottom-right corner
  EXPECT_EQ(Pixel(s, 195, 50), 0xFF00FF00u);   // right edge
  // x = 188 lies left of the right edge strip, which starts at 200 - 10 = 190.
  EXPECT_EQ(Pixel(s, 188, 50), 0xFF0000FFu);   // just inside it, the middle
  EXPECT_EQ(Pixel(s, 100, 110), 0xFFFFFFFFu);  // below the control: the layout's white
  cairo_surface_destroy(s);
}

TEST_F(Render, SourceAndDestPickASpriteCellFromACompiledResource) {
  // Two 24 px cells side by side: red at x 0..24 and blue at 24..48.
  static const std::string sprite = MakePng(48, 24, [](cairo_t* cr) {
    cairo_set_source_rgb(cr, 1, 0, 0);
    cairo_rectangle(cr, 0, 0, 24, 24);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 0, 0, 1);
    cairo_rectangle(cr, 24, 0, 24, 24);
    cairo_fill(cr);
  });
  // Registered as resource 208 of type PNG; the XML names it with res='208' restype='png'.
  RegisterResource(208, L"PNG", sprite.data(), sprite.size());
  cairo_surface_t* s = RenderXml(
      L"<Window size='40,40'><VerticalLayout><Control bkimage=\"res='208' restype='png' source='24,0,48,24' "
      L"dest='5,3,29,27'\"/></VerticalLayout></Window>");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(Pixel(s, 10, 10), 0xFF0000FFu);  // the second (blue) cell
  // 0 means fully transparent. The layout has no bkcolor, so only dest 5..29 by 3..27 is painted.
  EXPECT_EQ(Pixel(s, 2, 2), 0u);             // outside dest nothing is drawn
  EXPECT_EQ(Pixel(s, 35, 35), 0u);
  cairo_surface_destroy(s);
}

// A window drawn at scale 2 takes the compiled picture drawn at twice its
// size when there is one (its own pixels, not the plain one's doubled), at
// the plain one's layout size; one without such a form is the plain one.
TEST(RenderAtScale, PicturesDrawnAtTwiceTheirSizeAreChosenAtScaleTwo) {
  // A 10x10 red plain picture; the @2x form below is 20x20.
  static const std::string plain = MakePng(10, 10, [](cairo_t* cr) {
    cairo_set_source_rgb(cr, 1, 0, 0);
    cairo_paint(cr);
  });
  // Stripes one device pixel wide: green and blue.
  static const std::string twice = MakePng(20, 20, [](cairo_t* cr) {
    cairo_set_source_rgb(cr, 0, 0, 1);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, 0, 1, 0);
    for (int x = 0; x < 20; x += 2) cairo_rectangle(cr, x, 0, 1, 20);
    cairo_fill(cr);
  });
  RegisterResource(209, L"PNG", plain.data(), plain.size());
  RegisterResource(209, L"PNG@2x", twice.data(), twice.size());
  RegisterResource(210, L"PNG", plain.data(), plain.size());
  CWindowResources resources;
  // The entry found at scale 2 reports 10x10, the plain picture's size, not the 20x20 of its @2x
  // pixels.
  ASSERT_TRUE(resources.GetImageForScale(L"209", L"png", 0, 2));
  EXPECT_EQ(resources.GetImageForScale(L"209", L"png", 0, 2)->nX, 10);
  EXPECT_EQ(resources.GetImageForScale(L"209", L"png", 0, 2)->nY, 10);
  struct Case {
    const wchar_t* image;
    int scale;
    RECT dest;
    uint32_t at0, at1;  // device pixels (4, 4) and (5, 4)
  } cases[] = {
      {L"res='209' restype='png'", 1, {0, 0, 10, 10}, 0xFFFF0000u, 0xFFFF0000u},
      {L"res='209' restype='png'", 2, {0, 0, 10, 10}, 0xFF00FF00u, 0xFF0000FFu},
      // Stretched to twice the height: still the device pixels' stripes.
      {L"res='209' restype='png'", 2, {0, 0, 10, 20}, 0xFF00FF00u, 0xFF0000FFu},
      {L"res='210' restype='png'", 2, {0, 0, 10, 10}, 0xFFFF0000u, 0xFFFF0000u},
  };
  // Traced: at scale 1 both pixels are red. At scale 2, device x 4 is an even (green) stripe and x
  // 5 an odd (blue) one. Stretching only the height leaves the columns one-to-one. 210 has no @2x
  // form, so both pixels read red.
  for (const Case& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.image) + " at scale " + std::to_string(c.scale));
    // The surface is 20 * scale device pixels across with the device scale set. Drawing
    // coordinates stay in 0..20, while Pixel reads device pixels.
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 20 * c.scale, 20 * c.scale);
    cairo_surface_set_device_scale(s, c.scale, c.scale);
    cairo_t* cr = cairo_create(s);
    EXPECT_TRUE(CRenderEngine::DrawImageString(cr, &resources, c.dest, RECT{0, 0, 20, 20}, c.image, nullptr));
    cairo_destroy(cr);
    // Flushes cairo's drawing into the image data before pixels are read.
    cairo_surface_flush(s);
    EXPECT_EQ(Pixel(s, 4, 4), c.at0);
    EXPECT_EQ(Pixel(s, 5, 4), c.at1);
    cairo_surface_destroy(s);
  }
}

// With an image variant set, a picture that also comes in that variant (a
// compiled "<type>@<variant>", "<type>@<variant>@2x", or a file
// "<variant>/<file>") is drawn in it, sharpest first; one without it, and
// every picture without a variant, is the plain one.
TEST(RenderAtScale, AnImageVariantIsChosenBeforeThePlainPicture) {
  // Makes a one-colour square PNG of the given size; the pictures standing in for @2x forms are 20
  // px, the others 10.
  auto solid = [](double r, double g, double b, int size) {
    return MakePng(size, size, [=](cairo_t* cr) {
      cairo_set_source_rgb(cr, r, g, b);
      cairo_paint(cr);
    });
  };
  static const std::string red = solid(1, 0, 0, 10), green = solid(0, 1, 0, 10), blue = solid(0, 0, 1, 20),
                           white = solid(1, 1, 1, 20);
  // Forms per id: 220 has plain, @xx and @xx@2x; 221 has plain and @2x only; 222 has plain and @xx
  // only.
  RegisterResource(220, L"PNG", red.data(), red.size());
  RegisterResource(220, L"PNG@xx", green.data(), green.size());
  RegisterResource(220, L"PNG@xx@2x", blue.data(), blue.size());
  RegisterResource(221, L"PNG", red.data(), red.size());
  RegisterResource(221, L"PNG@2x", white.data(), white.size());
  RegisterResource(222, L"PNG", red.data(), red.size());
  RegisterResource(222, L"PNG@xx", green.data(), green.size());
  const std::string dir = ScratchDir() + "/variant";
  // rm -rf first, so files from another run cannot change which picture is found. xx/ holds the
  // variant's file forms.
  ASSERT_EQ(system(("rm -rf '" + dir + "' && mkdir -p '" + dir + "/xx'").c_str()), 0);
  WriteFile(dir + "/a.png", red);
  WriteFile(dir + "/xx/a.png", green);
  // a.png exists both plain and in xx/; b.png exists only plain.
  WriteFile(dir + "/b.png", red);
  struct Case {
    const wchar_t* variant;
    const wchar_t* image;
    int scale;
    uint32_t colour;
  } cases[] = {
      {L"", L"res='220' restype='png'", 1, 0xFFFF0000u},
      {L"", L"res='220' restype='png'", 2, 0xFFFF0000u},
      {L"xx", L"res='220' restype='png'", 1, 0xFF00FF00u},
      {L"xx", L"res='220' restype='png'", 2, 0xFF0000FFu},
      {L"xx", L"res='221' restype='png'", 1, 0xFFFF0000u},
      {L"xx", L"res='221' restype='png'", 2, 0xFFFFFFFFu},
      {L"xx", L"res='222' restype='png'", 2, 0xFF00FF00u},
      {L"yy", L"res='220' restype='png'", 1, 0xFFFF0000u},
      {L"", L"file='a.png'", 1, 0xFFFF0000u},
      {L"xx", L"file='a.png'", 1, 0xFF00FF00u},
      {L"xx", L"file='b.png'", 1, 0xFFFF0000u},
  };
  // Traced with xx: 220 is green at scale 1 and blue at 2 (@xx@2x). 221 has no xx form, so it is
  // red at 1 and its plain @2x white at 2. 222 at scale 2 lacks @xx@2x and falls back to @xx
  // green. An unmatched variant yy, and b.png without xx/b.png, both give red.
  for (const Case& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.image) + " variant '" + WideToUtf8(c.variant) + "' at scale " + std::to_string(c.scale));
    // The variant is process-wide and is set in each case before that case's resources are made.
    CWindowResources::SetImageVariant(c.variant);
    CWindowResources resources;
    resources.SetResourcePath(Utf8ToWide(dir).c_str());
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 20 * c.scale, 20 * c.scale);
    cairo_surface_set_device_scale(s, c.scale, c.scale);
    cairo_t* cr = cairo_create(s);
    EXPECT_TRUE(
        CRenderEngine::DrawImageString(cr, &resources, RECT{0, 0, 10, 10}, RECT{0, 0, 20, 20}, c.image, nullptr));
    cairo_destroy(cr);
    EXPECT_EQ(Pixel(s, 4, 4), c.colour);
    cairo_surface_destroy(s);
  }
  // Reset so that tests run after this one draw plain pictures.
  CWindowResources::SetImageVariant(L"");
}

// A stretched picture is scaled once: the next repaint copies the kept parts
// and draws the same pixels; corners keep their size at scale 2.
TEST(RenderAtScale, StretchedPartsAreScaledOnceAndDrawnAlike) {
  static const std::string nine = NinePartPng();
  RegisterResource(211, L"PNG", nine.data(), nine.size());
  CWindowResources resources;
  const wchar_t* image = L"res='211' restype='png' corner='10,10,10,10'";
  auto paint = [&]() {
    // 400x240 device pixels at scale 2 make 200x120 drawing units.
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 400, 240);
    cairo_surface_set_device_scale(s, 2, 2);
    cairo_t* cr = cairo_create(s);
    // A 3-unit shift is 6 device pixels, hence the 6 + offsets below.
    cairo_translate(cr, 3, 0);  // a control placed inside its window
    EXPECT_TRUE(
        CRenderEngine::DrawImageString(cr, &resources, RECT{0, 0, 190, 100}, RECT{0, 0, 200, 120}, image, nullptr));
    cairo_destroy(cr);
    cairo_surface_flush(s);
    return s;
  };
  cairo_surface_t* first = paint();
  // Parts are kept after the first paint. The second paint must reuse them, so the count stays the
  // same.
  const size_t parts = resources.GetImageForScale(L"211", L"png", 0, 2)->scaledParts.size();
  EXPECT_GT(parts, 0u);
  cairo_surface_t* second = paint();
  EXPECT_EQ(resources.GetImageForScale(L"211", L"png", 0, 2)->scaledParts.size(), parts);
  const int stride = cairo_image_surface_get_stride(first);
  // Whole buffers, stride * 240 rows, must be byte-identical between the two paints.
  EXPECT_EQ(std::memcmp(cairo_image_surface_get_data(first), cairo_image_surface_get_data(second),
                        static_cast<size_t>(stride) * 240),
            0);
  EXPECT_EQ(Pixel(first, 6 + 4, 4), 0xFFFF0000u);      // top-left corner, 20 device pixels
  EXPECT_EQ(Pixel(first, 6 + 24, 4), 0xFF00FF00u);     // top edge
  EXPECT_EQ(Pixel(first, 6 + 190, 100), 0xFF0000FFu);  // the middle
  // Device x 6 + 376 = 382 is unit 191, minus the 3-unit shift gives 188, inside the 180..190
  // corner. Device y 196 is unit 98, inside 90..100.
  EXPECT_EQ(Pixel(first, 6 + 376, 196), 0xFFFF0000u);  // bottom-right corner
  // Device y 210 is unit 105, below the 100-unit dest.
  EXPECT_EQ(Pixel(first, 6 + 380, 210), 0u);           // below the control
  cairo_surface_destroy(first);
  cairo_surface_destroy(second);
}

// skin.zip holds green.png and popup.xml. ZipWindow names the folder, the zip and popup.xml inside
// it, so both the layout and its picture are read from the archive.
TEST_F(Render, LayoutsAndPicturesComeFromAZipArchive) {
  const std::string zipPath = dir + "/skin.zip";
  zipFile zip = zipOpen(zipPath.c_str(), APPEND_STATUS_CREATE);
  ASSERT_NE(zip, nullptr);
  auto add = [&](const char* name, const std::string& bytes) {
    // Deflate at level 6. An ASSERT inside this lambda returns from the lambda, not from the test.
    ASSERT_EQ(zipOpenNewFileInZip(zip, name, nullptr, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 6), ZIP_OK);
    zipWriteInFileInZip(zip, bytes.data(), static_cast<unsigned>(bytes.size()));
    zipCloseFileInZip(zip);
  };
  add("green.png", MakePng(4, 4, [](cairo_t* cr) {
        cairo_set_source_rgb(cr, 0, 1, 0);
        cairo_paint(cr);
      }));
  add("popup.xml", "<Window size='30,30'><VerticalLayout name='root' bkimage='green.png'/></Window>");
  // zipClose finishes the archive before the window reads it.
  zipClose(zip, nullptr);

  class ZipWindow : public WindowImplBase {
   public:
    explicit ZipWindow(std::wstring folder) : m_folder(std::move(folder)) {}
    LPCTSTR GetWindowClassName() const override { return L"OrinADPopupWindowClass"; }
    CDuiString GetSkinFolder() override { return m_folder; }
    CDuiString GetSkinFile() override { return L"popup.xml"; }
    UILIB_RESOURCETYPE GetResourceType() const override { return UILIB_ZIP; }
    CDuiString GetZIPFileName() const override { return L"skin.zip"; }
    std::wstring m_folder;
  } w(Utf8ToWide(dir));
  ASSERT_NE(w.Create(nullptr, L"", WS_POPUP, WS_EX_TOPMOST | WS_EX_TOOLWINDOW), nullptr);
  EXPECT_NE(w.GetPaintManager().FindControl(L"root"), nullptr);
  cairo_surface_t* s = host->Render(w);
  ASSERT_NE(s, nullptr);
  // The width of 30 comes from the size in popup.xml.
  EXPECT_EQ(cairo_image_surface_get_width(s), 30);
  // The 4x4 green picture is drawn as the root's background and covers the centre pixel.
  EXPECT_EQ(Pixel(s, 15, 15), 0xFF00FF00u);
  cairo_surface_destroy(s);
}

TEST_F(Render, MaskColourBecomesTransparentAndFadeDims) {
  // A magenta 20x20 picture with a black 10x10 square at 5..15.
  WriteFile(dir + "/masked.png", MakePng(20, 20, [](cairo_t* cr) {
              cairo_set_source_rgb(cr, 1, 0, 1);
              cairo_paint(cr);
              cairo_set_source_rgb(cr, 0, 0, 0);
              cairo_rectangle(cr, 5, 5, 10, 10);
              cairo_fill(cr);
            }));
  // Two 20 px controls side by side. The second adds fade='128', so its black square covers x
  // 25..35.
  cairo_surface_t* s = RenderXml(
      L"<Window size='40,20'><HorizontalLayout bkcolor='#FFFFFFFF'>"
      L"<Control width='20' bkimage=\"file='masked.png' mask='#FFFF00FF'\"/>"
      L"<Control width='20' bkimage=\"file='masked.png' mask='#FFFF00FF' fade='128'\"/></HorizontalLayout></Window>");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(Pixel(s, 1, 1), 0xFFFFFFFFu);    // the mask colour lets the white through
  EXPECT_EQ(Pixel(s, 10, 10), 0xFF000000u);  // the rest is drawn
  const uint32_t faded = Pixel(s, 30, 10);   // half of black over white: grey
  // Black over white at 128/255 alpha gives a blue channel of about 0x7F; the check allows
  // 0x60..0xA0.
  EXPECT_GT(faded & 0xFF, 0x60u);
  EXPECT_LT(faded & 0xFF, 0xA0u);
  cairo_surface_destroy(s);
}

TEST_F(Render, CorruptPicturesAreLoggedAndSkipped) {
  LogCatcher log;
  // broken.png starts like a PNG but holds text, and empty.png has no bytes. Both must be logged
  // by name and skipped.
  WriteFile(dir + "/broken.png", std::string("\x89PNG\r\n\x1a\n this is no picture", 27));
  WriteFile(dir + "/empty.png", "");
  cairo_surface_t* s = RenderXml(
      L"<Window size='20,20'><VerticalLayout bkcolor='#FF336699'><Control bkimage='broken.png'/>"
      L"<Control bkimage='empty.png'/></VerticalLayout></Window>");
  ASSERT_NE(s, nullptr);
  // The layout's background still fills the window.
  EXPECT_EQ(Pixel(s, 5, 5), 0xFF336699u);  // drawn without the pictures
  EXPECT_TRUE(log.Contains("broken.png")) << log.All();
  EXPECT_TRUE(log.Contains("empty.png")) << log.All();
  cairo_surface_destroy(s);
}

// A PNG of the given size as far as its header goes, then the start of its
// pixel data (4 KB of it, enough for the loader to read the header).
std::string PngHeader(uint32_t width, uint32_t height) {
  // Big-endian 4-byte encoding, the byte order PNG uses for lengths, sizes and CRCs.
  auto be32 = [](uint32_t v) { return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; };
  std::string ihdr = "IHDR" + be32(width) + be32(height) + std::string("\x08\x02\x00\x00\x00", 5);
  // The CRC covers the chunk type and data but not the length, as the PNG format defines.
  const uint32_t crc = crc32(0, reinterpret_cast<const Bytef*>(ihdr.data()), ihdr.size());
  // The signature, the 13-byte IHDR chunk and its CRC, then an IDAT chunk that claims 4096 bytes,
  // followed by 4096 zeros.
  return std::string("\x89PNG\r\n\x1a\n", 8) + be32(13) + ihdr + be32(crc) + be32(4096) + "IDAT" +
         std::string(4096, '\0');
}

TEST(ImageSize, PicturesOverTheLimitAreRefusedBeforeTheirPixelsAreMade) {
  struct Case {
    int width, height;
    bool allowed;
  };
  // Traced: 16384 on a side is allowed and 16385 is not. 16384 x 4096 = 67,108,864 pixels passes,
  // while 8193 x 8193 = 67,125,249 fails, so the total is limited as well as each side. A zero
  // side is refused.
  for (const Case& c : {Case{1920, 1080, true}, Case{16384, 4096, true}, Case{16385, 1, false}, Case{1, 16385, false},
                        Case{8193, 8193, false}, Case{0, 10, false}, Case{40000, 40000, false}})
    EXPECT_EQ(kit::ImageSizeAllowed(c.width, c.height), c.allowed) << c.width << "x" << c.height;

  // A small file whose header asks for 40000 x 40000 (4.8 GB of pixels).
  LogCatcher log;
  // Refused from the header alone: null is returned, and the log line names the file and its size.
  EXPECT_EQ(kit::DecodeImage(PngHeader(40000, 40000), 0, "huge.png"), nullptr);
  EXPECT_TRUE(log.Contains("huge.png is too large to show (40000x40000)")) << log.All();
}

// Two 1x1 frames, red for 100 ms then blue for 200 ms.
const unsigned char kTwoFrameGif[] = {
    'G', 'I', 'F', '8', '9', 'a',  1,    0, 1, 0, 0x80, 0, 0, 0xFF, 0, 0, 0, 0,    0xFF, 0x21, 0xF9, 4,
    0,   10,  0,   0,   0,   0x2C, 0,    0, 0, 0, 1,    0, 1, 0,    0, 2, 2, 0x44, 0x01, 0,    0x21, 0xF9,
    4,   0,   20,  0,   0,   0,    0x2C, 0, 0, 0, 0,    1, 0, 1,    0, 0, 2, 2,    0x4C, 0x01, 0,    0x3B};

TEST(Gif, FramesAndDelaysComeOut) {
  const std::string bytes(reinterpret_cast<const char*>(kTwoFrameGif), sizeof kTwoFrameGif);
  // CountGifFrames works on the raw bytes without a CGifHandler.
  EXPECT_EQ(CountGifFrames(bytes), 2);
  CGifHandler gif;
  ASSERT_TRUE(gif.Load(bytes, "two-frames"));
  ASSERT_EQ(gif.GetFrameCount(), 2);
  EXPECT_EQ(gif.GetFrameDelay(0), 100);
  EXPECT_EQ(gif.GetFrameDelay(1), 200);
  EXPECT_EQ(Pixel(gif.GetFrameInfoAt(0)->surface, 0, 0), 0xFFFF0000u);
  EXPECT_EQ(Pixel(gif.GetNextFrameInfo()->surface, 0, 0), 0xFF0000FFu);
  // The first GetNextFrameInfo gives frame 1. The second comes back to frame 0, the same pointer
  // that GetFrameInfoAt(0) returns.
  EXPECT_EQ(gif.GetNextFrameInfo(), gif.GetFrameInfoAt(0));  // wraps
}

TEST(Gif, CorruptDataIsLoggedNotFatal) {
  LogCatcher log;
  CGifHandler gif;
  for (const std::string& bad :
       {std::string("GIF89a\x01"), std::string(), std::string(reinterpret_cast<const char*>(kTwoFrameGif), 30)}) {
    gif.Load(bad, "bad.gif");
    // A failed or partial load leaves at most one frame. CountGifFrames' result is unused; it only
    // has to return on each input.
    EXPECT_LE(gif.GetFrameCount(), 1);
    CountGifFrames(bad);
  }
  EXPECT_TRUE(log.Contains("bad.gif")) << log.All();
  // GetNextFrameInfo is null exactly when no frame is loaded.
  EXPECT_EQ(gif.GetNextFrameInfo() == nullptr, gif.GetFrameCount() == 0);
}

TEST(Text, ChineseTextMeasuresNonZeroAndStable) {
  CPaintManagerUI pm;
  // Two faces at different sizes: id 0 at 20 and id 1 at 12.
  pm.AddFont(0, L"微软雅黑", 20, false, false, false);
  pm.AddFont(1, L"宋体", 12, false, false, false);
  const SIZE one = CRenderEngine::GetTextSize(&pm, L"壁", 0, DT_SINGLELINE);
  const SIZE text = CRenderEngine::GetTextSize(&pm, L"设置壁纸出错啦!", 0, DT_SINGLELINE);
  const SIZE again = CRenderEngine::GetTextSize(&pm, L"设置壁纸出错啦!", 0, DT_SINGLELINE);
  const SIZE small = CRenderEngine::GetTextSize(&pm, L"设置壁纸出错啦!", 1, DT_SINGLELINE);
  EXPECT_GT(one.cx, 10);
  // The string has seven CJK characters, so it must be wider than six single ones.
  EXPECT_GT(text.cx, 6 * one.cx);
  EXPECT_EQ(text.cx, again.cx);
  EXPECT_EQ(text.cy, again.cy);
  EXPECT_LT(small.cx, text.cx);
  // Wrapping in a narrow width makes it taller.
  const SIZE wrapped = CRenderEngine::GetTextSize(&pm, L"设置壁纸出错啦!", 0, DT_WORDBREAK, 3 * one.cx);
  // A width of 3 * one.cx fits about three characters per line. The eight characters wrap into
  // three lines, more than twice the single-line height.
  EXPECT_GT(wrapped.cy, text.cy * 2);
}

TEST_F(Render, TextDrawsInsideItsLabel) {
  cairo_surface_t* s = RenderXml(
      L"<Window size='200,40'><Font id='0' name='微软雅黑' size='20'/><HorizontalLayout bkcolor='#FFFFFFFF'>"
      L"<Label name='l' width='100' text='壁纸壁纸' font='0' textcolor='#FF000000' align='center'/><Control/>"
      L"</HorizontalLayout></Window>");
  ASSERT_NE(s, nullptr);
  // A pixel counts as dark when its lowest (blue) byte is under 0x80. On the white background only
  // the black text is dark, and every dark pixel must lie inside the 100 px label.
  int dark = 0;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 200; ++x)
      if ((Pixel(s, x, y) & 0xFF) < 0x80) {
        ++dark;
        EXPECT_LT(x, 100) << "text outside its label";
      }
  EXPECT_GT(dark, 50);
  cairo_surface_destroy(s);
}

TEST_F(Render, ALineLongerThanItsLabelEndsInAnEllipsis) {
  // Drawn as if the layout had asked for endellipsis: "…" at the end, not a glyph cut in half.
  auto render = [&](const wchar_t* ellipsis) {
    return RenderXml(std::wstring(L"<Window size='200,40'><Font id='0' name='DejaVu Sans' size='16'/>"
                                  L"<HorizontalLayout bkcolor='#FFFFFFFF'><Label name='l' width='90' font='0' "
                                  L"textcolor='#FF000000' text='Set as wallpaper' ") +
                     ellipsis + L"/><Control/></HorizontalLayout></Window>");
  };
  // The same label drawn without and then with endellipsis='true'; 'Set as wallpaper' at 16 px is
  // wider than its 90 px.
  cairo_surface_t* automatic = render(L"");
  cairo_surface_t* asked = render(L"endellipsis='true'");
  ASSERT_NE(automatic, nullptr);
  ASSERT_NE(asked, nullptr);
  int differing = 0, dark = 0;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 200; ++x) {
      if (Pixel(automatic, x, y) != Pixel(asked, x, y)) ++differing;
      if ((Pixel(automatic, x, y) & 0xFF) < 0x80) ++dark;
    }
  // Not one pixel may differ, so the ellipsis is drawn whether it is asked for or not. dark above
  // 30 shows that text was drawn at all.
  EXPECT_EQ(differing, 0);
  EXPECT_GT(dark, 30);
  cairo_surface_destroy(automatic);
  cairo_surface_destroy(asked);
}

}  // namespace
