// Wallpaper backends without a display (GSettings memory backend) and the
// choice of the picture address for the screen.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gio/gio.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>

#include "core/PictureUrl.h"
#include "Pictures.h"
#include "TestEnv.h"
#include "comma_locale.h"
#include "core/wallpaper/Wallpaper.h"

using namespace lumora;
using namespace lumora::testing;
using lumora::wallpaper::Backend;
using lumora::wallpaper::BackendName;

namespace {

// Reads one string key of the GNOME background schema and returns "" when GLib returns none. The
// string is freed and the settings object released on every call.
std::string GnomeValue(const char* key) {
  GSettings* s = g_settings_new("org.gnome.desktop.background");
  gchar* v = g_settings_get_string(s, key);
  std::string out = v ? v : "";
  g_free(v);
  g_object_unref(s);
  return out;
}

// Looks the schema up in the default source, parents included. g_settings_new aborts on an unknown
// schema, so SetUp must check this first.
bool HaveGnomeSchema() {
  GSettingsSchemaSource* src = g_settings_schema_source_get_default();
  GSettingsSchema* schema = src ? g_settings_schema_source_lookup(src, "org.gnome.desktop.background", TRUE) : nullptr;
  if (schema) g_settings_schema_unref(schema);
  return schema != nullptr;
}

class WallpaperTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The memory backend keeps every GSettings write inside this process, so the tests never
    // change the real desktop's background.
    setenv("GSETTINGS_BACKEND", "memory", 1);
    ASSERT_TRUE(HaveGnomeSchema()) << "gsettings-desktop-schemas is needed";
    picture_ = home_.Dir() + "/sky.png";
    ASSERT_TRUE(WriteQuadrantPicture(picture_));
  }
  TempHome home_{"wallpaper"};
  std::string picture_;
};

}  // namespace

// The same file URI must land in both picture-uri and picture-uri-dark, and the option must be
// "zoom", which covers the screen without changing the picture's shape.
TEST_F(WallpaperTest, GnomeSetsUriAndCoversWithoutDistorting) {
  ASSERT_TRUE(lumora::wallpaper::SetWallpaper(picture_, Backend::Gnome));
  gchar* uri = g_filename_to_uri(picture_.c_str(), nullptr, nullptr);
  EXPECT_EQ(GnomeValue("picture-uri"), uri);
  EXPECT_EQ(GnomeValue("picture-uri-dark"), uri);
  g_free(uri);
  EXPECT_EQ(GnomeValue("picture-options"), "zoom");
}

TEST_F(WallpaperTest, NamesWithBlanksAndChineseBecomeFileUris) {
  // A blank, CJK characters and '#' in the name: converting the stored value back from a URI must
  // give the exact path, which fails if the raw path is stored unescaped.
  std::string odd = home_.Dir() + "/我的 壁纸#1.png";
  ASSERT_TRUE(WriteQuadrantPicture(odd));
  ASSERT_TRUE(lumora::wallpaper::SetWallpaper(odd, Backend::Gnome));
  gchar* back = g_filename_from_uri(GnomeValue("picture-uri").c_str(), nullptr, nullptr);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(std::string(back), odd);
  g_free(back);
}

TEST_F(WallpaperTest, UnreadableFilesAreRefused) {
  ASSERT_TRUE(lumora::wallpaper::SetWallpaper(picture_, Backend::Gnome));
  const std::string before = GnomeValue("picture-uri");
  std::string garbage = home_.Dir() + "/broken.jpg";
  WriteFile(garbage, "this is not a picture");
  // Three inputs are refused by both backends: bytes that are no picture, a missing file, and an
  // empty path. The GNOME URI stays the good one set first.
  for (const std::string& path : {garbage, home_.Dir() + "/missing.jpg", std::string()}) {
    EXPECT_FALSE(lumora::wallpaper::SetWallpaper(path, Backend::Gnome)) << path;
    EXPECT_FALSE(lumora::wallpaper::SetWallpaper(path, Backend::X11)) << path;
  }
  EXPECT_EQ(GnomeValue("picture-uri"), before);
}

