// Outside content in the GTK host's web view (WebBrowser untrusted='true'):
// it loads in the sandbox, followed links leave the view through NewWindow3,
// and addresses other than http and https are refused.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <chrono>
#include <thread>

#include "KitTestUtil.h"
#include "kit/host/GtkHost.h"

using namespace kittest;

namespace {

struct Handler : CWebBrowserEventHandler {
  std::vector<std::wstring> loaded, newWindows, failed;
  void NavigateComplete2(const CDuiString& url) override { loaded.push_back(url.str()); }
  void NewWindow3(const CDuiString& url, bool& cancel) override {
    newWindows.push_back(url.str());
    cancel = true;
  }
  void NavigateError(const CDuiString& url, int, bool&) override { failed.push_back(url.str()); }
};

class UntrustedWebTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(InstallGtkHost()) << "needs the DISPLAY the test script starts"; }
  void SetUp() override {
    ASSERT_NE(window.CreateAt(0, 0, WS_POPUP | WS_VISIBLE), nullptr);
    web = window.FindAs<CWebBrowserUI>(L"web");
    ASSERT_NE(web, nullptr);
    EXPECT_TRUE(web->IsUntrustedContent());
    web->SetWebBrowserEventHandler(&handler);
  }
  // Loads a page whose script acts once it has loaded.
  void LoadPageThat(const std::wstring& script) {
    web->LoadHtml((L"<html><body style='margin:0'><a id='l' href='http://127.0.0.1:59999/next' "
                   L"style='display:block;width:300px;height:250px;background:#36c'>next</a>"
                   L"<script>window.onload=function(){setTimeout(function(){" +
                   script + L"},50)}</script></body></html>")
                      .c_str(),
                  L"http://127.0.0.1:59999/ad");
    ASSERT_TRUE(RunFor(60000, [&] { return !handler.loaded.empty(); })) << "the sandboxed page did not load";
  }

  XmlWindow window{
      L"<Window size='300,250'><VerticalLayout><WebBrowser name='web' untrusted='true'/>"
      L"</VerticalLayout></Window>"};
  CWebBrowserUI* web = nullptr;
  Handler handler;
};

TEST_F(UntrustedWebTest, FollowedLinkGoesToTheHandlerAndThePageStays) {
  LoadPageThat(L"");
  RunFor(300, [] { return false; });  // mapped and painted
  // A person clicks the link (the page fills the window at the screen's corner).
  ASSERT_EQ(std::system("xdotool mousemove 150 120 click 1"), 0);
  ASSERT_TRUE(RunFor(20000, [&] { return !handler.newWindows.empty(); }));
  EXPECT_EQ(handler.newWindows[0], L"http://127.0.0.1:59999/next");
  RunFor(200, [] { return false; });
  EXPECT_EQ(web->GetWebView()->CurrentUrl(), L"http://127.0.0.1:59999/ad");
  EXPECT_TRUE(handler.failed.empty());
}

TEST_F(UntrustedWebTest, LocalFilesAndOtherSchemesAreRefused) {
  for (const wchar_t* target : {L"file:///etc/hostname", L"data:text/html,<b>x</b>", L"ftp://127.0.0.1/x"}) {
    handler = Handler();
    LoadPageThat(std::wstring(L"location.href='") + target + L"'");
    RunFor(500, [] { return false; });
    EXPECT_EQ(web->GetWebView()->CurrentUrl(), L"http://127.0.0.1:59999/ad") << target;
    EXPECT_EQ(handler.loaded.size(), 1u) << target;
    EXPECT_TRUE(handler.newWindows.empty()) << target;
  }
  // Opened by the program itself, too.
  handler = Handler();
  web->Navigate2(L"file:///etc/hostname");
  RunFor(500, [] { return false; });
  EXPECT_TRUE(handler.loaded.empty());
}

// Counts the requests that reach it on a loopback port; answers each with a
// small page.
class CountingServer {
 public:
  CountingServer() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(fd_, 16);
    socklen_t len = sizeof addr;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] {
      while (!stop_) {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0) continue;
        const int c = ::accept(fd_, nullptr, nullptr);
        if (c < 0) continue;
        char buf[2048];
        pollfd q{c, POLLIN, 0};
        if (::poll(&q, 1, 1000) > 0 && ::recv(c, buf, sizeof buf, 0) > 0) ++requests_;
        const char answer[] =
            "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok";
        ::send(c, answer, sizeof answer - 1, MSG_NOSIGNAL);
        ::close(c);
      }
    });
  }
  ~CountingServer() {
    stop_ = true;
    thread_.join();
    ::close(fd_);
  }
  int Port() const { return port_; }
  int Requests() const { return requests_; }

 private:
  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> requests_{0};
  std::thread thread_;
};

// A page from one origin reaches nothing else on this machine or its local
// networks: no picture, script request, frame or navigation gets there, by
// address or by the name localhost. Its own origin still answers.
TEST_F(UntrustedWebTest, LocalAddressesOtherThanThePagesOwnAreUnreachable) {
  CountingServer probe;
  const std::wstring port = std::to_wstring(probe.Port());
  for (const std::wstring host : {L"127.0.0.1", L"localhost", L"127.0.0.2"}) {
    handler = Handler();
    const std::wstring target = L"http://" + host + L":" + port;
    LoadPageThat(L"new Image().src='" + target + L"/img';fetch('" + target +
                 L"/fetch').catch(function(){});var f=document.createElement('iframe');f.src='" + target +
                 L"/frame';document.body.appendChild(f);setTimeout(function(){location.href='" + target +
                 L"/nav'},300)");
    RunFor(2000, [] { return false; });
    EXPECT_EQ(probe.Requests(), 0) << host;
    EXPECT_EQ(web->GetWebView()->CurrentUrl(), L"http://127.0.0.1:59999/ad") << host;
  }
  // The origin the product opened is the page's own: its picture loads.
  handler = Handler();
  web->LoadHtml((L"<html><body><img src='http://127.0.0.1:" + port + L"/own'></body></html>").c_str(),
                (L"http://127.0.0.1:" + port + L"/ad").c_str());
  EXPECT_TRUE(RunFor(20000, [&] { return probe.Requests() > 0; }));
}

}  // namespace
