// The per-window picture cache: a byte budget with least-recently-used
// eviction, pictures read again when their file changes, failed reads tried
// again once the file is there, and one picture dropped on request.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "KitTestUtil.h"

using namespace kittest;

namespace {

// Encodes a w x h PNG that is filled with one colour.
std::string SolidPng(int w, int h, double r, double g, double b) {
  return MakePng(w, h, [&](cairo_t* cr) {
    cairo_set_source_rgb(cr, r, g, b);
    cairo_paint(cr);
  });
}

// Reads the top-left pixel of a cached picture's surface.
uint32_t FirstPixel(const ImagePtr& image) { return Pixel(image->surface, 0, 0); }

class ImageCache : public ::testing::Test {
 protected:
  // Each test gets its own emptied folder named after the test, so no files are shared between
  // tests; manager is a fresh member of each fixture instance.
  void SetUp() override {
    HeadlessHost::Install();
    dir = ScratchDir() + "/image_cache_" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    ASSERT_EQ(system(("rm -rf '" + dir + "' && mkdir -p '" + dir + "'").c_str()), 0);
  }
  // Turns a file name in the test folder into the CDuiString path used as the cache key.
  CDuiString Path(const std::string& name) const { return CDuiString::FromUtf8(dir + "/" + name); }
  std::string dir;
  CPaintManagerUI manager;
};

TEST_F(ImageCache, OverwrittenFileIsReadAgain) {
  WriteFile(dir + "/a.png", SolidPng(8, 8, 1, 0, 0));
  ImagePtr red = manager.GetImageEx(Path("a.png"));
  ASSERT_TRUE(red);
  EXPECT_EQ(FirstPixel(red), 0xFFFF0000u);
  EXPECT_EQ(manager.GetImageEx(Path("a.png")), red);  // unchanged: the cached picture
  WriteFile(dir + "/a.png", SolidPng(9, 9, 0, 0, 1));
  ImagePtr blue = manager.GetImageEx(Path("a.png"));
  ASSERT_TRUE(blue);
  EXPECT_EQ(FirstPixel(blue), 0xFF0000FFu);
  // A count of 1 shows that the new entry replaced the old one.
  EXPECT_EQ(manager.GetImageCacheCount(), 1u);  // the old content is gone, not kept beside
}

TEST_F(ImageCache, FailedReadIsTriedAgainOnceTheFileIsThereOrMended) {
  LogCatcher log;
  struct Case {
    const char* what;
    bool writeBroken;
  };
  // One file is absent at the first read and the other holds bytes that are not a picture; both
  // must load once a valid PNG is written.
  const Case cases[] = {{"missing at first", false}, {"broken at first", true}};
  int n = 0;
  for (const Case& c : cases) {
    const std::string name = "late" + std::to_string(n++) + ".png";
    if (c.writeBroken) WriteFile(dir + "/" + name, "not a picture at all");
    EXPECT_FALSE(manager.GetImageEx(Path(name))) << c.what;
    EXPECT_FALSE(manager.GetImageEx(Path(name))) << c.what;  // still nothing, no new read
    WriteFile(dir + "/" + name, SolidPng(4, 4, 0, 1, 0));
    ImagePtr image = manager.GetImageEx(Path(name));
    ASSERT_TRUE(image) << c.what;
    EXPECT_EQ(FirstPixel(image), 0xFF00FF00u) << c.what;
  }
}

TEST_F(ImageCache, ByteBudgetEvictsTheLeastRecentlyUsed) {
  // Each 16x16 picture takes 1024 bytes, so a budget of 3072 bytes holds three pictures.
  const size_t each = 16 * 16 * 4;
  for (int i = 0; i < 5; ++i) WriteFile(dir + "/p" + std::to_string(i) + ".png", SolidPng(16, 16, 0.2 * i, 0, 0));
  manager.SetImageCacheBudget(3 * each);
  ImagePtr first = manager.GetImageEx(Path("p0.png"));
  ImagePtr second = manager.GetImageEx(Path("p1.png"));
  manager.GetImageEx(Path("p2.png"));
  // Usage order is now p1, p2, p0, oldest first. Loading p3 evicts p1 and loading p4 evicts p2,
  // which leaves p0, p3 and p4.
  EXPECT_EQ(manager.GetImageEx(Path("p0.png")), first);  // p0 used again: p1 is now the oldest
  manager.GetImageEx(Path("p3.png"));
  manager.GetImageEx(Path("p4.png"));
  EXPECT_EQ(manager.GetImageCacheCount(), 3u);
  EXPECT_LE(manager.GetImageCacheBytes(), 3 * each);
  EXPECT_NE(manager.GetImageEx(Path("p1.png")), second);  // p1 was evicted and is read anew
  // A picture larger than the whole budget is still kept while it is the last used.
  manager.SetImageCacheBudget(each / 2);
  ImagePtr last = manager.GetImageEx(Path("p4.png"));
  EXPECT_EQ(manager.GetImageCacheCount(), 1u);
  EXPECT_EQ(manager.GetImageEx(Path("p4.png")), last);
}

TEST_F(ImageCache, RemoveImageDropsOnePictureWithEveryMask) {
  WriteFile(dir + "/a.png", SolidPng(8, 8, 1, 0, 0));
  WriteFile(dir + "/b.png", SolidPng(8, 8, 0, 1, 0));
  ImagePtr a = manager.GetImageEx(Path("a.png"));
  // The same file loaded with a mask becomes a second entry, which makes three entries in all.
  manager.GetImageEx(Path("a.png"), CDuiString(), 0xFFFF0000);
  ImagePtr b = manager.GetImageEx(Path("b.png"));
  EXPECT_EQ(manager.GetImageCacheCount(), 3u);
  manager.RemoveImage(Path("a.png"));
  EXPECT_EQ(manager.GetImageCacheCount(), 1u);
  // Only b is left: 8 * 8 * 4 = 256 bytes.
  EXPECT_EQ(manager.GetImageCacheBytes(), 8u * 8u * 4u);
  EXPECT_EQ(manager.GetImageEx(Path("b.png")), b);
  EXPECT_NE(manager.GetImageEx(Path("a.png")), a);
}

TEST_F(ImageCache, WindowPaintShowsTheNewPictureAfterTheFileChanges) {
  WriteFile(dir + "/pic.png", SolidPng(20, 20, 1, 0, 0));
  const std::wstring layout =
      L"<Window size='20,20'><Control bkimage='file=&apos;" + Utf8ToWide(dir) + L"/pic.png&apos;'/></Window>";
  XmlWindow w(layout);
  ASSERT_NE(w.CreateAt(), nullptr);
  HeadlessHost* host = HeadlessHost::Current();
  // Render returns a new surface, and the caller destroys it.
  cairo_surface_t* s = host->Render(w);
  EXPECT_EQ(Pixel(s, 10, 10), 0xFFFF0000u);
  cairo_surface_destroy(s);
  // The new 21x21 blue file must show at 10,10 on the next render, so painting picks up the
  // changed file through the cache.
  WriteFile(dir + "/pic.png", SolidPng(21, 21, 0, 0, 1));
  s = host->Render(w);
  EXPECT_EQ(Pixel(s, 10, 10), 0xFF0000FFu);
  cairo_surface_destroy(s);
}

}  // namespace