// A PNG of `width` x `height` whose header is written by hand: the picture
// data is a few bytes only, so nothing but its header is any use.
std::string HugePngHeader(std::uint32_t width, std::uint32_t height) {
  // The CRC over a chunk's type and data that ends each PNG chunk, computed one bit at a time
  // without a table. 0u - (c & 1u) is all ones when the low bit is set and zero otherwise, so the
  // constant is XORed in only then.
  auto crc = [](const std::string& bytes) {
    std::uint32_t c = 0xFFFFFFFFu;
    for (unsigned char b : bytes) {
      c ^= b;
      for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    }
    return c ^ 0xFFFFFFFFu;
  };
  // Four bytes, most significant first, the byte order PNG uses for lengths, sizes and CRCs.
  auto be32 = [](std::uint32_t v) {
    return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                       static_cast<char>(v)};
  };
  auto chunk = [&](const std::string& type, const std::string& data) {
    // The length field counts the data only, while the CRC covers the type and the data.
    return be32(static_cast<std::uint32_t>(data.size())) + type + data + be32(crc(type + data));
  };
  const std::string ihdr = be32(width) + be32(height) + std::string("\x08\x02\x00\x00\x00", 5);  // 8-bit RGB
  // Signature, IHDR with the requested size, a tiny IDAT and IEND, so header readers see the full
  // size even though the pixel data is only a few bytes.
  return std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", ihdr) +
         chunk("IDAT", std::string("\x78\x9c\x03\x00\x00\x00\x00\x01", 8)) + chunk("IEND", "");
}

// A 20000 x 20000 picture is refused on its header, on every desktop, before
// anything decodes it (1.2 GB once decoded): the set fails, the desktop keeps
// its wallpaper and a child setting it stays far below 200 MB.
TEST_F(WallpaperTest, PicturesOverTheLimitAreRefusedOnTheirHeader) {
  // A good picture is set first so that "before" is a real URI to compare against after the
  // refusal.
  ASSERT_TRUE(lumora::wallpaper::SetWallpaper(picture_, Backend::Gnome));
  const std::string before = GnomeValue("picture-uri");
  const std::string huge = home_.Dir() + "/huge.png";
  WriteFile(huge, HugePngHeader(20000, 20000));
  int width = 0, height = 0;
  // The header alone reports width 20000, so the file parses; the refusal below therefore comes
  // from the size, not from a broken header.
  ASSERT_NE(gdk_pixbuf_get_file_info(huge.c_str(), &width, &height), nullptr);
  ASSERT_EQ(width, 20000);
  EXPECT_FALSE(lumora::wallpaper::SetWallpaper(huge, Backend::Gnome));
  EXPECT_EQ(GnomeValue("picture-uri"), before);
  // The sets run in a forked child so their peak memory is measured alone. After waitpid,
  // RUSAGE_CHILDREN gives the waited-for children's peak resident size, which Linux reports in kB,
  // so 200L * 1024 is 200 MB. Decoded as RGB, 20000 * 20000 * 3 would be 1.2 GB. _exit skips the
  // test framework's exit work in the child.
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
  EXPECT_LT(usage.ru_maxrss, 200L * 1024) << "kB";
}

TEST_F(WallpaperTest, MissingSchemaIsARefusal) {
  // No MATE schema on this machine: the desktop "refuses".
  GSettingsSchemaSource* src = g_settings_schema_source_get_default();
  // The refusal relies on this schema being absent, so the test is skipped where it is installed.
  GSettingsSchema* mate = g_settings_schema_source_lookup(src, "org.mate.background", TRUE);
  if (mate) {
    g_settings_schema_unref(mate);
    GTEST_SKIP() << "MATE schema installed";
  }
  EXPECT_FALSE(lumora::wallpaper::SetWallpaper(picture_, Backend::Mate));
}

