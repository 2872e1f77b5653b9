// A hostile network between the client and the reference server: a proxy of
// the test's own rewrites the catalogue answer or the picture, one way at a
// time. Every change ends in a clear error or does no harm: no crash, nothing
// fetched from outside this machine, and a changed picture never becomes the
// wallpaper.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "Collectors.h"
#include "HostileProxy.h"
#include "Pictures.h"
#include "TestEnv.h"
#include "core/CoreModule.h"
#include "core/wallpaper/Wallpaper.h"
#include "platform/encoding.h"
#include "testsupport/reference_server.h"

using namespace lumora;
using namespace lumora::testing;
using downloadertest::HostileProxy;

namespace {

// A body counts as JSON when its first non-whitespace byte is its first '{'. For example, "
// {\"errno\"" gives 2 for both sides. Any other leading byte makes the two positions differ. That
// split is what keeps catalogue edits off picture bytes, and picture edits off catalogue answers.
bool IsJson(const std::string& body) { return body.find_first_not_of(" \r\n\t") == body.find('{'); }

// Reads the whole file as raw bytes. A file that cannot be opened reads as an empty string.
std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Reads GNOME's background picture-uri so the test can see whether a refused wallpaper changed the
// desktop. A null value becomes "". The string and the settings object are released before
// returning.
std::string GnomePicture() {
  GSettings* s = g_settings_new("org.gnome.desktop.background");
  gchar* v = g_settings_get_string(s, "picture-uri");
  std::string out = v ? v : "";
  g_free(v);
  g_object_unref(s);
  return out;
}

// The edit is captured by value because the returned change outlives this call. The change runs
// only on JSON bodies, so downloaded pictures pass through the proxy untouched.
HostileProxy::Change OnCatalogue(std::function<void(std::string*)> edit) {
  return [edit](const std::string&, std::string* body) {
    if (IsJson(*body)) edit(body);
  };
}
// The mirror of OnCatalogue: the edit runs only on bodies that are not JSON, which here are the
// pictures.
HostileProxy::Change OnPicture(std::function<void(std::string*)> edit) {
  return [edit](const std::string&, std::string* body) {
    if (!IsJson(*body)) edit(body);
  };
}

// PageRefused: the catalogue request ends in an error. PictureRefused: the download fails and
// writes nothing. SetRefused: the picture arrives, or is refused on arrival, but never becomes the
// wallpaper. Set: the unchanged control case succeeds end to end.
enum class Outcome { Set, PageRefused, PictureRefused, SetRefused };

}  // namespace

TEST(HostileNetwork, CatalogueAndPictureChangesAreRefusedOrHarmless) {
  ReferenceServer server;
  TempHome home("hostile-network");
  const std::string hugeHeader = home.Dir() + "/huge.png";
  // The header claims 20000 x 20000 pixels. Its bytes are read back so one case can swap a real
  // picture for them.
  ASSERT_TRUE(WriteHugePngHeader(hugeHeader, 20000, 20000));
  const std::string huge = ReadBytes(hugeHeader);
  // The server's direct address. Record URLs must not contain it, so every picture fetch in these
  // cases goes through the proxy.
  const std::string local = "http://127.0.0.1:" + std::to_string(server.Port()) + "/";
  struct Case {
    const char* what;
    HostileProxy::Change change;
    Outcome outcome;
  } cases[] = {
      {"nothing changed (the control)", [](const std::string&, std::string*) {}, Outcome::Set},
      {"catalogue: cut in half", OnCatalogue([](std::string* b) { b->resize(b->size() / 2); }), Outcome::PageRefused},
      {"catalogue: a page of HTML", OnCatalogue([](std::string* b) { *b = "<html>hijacked</html>"; }),
       Outcome::PageRefused},
      {"catalogue: 5 MB of padding", OnCatalogue([](std::string* b) { b->insert(1, 5 << 20, ' '); }),
       Outcome::PageRefused},
      {"catalogue: data of the wrong kind",
       OnCatalogue([](std::string* b) { *b = R"({"errno":0,"total":-7,"data":"x"})"; }), Outcome::PageRefused},
      {"catalogue: pictures from another machine over plain http", OnCatalogue([](std::string* b) {
         // Both addresses are 17 characters long, so every replacement keeps the length. The
         // replaced text no longer matches, so restarting the search from the start each time ends
         // once no loopback address is left.
         for (size_t at = b->find("http://127.0.0.1:"); at != std::string::npos; at = b->find("http://127.0.0.1:"))
           b->replace(at, 17, "http://192.0.2.1:");
       }),
       Outcome::PictureRefused},
      {"picture: a 20000 x 20000 PNG header", OnPicture([&huge](std::string* b) { *b = huge; }), Outcome::SetRefused},
      {"picture: bytes that are no picture", OnPicture([](std::string* b) { b->assign(b->size(), 'x'); }),
       Outcome::SetRefused},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string folder = home.Dir() + "/pictures";
    // The folder is emptied for each case, so the is_empty check only sees what this case's
    // download wrote.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    HostileProxy proxy(server.Port(), c.change);
    CHttpModule http(nullptr, proxy.BaseUrl());
    CatalogueCollector pages(&http);
    http.RequestWallpapers(3, L"", kReqGridPage, -1, 0, 10);
    ASSERT_TRUE(pages.WaitEvents(1, 30000));
    // The collector may still hold a page event, but it must carry no records.
    if (c.outcome == Outcome::PageRefused) {
      EXPECT_EQ(pages.Errors().size(), 1u);
      EXPECT_TRUE(pages.Pages().empty() || pages.Pages()[0].records.empty());
      continue;
    }
    ASSERT_EQ(pages.Pages().size(), 1u);
    ASSERT_FALSE(pages.Pages()[0].records.empty());
    const std::wstring picture = pages.Pages()[0].records[0].url_mid;
    // The first record's picture address must not point at the server directly. This holds both
    // for the proxied address and for the rewritten outside one.
    EXPECT_EQ(platform::WideToUtf8(picture).find(local), std::string::npos) << "an address around the proxy";

    CDownloaderModule downloader(nullptr);
    DownloadCollector downloads(&downloader);
    downloader.Download(picture, platform::Utf8ToWide(folder), L"set.jpg", 1, kReqGridSet);
    ASSERT_TRUE(downloads.Wait(1, 30000));
    if (c.outcome == Outcome::PictureRefused) {
      EXPECT_EQ(downloads.Events()[0].failed, 1);
      EXPECT_TRUE(std::filesystem::is_empty(folder));
      continue;
    }
    const std::string path = folder + "/set.jpg";
    // Recorded before any attempt, so a refused set can be checked against it.
    const std::string before = GnomePicture();
    // Only the control case demands a good download. In the SetRefused cases a download that fails
    // on arrival is also an acceptable, harmless end.
    if (c.outcome == Outcome::Set) ASSERT_EQ(downloads.Events()[0].failed, 0);
    if (downloads.Events()[0].failed != 0) continue;  // refused on arrival: harmless too
    const bool set = wallpaper::SetWallpaper(path, wallpaper::Backend::Gnome);
    EXPECT_EQ(set, c.outcome == Outcome::Set);
    // A refused set must leave GNOME's picture-uri exactly as it was.
    if (!set) EXPECT_EQ(GnomePicture(), before);
  }
}
