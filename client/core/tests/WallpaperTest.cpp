// Wallpaper backends without a display (GSettings memory backend) and the
// choice of the picture address for the screen.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gio/gio.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <gtest/gtest.h>

#include "core/PictureUrl.h"
#include "Pictures.h"
#include "TestEnv.h"
#include "comma_locale.h"
#include "core/wallpaper/Wallpaper.h"

using namespace lumora;
using namespace lumora::testing;
using lumora::wallpaper::Backend;

namespace {

// Makes a new GSettings for each read; with the memory backend chosen in SetUp, it sees what
// SetWallpaper wrote earlier in this process.
std::string GnomeValue(const char* key) {
  GSettings* s = g_settings_new("org.gnome.desktop.background");
  gchar* v = g_settings_get_string(s, key);
  std::string out = v ? v : "";
  g_free(v);
  g_object_unref(s);
  return out;
}

// The lookup is recursive, so a schema from any parent source counts; the reference is released
// and only its presence is kept.
bool HaveGnomeSchema() {
  GSettingsSchemaSource* src = g_settings_schema_source_get_default();
  GSettingsSchema* schema = src ? g_settings_schema_source_lookup(src, "org.gnome.desktop.background", TRUE) : nullptr;
  if (schema) g_settings_schema_unref(schema);
  return schema != nullptr;
}

class WallpaperTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The memory backend keeps every write in this process, so the tests never change the real
    // desktop's settings.
    setenv("GSETTINGS_BACKEND", "memory", 1);
    ASSERT_TRUE(HaveGnomeSchema()) << "gsettings-desktop-schemas is needed";
    picture_ = home_.Dir() + "/sky.png";
    ASSERT_TRUE(WriteQuadrantPicture(picture_));
  }
  // A member, so the temporary home exists before SetUp puts the picture into it.
  TempHome home_{"wallpaper"};
  std::string picture_;
};

}  // namespace

// Both the light and the dark keys must hold the same file URI.
TEST_F(WallpaperTest, GnomeSetsUriAndStretches) {
  ASSERT_TRUE(lumora::wallpaper::SetWallpaper(picture_, Backend::Gnome));
  gchar* uri = g_filename_to_uri(picture_.c_str(), nullptr, nullptr);
  EXPECT_EQ(GnomeValue("picture-uri"), uri);
  EXPECT_EQ(GnomeValue("picture-uri-dark"), uri);
  g_free(uri);
  EXPECT_EQ(GnomeValue("picture-options"), "stretched");
}

// The space, the non-ASCII characters and '#' must be escaped in the URI; the round trip through
// g_filename_from_uri checks that the original path comes back exactly.
TEST_F(WallpaperTest, NamesWithBlanksAndChineseBecomeFileUris) {
  std::string odd = home_.Dir() + "/我的 壁纸#1.png";
  ASSERT_TRUE(WriteQuadrantPicture(odd));
  ASSERT_TRUE(lumora::wallpaper::SetWallpaper(odd, Backend::Gnome));
  gchar* back = g_filename_from_uri(GnomeValue("picture-uri").c_str(), nullptr, nullptr);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(std::string(back), odd);
  g_free(back);
}

// A non-picture, a missing file and an empty path are each refused by both backends, and the
// earlier GNOME URI must survive all of them.
TEST_F(WallpaperTest, UnreadableFilesAreRefused) {
  ASSERT_TRUE(lumora::wallpaper::SetWallpaper(picture_, Backend::Gnome));
  const std::string before = GnomeValue("picture-uri");
  std::string garbage = home_.Dir() + "/broken.jpg";
  WriteFile(garbage, "this is not a picture");
  for (const std::string& path : {garbage, home_.Dir() + "/missing.jpg", std::string()}) {
    EXPECT_FALSE(lumora::wallpaper::SetWallpaper(path, Backend::Gnome)) << path;
    EXPECT_FALSE(lumora::wallpaper::SetWallpaper(path, Backend::X11)) << path;
  }
  EXPECT_EQ(GnomeValue("picture-uri"), before);
}