// ChooseBackend reads the five variables below. In each case nullptr unsets a variable, while ""
// sets it empty. XDG_SESSION_TYPE is cleared once so it cannot sway any case. "ubuntu:GNOME" shows
// colon lists are read. An unknown desktop yields X11 without WAYLAND_DISPLAY and None with it. A
// recognised forced name wins over detection, while "bogus" is ignored.
TEST(WallpaperBackend, ChosenFromTheDesktopAndOverridable) {
  struct Case {
    const char* current;         // XDG_CURRENT_DESKTOP
    const char* session;         // XDG_SESSION_DESKTOP
    const char* desktopSession;  // DESKTOP_SESSION
    const char* wayland;         // WAYLAND_DISPLAY
    const char* forced;          // LUMORA_WALLPAPER_BACKEND
    Backend expected;
  } cases[] = {
      {"GNOME", nullptr, nullptr, nullptr, nullptr, Backend::Gnome},
      {"ubuntu:GNOME", nullptr, nullptr, nullptr, nullptr, Backend::Gnome},
      {"Unity", nullptr, nullptr, nullptr, nullptr, Backend::Gnome},
      {"Budgie:GNOME", nullptr, nullptr, nullptr, nullptr, Backend::Gnome},
      {"Pantheon", nullptr, nullptr, nullptr, nullptr, Backend::Gnome},
      {"X-Cinnamon", nullptr, nullptr, nullptr, nullptr, Backend::Cinnamon},
      {"MATE", nullptr, nullptr, nullptr, nullptr, Backend::Mate},
      {"XFCE", nullptr, nullptr, nullptr, nullptr, Backend::Xfce},
      {"KDE", nullptr, nullptr, "wayland-0", nullptr, Backend::Kde},
      {"LXQt", nullptr, nullptr, nullptr, nullptr, Backend::Lxqt},
      {"LXDE", nullptr, nullptr, nullptr, nullptr, Backend::Lxde},
      {"sway", nullptr, nullptr, "wayland-1", nullptr, Backend::Sway},
      {"Hyprland", nullptr, nullptr, "wayland-1", nullptr, Backend::Hyprland},
      // Sessions started without XDG_CURRENT_DESKTOP name themselves elsewhere.
      {nullptr, "plasmawayland", nullptr, "wayland-0", nullptr, Backend::Kde},
      {"", "", "mate", nullptr, nullptr, Backend::Mate},
      {nullptr, nullptr, "/usr/share/xsessions/xfce", nullptr, nullptr, Backend::Xfce},
      {"Openbox", "openbox", "openbox", nullptr, nullptr, Backend::X11},
      {"", nullptr, nullptr, nullptr, nullptr, Backend::X11},
      // A Wayland desktop we cannot set never gets the root pixmap nobody sees.
      {"river", nullptr, nullptr, "wayland-1", nullptr, Backend::None},
      {nullptr, nullptr, nullptr, "wayland-0", nullptr, Backend::None},
      {"GNOME", nullptr, nullptr, nullptr, "x11", Backend::X11},
      {"KDE", nullptr, nullptr, nullptr, "gnome", Backend::Gnome},
      {"XFCE", nullptr, nullptr, nullptr, "bogus", Backend::Xfce},
  };
  auto put = [](const char* name, const char* value) {
    if (value) setenv(name, value, 1);
    else unsetenv(name);
  };
  unsetenv("XDG_SESSION_TYPE");
  for (const auto& c : cases) {
    put("XDG_CURRENT_DESKTOP", c.current);
    put("XDG_SESSION_DESKTOP", c.session);
    put("DESKTOP_SESSION", c.desktopSession);
    put("WAYLAND_DISPLAY", c.wayland);
    put("LUMORA_WALLPAPER_BACKEND", c.forced);
    EXPECT_EQ(lumora::wallpaper::ChooseBackend(), c.expected)
        << (c.current ? c.current : "-") << " / " << (c.session ? c.session : "-") << " / "
        << (c.desktopSession ? c.desktopSession : "-") << " / " << (c.forced ? c.forced : "-");
  }
  // Clears every variable the cases set, so later tests in the process see none of the last case's
  // values.
  for (const char* name :
       {"XDG_CURRENT_DESKTOP", "XDG_SESSION_DESKTOP", "DESKTOP_SESSION", "WAYLAND_DISPLAY", "LUMORA_WALLPAPER_BACKEND"})
    unsetenv(name);
}

TEST_F(WallpaperTest, AnUnknownWaylandDesktopIsARefusal) {
  // None is what ChooseBackend gives for an unknown Wayland desktop, and setting through it must
  // fail.
  EXPECT_FALSE(lumora::wallpaper::SetWallpaper(picture_, Backend::None));
}

TEST_F(WallpaperTest, PicturesLargerThanAnyCameraMakesAreRefusedUnread) {
  // A PNG header of 40000x40000 pixels and nothing behind it.
  const std::string huge = home_.Dir() + "/huge.png";
  // A 40000 x 40000 header from a helper; both an X11 and a GNOME set must refuse it.
  ASSERT_TRUE(WriteHugePngHeader(huge, 40000, 40000));
  EXPECT_FALSE(lumora::wallpaper::SetWallpaper(huge, Backend::X11));
  EXPECT_FALSE(lumora::wallpaper::SetWallpaper(huge, Backend::Gnome));
}

