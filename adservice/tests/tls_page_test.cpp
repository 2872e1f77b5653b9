// An ad page over https in the GTK host's web view (as the popup shows it),
// under the test script's X server: nginx with a certificate of a throwaway
// CA in front of a plain page server on loopback. WebKit checks against the
// system store only; the page loads when the certificate verifies against
// SSL_CERT_FILE's bundle, and fails to load with another CA, with a
// certificate for another host and with an expired one.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "KitTestUtil.h"
#include "TestServers.h"
#include "kit/host/GtkHost.h"

using namespace kittest;

namespace {

struct Handler : CWebBrowserEventHandler {
  std::vector<std::wstring> loaded, failed;
  void NavigateComplete2(const CDuiString& url) override { loaded.push_back(url.str()); }
  void NavigateError(const CDuiString& url, int, bool&) override { failed.push_back(url.str()); }
};

TEST(AdPageOverTls, LoadsOnlyWithACertificateOfTheGivenBundle) {
  ASSERT_TRUE(InstallGtkHost()) << "needs the DISPLAY the test script starts";
  downloadertest::ScratchDir scratch("ad-page-tls");
  downloadertest::TestCa ca(scratch.path());
  ASSERT_TRUE(ca.ok()) << "openssl could not make the test CA";
  const std::string root = scratch / "www";
  std::filesystem::create_directories(root);
  std::ofstream(root + "/ad.html") << "<html><body style='background:#36c'>ad</body></html>";
  const int port = downloadertest::FreePort();
  const pid_t pages = downloadertest::Spawn(
      {"python3", "-m", "http.server", "--bind", "127.0.0.1", "--directory", root, std::to_string(port)}, "/dev/null",
      true);
  struct Stop {
    pid_t pid;
    ~Stop() { downloadertest::StopChild(pid); }
  } stopPages{pages};
  ASSERT_TRUE(pages > 0 && downloadertest::WaitForPort(port, 10000)) << "the page server did not start";
  downloadertest::TlsFront front(scratch.path(), ca, port);
  ASSERT_TRUE(front.ok()) << "nginx did not start";

  struct Case {
    const char* what;
    std::string cert;
    bool rightCa;
    bool loads;
  } cases[] = {
      {"the test CA", "good", true, true},
      {"another CA", "good", false, false},
      {"a certificate for another host", "wrong", true, false},
      {"an expired certificate", "expired", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ::setenv("SSL_CERT_FILE", (c.rightCa ? ca.Ca() : ca.OtherCa()).c_str(), 1);
    // A window of its own each time: a view accepts a certificate once.
    XmlWindow window{
        L"<Window size='300,250'><VerticalLayout><WebBrowser name='web' untrusted='true'/>"
        L"</VerticalLayout></Window>"};
    ASSERT_NE(window.CreateAt(0, 0, WS_POPUP | WS_VISIBLE), nullptr);
    auto* web = window.FindAs<CWebBrowserUI>(L"web");
    ASSERT_NE(web, nullptr);
    Handler handler;
    web->SetWebBrowserEventHandler(&handler);
    const std::string url = front.Url(c.cert, "ad.html");
    web->Navigate2(std::wstring(url.begin(), url.end()).c_str());
    ASSERT_TRUE(RunFor(60000, [&] { return !handler.loaded.empty() || !handler.failed.empty(); }));
    EXPECT_EQ(handler.loaded.size(), c.loads ? 1u : 0u);
    EXPECT_EQ(handler.failed.size(), c.loads ? 0u : 1u);
    web->SetWebBrowserEventHandler(nullptr);
    window.Close();
    RunFor(100, [] { return false; });
  }
  ::unsetenv("SSL_CERT_FILE");
}

}  // namespace