// A PNG of `width` x `height` whose header is written by hand: the picture
// data is a few bytes only, so nothing but its header is any use.
std::string HugePngHeader(std::uint32_t width, std::uint32_t height) {
  // The PNG checksum, CRC-32 with reflected polynomial 0xEDB88320, taken over the chunk type and
  // data.
  auto crc = [](const std::string& bytes) {
    std::uint32_t c = 0xFFFFFFFFu;
    for (unsigned char b : bytes) {
      c ^= b;
      for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    }
    return c ^ 0xFFFFFFFFu;
  };
  auto be32 = [](std::uint32_t v) {
    return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                       static_cast<char>(v)};
  };
  auto chunk = [&](const std::string& type, const std::string& data) {
    // Chunk layout: 4-byte big-endian data length, type, data, then the CRC.
    return be32(static_cast<std::uint32_t>(data.size())) + type + data + be32(crc(type + data));
  };
  // The header data is 13 bytes: width, height, bit depth, color type and three zero bytes.
  const std::string ihdr = be32(width) + be32(height) + std::string("\x08\x02\x00\x00\x00", 5);  // 8-bit RGB
  return std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", ihdr) +
         chunk("IDAT", std::string("\x78\x9c\x03\x00\x00\x00\x00\x01", 8)) + chunk("IEND", "");
}