// The expected numbers follow scale = max(aw/pw, ah/ph) and centring offsets. For example,
// 1280x1024 on 1080x1920: max(0.84375, 1.875) = 1.875, so the scaled width is 2400 and offsetX =
// (1080 - 2400) / 2 = -660.
TEST(CoverArea, FillsTheAreaKeepsTheShapeAndCentres) {
  struct Case {
    int pw, ph, aw, ah;
    double scale, offsetX, offsetY;
  } cases[] = {
      {1920, 1080, 1920, 1080, 1.0, 0, 0},       // same shape, same size: as stretched
      {1920, 1080, 3840, 2160, 2.0, 0, 0},       // same shape, larger
      {1920, 1200, 1920, 1080, 1.0, 0, -60},     // 16:10 on 16:9: top and bottom cut
      {2560, 1080, 1920, 1080, 1.0, -320, 0},    // 21:9 on 16:9: sides cut
      {1280, 1024, 1080, 1920, 1.875, -660, 0},  // on a portrait monitor
  };
  for (const auto& c : cases) {
    auto p = lumora::wallpaper::CoverArea(c.pw, c.ph, c.aw, c.ah);
    EXPECT_DOUBLE_EQ(p.scale, c.scale) << c.pw << "x" << c.ph << " on " << c.aw << "x" << c.ah;
    EXPECT_DOUBLE_EQ(p.offsetX, c.offsetX) << c.pw << "x" << c.ph << " on " << c.aw << "x" << c.ah;
    EXPECT_DOUBLE_EQ(p.offsetY, c.offsetY) << c.pw << "x" << c.ph << " on " << c.aw << "x" << c.ah;
    // The scaled picture reaches at least the area in both directions, with 1e-9 of slack for
    // floating-point rounding.
    EXPECT_GE(c.pw * p.scale, c.aw - 1e-9);
    EXPECT_GE(c.ph * p.scale, c.ah - 1e-9);
  }
}

// A record as the reference server writes it: each address names its size.
static lumora_bizhi_struct RecordOfEverySize() {
  // Each address holds its own size text, so the string chosen names the size chosen.
  lumora_bizhi_struct r;
  r.resolution = L"1920x1200";
  r.url = L"1920x1200";
  r.img_1_2 = L"1280x1024";
  r.img_1_3 = L"1024x768";
  r.img_1_6 = L"1440x900";
  r.img_1_7 = L"1920x1080";
  r.img_2_1 = L"2560x1080";
  r.img_2560x1440 = L"2560x1440";
  r.img_2560x1600 = L"2560x1600";
  r.img_3440x1440 = L"3440x1440";
  r.img_3840x2160 = L"3840x2160";
  return r;
}

// One table shared by the plain and decimal-comma tests. 1680x1050 (16:10) takes 1920x1200, the
// same shape and the smallest that covers it. For portrait 1080x1920 (0.5625), 1280x1024 has the
// lowest width-to-height ratio offered, 1.25.
static void ExpectScreenChoices() {
  const lumora_bizhi_struct r = RecordOfEverySize();
  struct Case {
    int w, h;
    const wchar_t* chosen;
  } cases[] = {
      {1366, 768, L"1920x1080"},  // 16:9, the smallest that covers it
      {1920, 1080, L"1920x1080"}, {1920, 1200, L"1920x1200"},
      {2560, 1080, L"2560x1080"}, {2560, 1440, L"2560x1440"},
      {2560, 1600, L"2560x1600"}, {3440, 1440, L"3440x1440"},
      {3840, 2160, L"3840x2160"}, {1280, 1024, L"1280x1024"},
      {1024, 768, L"1024x768"},   {1440, 900, L"1440x900"},
      {1680, 1050, L"1920x1200"}, {5120, 2880, L"3840x2160"},  // nothing of 16:9 covers 5K: the largest, scaled up
      {3200, 1800, L"3840x2160"},                              // 1600x900 at scale 2, in device pixels
      {1080, 1920, L"1280x1024"},                              // portrait: the closest shape
  };
  for (const auto& c : cases) EXPECT_EQ(lumora::SelectPictureUrlForSize(r, c.w, c.h), c.chosen) << c.w << "x" << c.h;
}

TEST(SelectPictureUrl, EveryCommonScreen) { ExpectScreenChoices(); }

TEST(SelectPictureUrl, EveryCommonScreenUnderADecimalCommaLocale) {
  // The same table must hold under a locale whose decimal separator is a comma. The test is
  // skipped when no such locale can be made.
  lumora_test::CommaLocale comma;
  if (!comma.Active()) GTEST_SKIP() << "no locale with a decimal comma can be made here";
  ExpectScreenChoices();
}

TEST(SelectPictureUrl, OneAddressPerMonitor) {
  const lumora_bizhi_struct r = RecordOfEverySize();
  // SelectPictureUrls returns one address per monitor in the given order, each chosen as for a
  // single screen of that size; the portrait monitor again gets 1280x1024.
  std::vector<MonitorArea> monitors = {{0, 0, 2560, 1440, true}, {2560, 0, 1280, 1024, false}};
  EXPECT_EQ(lumora::SelectPictureUrls(r, monitors), (std::vector<std::wstring>{L"2560x1440", L"1280x1024"}));
  monitors = {{0, 0, 3440, 1440, true}, {3440, 0, 1080, 1920, false}};
  EXPECT_EQ(lumora::SelectPictureUrls(r, monitors), (std::vector<std::wstring>{L"3440x1440", L"1280x1024"}));
}

TEST(SelectPictureUrl, ARecordWithoutTheLargeSizesStillGetsItsBest) {
  // An older catalogue: only the first six addresses.
  lumora_bizhi_struct r = RecordOfEverySize();
  // Without the four large sizes, each screen falls back among the first six: 2560x1440 and
  // 2560x1600 take their own shapes, 1920x1080 and 1920x1200, while 3440x1440 takes the widest,
  // 2560x1080.
  r.img_2560x1440 = r.img_2560x1600 = r.img_3440x1440 = r.img_3840x2160 = L"";
  struct Case {
    int w, h;
    const wchar_t* chosen;
  } cases[] = {{2560, 1440, L"1920x1080"}, {2560, 1600, L"1920x1200"}, {3440, 1440, L"2560x1080"}};
  for (const auto& c : cases) EXPECT_EQ(lumora::SelectPictureUrlForSize(r, c.w, c.h), c.chosen) << c.w << "x" << c.h;
}

TEST(SelectPictureUrl, OnlyOfferedAddressesAreChosen) {
  lumora_bizhi_struct r;
  // Only url is offered, so both the landscape and the portrait screen get it; a record with no
  // addresses at all yields "".
  r.url = L"url";
  // An empty address is never chosen: it could not be fetched.
  EXPECT_EQ(lumora::SelectPictureUrlForSize(r, 1440, 900), L"url");
  EXPECT_EQ(lumora::SelectPictureUrlForSize(r, 1080, 1920), L"url");
  EXPECT_EQ(lumora::SelectPictureUrlForSize(lumora_bizhi_struct{}, 1440, 900), L"");
}

TEST(SelectPictureUrl, ScreenSizeOverride) {
  // A single size replaces the screen for SelectPictureUrl. A comma-separated list yields monitors
  // placed left to right: the second starts at x 2560, the first one's width, and only the first
  // is primary.
  setenv("LUMORA_SCREEN_SIZE", "1280x1024", 1);
  lumora_bizhi_struct r;
  r.url = L"url";
  r.img_1_2 = L"five-four";
  EXPECT_EQ(SelectPictureUrl(r), L"five-four");
  setenv("LUMORA_SCREEN_SIZE", "2560x1440,1080x1920", 1);
  const std::vector<MonitorArea> monitors = DisplayMonitors();
  ASSERT_EQ(monitors.size(), 2u);
  EXPECT_EQ(monitors[0].width, 2560);
  EXPECT_TRUE(monitors[0].primary);
  EXPECT_EQ(monitors[1].x, 2560);
  EXPECT_EQ(monitors[1].height, 1920);
  unsetenv("LUMORA_SCREEN_SIZE");
}

namespace {

// Stand-ins for the desktops' commands, first on PATH: each writes its
// arguments, one per line, into calls.txt and answers as told.
class CommandStandIns : public ::testing::Test {
 protected:
  // bin_ is put first on PATH so the scripts shadow any installed command of the same name. mkdir
  // must succeed, so the folder must not exist yet. The blank in the picture's name checks that it
  // reaches the command as one argument.
  void SetUp() override {
    bin_ = home_.Dir() + "/bin";
    ASSERT_EQ(::mkdir(bin_.c_str(), 0755), 0);
    oldPath_ = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", (bin_ + ":" + oldPath_).c_str(), 1);
    picture_ = home_.Dir() + "/sea view.png";
    ASSERT_TRUE(WriteQuadrantPicture(picture_));
  }
  // Restores the PATH saved in SetUp, which also undoes a test that narrowed it.
  void TearDown() override { setenv("PATH", oldPath_.c_str(), 1); }