// A 20000 x 20000 picture is refused on its header, on every desktop, before
// anything decodes it (1.2 GB once decoded): the set fails, the desktop keeps
// its wallpaper and a child setting it stays far below 200 MB.
TEST_F(WallpaperTest, PicturesOverTheLimitAreRefusedOnTheirHeader) {
  ASSERT_TRUE(lumora::wallpaper::SetWallpaper(picture_, Backend::Gnome));
  const std::string before = GnomeValue("picture-uri");
  const std::string huge = home_.Dir() + "/huge.png";
  WriteFile(huge, HugePngHeader(20000, 20000));
  int width = 0, height = 0;
  // Reads the header only, confirming the file parses and claims 20000 pixels in width before the
  // refusal is tested.
  ASSERT_NE(gdk_pixbuf_get_file_info(huge.c_str(), &width, &height), nullptr);
  ASSERT_EQ(width, 20000);
  EXPECT_FALSE(lumora::wallpaper::SetWallpaper(huge, Backend::Gnome));
  EXPECT_EQ(GnomeValue("picture-uri"), before);
  // The settings are done in a forked child so its peak memory can be read on its own once it has
  // been reaped.
  const pid_t child = ::fork();
  if (child == 0) {
    lumora::wallpaper::SetWallpaper(huge, Backend::X11);
    lumora::wallpaper::SetWallpaper(huge, Backend::Gnome);
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  struct rusage usage {};
  ::getrusage(RUSAGE_CHILDREN, &usage);
  // On Linux ru_maxrss is in kilobytes, so the limit of 200L * 1024 is 200 MB.
  EXPECT_LT(usage.ru_maxrss, 200L * 1024) << "kB";
}

// Without the MATE schema installed, setting through the MATE backend must fail; on a machine that
// has it the test is skipped.
TEST_F(WallpaperTest, MissingSchemaIsARefusal) {
  // No MATE schema on this machine: the desktop "refuses".
  GSettingsSchemaSource* src = g_settings_schema_source_get_default();
  GSettingsSchema* mate = g_settings_schema_source_lookup(src, "org.mate.background", TRUE);
  if (mate) {
    g_settings_schema_unref(mate);
    GTEST_SKIP() << "MATE schema installed";
  }
  EXPECT_FALSE(lumora::wallpaper::SetWallpaper(picture_, Backend::Mate));
}

// Desktop names may be colon-separated lists; a forced name overrides the desktop, an unknown one
// such as "bogus" falls back to the desktop, and an empty or unlisted desktop gives X11.
TEST(WallpaperBackend, ChosenFromTheDesktopAndOverridable) {
  struct Case {
    const char* desktop;
    const char* forced;
    Backend expected;
  } cases[] = {
      {"GNOME", nullptr, Backend::Gnome},
      {"ubuntu:GNOME", nullptr, Backend::Gnome},
      {"Unity", nullptr, Backend::Gnome},
      {"Budgie:GNOME", nullptr, Backend::Gnome},
      {"X-Cinnamon", nullptr, Backend::Cinnamon},
      {"MATE", nullptr, Backend::Mate},
      {"XFCE", nullptr, Backend::Xfce},
      {"KDE", nullptr, Backend::Kde},
      {"", nullptr, Backend::X11},
      {"LXDE", nullptr, Backend::X11},
      {"GNOME", "x11", Backend::X11},
      {"KDE", "gnome", Backend::Gnome},
      {"XFCE", "bogus", Backend::Xfce},
  };
  for (const auto& c : cases) {
    setenv("XDG_CURRENT_DESKTOP", c.desktop, 1);
    if (c.forced) setenv("LUMORA_WALLPAPER_BACKEND", c.forced, 1);
    else unsetenv("LUMORA_WALLPAPER_BACKEND");
    EXPECT_EQ(lumora::wallpaper::ChooseBackend(), c.expected) << c.desktop << " / " << (c.forced ? c.forced : "");
  }
  // Cleared so later tests choose their backend from the desktop again.
  unsetenv("LUMORA_WALLPAPER_BACKEND");
}

static void ExpectScreenChoices() {
  lumora_bizhi_struct r;
  r.url = L"url";
  r.img_1_2 = L"1.2";
  r.img_1_3 = L"1.3";
  r.img_1_6 = L"1.6";
  r.img_1_7 = L"1.7";
  r.img_2_1 = L"2.1";
  struct Case {
    int w, h;
    const wchar_t* chosen;
  } cases[] = {{1366, 768, L"1.7"},  {1280, 1024, L"1.2"}, {1024, 768, L"1.3"},  {1440, 900, L"1.6"},
               {2560, 1080, L"url"}, {1920, 1080, L"1.7"}, {2560, 1200, L"2.1"}, {1080, 1920, L"url"}};
  for (const auto& c : cases) EXPECT_EQ(lumora::SelectPictureUrlForSize(r, c.w, c.h), c.chosen) << c.w << "x" << c.h;
}

TEST(SelectPictureUrl, FiveScreens) { ExpectScreenChoices(); }

// Repeats the same table with a decimal-comma locale active; it is skipped when no such locale can
// be made.
TEST(SelectPictureUrl, FiveScreensUnderADecimalCommaLocale) {
  lumora_test::CommaLocale comma;
  if (!comma.Active()) GTEST_SKIP() << "no locale with a decimal comma can be made here";
  ExpectScreenChoices();
}

// When the chosen field is empty, the empty address is returned rather than falling back to url.
TEST(SelectPictureUrl, EmptyChoiceIsReturnedAsIs) {
  lumora_bizhi_struct r;
  r.url = L"url";
  EXPECT_EQ(lumora::SelectPictureUrlForSize(r, 1440, 900), L"");
}

TEST(SelectPictureUrl, ScreenSizeOverride) {
  // Forces a 1280x1024 screen, which the table above maps to img_1_2, and is unset afterwards so
  // other tests use the real size.
  setenv("LUMORA_SCREEN_SIZE", "1280x1024", 1);
  lumora_bizhi_struct r;
  r.url = L"url";
  r.img_1_2 = L"five-four";
  EXPECT_EQ(SelectPictureUrl(r), L"five-four");
  unsetenv("LUMORA_SCREEN_SIZE");
}