  void StandIn(const std::string& name, int exitCode, const std::string& answer = "") {
    const std::string path = bin_ + "/" + name;
    // The script appends $0 and then each argument, one per line, to calls.txt, then prints answer
    // and exits with exitCode. In answer, a C++ "\\n" reaches printf as \n and becomes a newline.
    WriteFile(path, "#!/bin/sh\nfor a in \"$0\" \"$@\"; do printf '%s\\n' \"$a\" >> '" + Calls() + "'; done\nprintf '" +
                        answer + "'\nexit " + std::to_string(exitCode) + "\n");
    ASSERT_EQ(::chmod(path.c_str(), 0755), 0);
  }
  std::string Calls() const { return home_.Dir() + "/calls.txt"; }
  // The recorded calls, one line per argument; the program by its name only.
  std::string Recorded() {
    std::string text = ReadFile(Calls());
    // $0 is the full path of the script, so every bin_ + "/" is erased to leave the bare name. The
    // file is then removed so the next case records from empty.
    for (size_t at; (at = text.find(bin_ + "/")) != std::string::npos;) text.erase(at, bin_.size() + 1);
    std::remove(Calls().c_str());
    return text;
  }

  TempHome home_{"standins"};
  std::string bin_, oldPath_, picture_;
};

}  // namespace

TEST_F(CommandStandIns, EachDesktopsCommandCoversWithThePicture) {
  StandIn("pcmanfm-qt", 0);
  StandIn("pcmanfm", 0);
  StandIn("swaymsg", 0);
  // Expected calls: LXQt with zoom, LXDE with crop, sway with fill, and Hyprland as three hyprctl
  // calls (preload, wallpaper with the path after a comma, then unload unused); hyprctl answers
  // "ok".
  StandIn("hyprctl", 0, "ok\\n");
  const std::string p = picture_;
  struct Case {
    Backend backend;
    std::string calls;
  } cases[] = {
      {Backend::Lxqt, "pcmanfm-qt\n--set-wallpaper\n" + p + "\n--wallpaper-mode\nzoom\n"},
      {Backend::Lxde, "pcmanfm\n--set-wallpaper\n" + p + "\n--wallpaper-mode\ncrop\n"},
      {Backend::Sway, "swaymsg\noutput\n*\nbg\n" + p + "\nfill\n"},
      {Backend::Hyprland, "hyprctl\nhyprpaper\npreload\n" + p + "\nhyprctl\nhyprpaper\nwallpaper\n," + p +
                              "\nhyprctl\nhyprpaper\nunload\nunused\n"},
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(lumora::wallpaper::SetWallpaper(p, c.backend)) << BackendName(c.backend);
    EXPECT_EQ(Recorded(), c.calls) << BackendName(c.backend);
  }
}

TEST_F(CommandStandIns, AFailingOrMissingCommandIsARefusal) {
  StandIn("swaymsg", 1);
  // swaymsg fails by its exit status; hyprctl fails only in its printed answer, so the setter must
  // read the output as well as the status.
  StandIn("hyprctl", 0, "wallpaper failed (not preloaded)\\n");  // hyprctl ends with 0 even then
  EXPECT_FALSE(lumora::wallpaper::SetWallpaper(picture_, Backend::Sway));
  EXPECT_FALSE(lumora::wallpaper::SetWallpaper(picture_, Backend::Hyprland));
  // pcmanfm-qt and pcmanfm are not there at all.
  setenv("PATH", bin_.c_str(), 1);
  EXPECT_FALSE(lumora::wallpaper::SetWallpaper(picture_, Backend::Lxqt));
  EXPECT_FALSE(lumora::wallpaper::SetWallpaper(picture_, Backend::Lxde));
}

TEST(SelectGridPictureUrl, TwiceTheSizeForHiDpiWindowsWhenOffered) {
  lumora_bizhi_struct r;
  r.url_mid = L"mid";
  r.url_mid_2x = L"mid2x";
  // A scale of 1 takes url_mid, and 2 or more takes url_mid_2x. Once url_mid_2x is empty, scale 2
  // falls back to url_mid.
  EXPECT_EQ(lumora::SelectGridPictureUrl(r, 1), L"mid");
  EXPECT_EQ(lumora::SelectGridPictureUrl(r, 2), L"mid2x");
  EXPECT_EQ(lumora::SelectGridPictureUrl(r, 3), L"mid2x");
  r.url_mid_2x.clear();  // an older catalogue
  EXPECT_EQ(lumora::SelectGridPictureUrl(r, 2), L"mid");
}
