// The deployment site (server/deploy) with a real nginx in front of two
// servers sharing one data folder: a client's first page, a set of pictures,
// a report and an update through it, over HTTP and HTTPS with HTTP/2; then
// one server is killed and the other answers.
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "FileUtil.h"
#include "TestHttp.h"
#include "testsupport/reference_server.h"

using namespace lumora::servertest;
using lumora::testing::ReferenceServer;
using lumora::testing::ReferenceServerOptions;

namespace {

// Streams the whole file into a string. A file that cannot be opened gives an empty string, and
// the destructor uses that to skip the kill when nginx wrote no pid file.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The temporary stream is closed at the end of this statement, so the file is complete before
// nginx or a server reads it.
void WriteFile(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

// nginx with the deployment site, its addresses and folders moved into the test's folder.
class NginxFront {
 public:
  NginxFront(const std::string& work, int port, int tlsPort, int apiA, int apiB) : work_(work) {
    const char* source = std::getenv("LUMORA_SOURCE_DIR");
    if (!source) throw std::runtime_error("LUMORA_SOURCE_DIR is not set");
    const std::string deploy = std::string(source) + "/server/deploy";
    lumora::server::MakeDirs(work + "/cache");
    lumora::server::MakeDirs(work + "/tmp");
    // The key and chain are written straight into work, which replaces /etc/ssl/lumora below, so
    // the site's certificate paths resolve to these two files.
    if (std::system(("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 1 -subj "
                     "/CN=127.0.0.1 -keyout " +
                     work + "/privkey.pem -out " + work + "/fullchain.pem > /dev/null 2>&1")
                        .c_str()) != 0)
      throw std::runtime_error("openssl could not make a certificate");
    std::string site = ReadFile(deploy + "/nginx-lumora.conf");
    // Dropping the IPv6 listen lines keeps nginx from binding the fixed ports 80 and 443.
    ReplaceAll(site, "listen [::]:80;", "");
    ReplaceAll(site, "listen [::]:443 ssl http2;", "");
    ReplaceAll(site, "listen 80;", "listen 127.0.0.1:" + std::to_string(port) + ";");
    ReplaceAll(site, "listen 443 ssl", "listen 127.0.0.1:" + std::to_string(tlsPort) + " ssl");
    // The two upstream ports of the deployed site become the ports of servers a and b, so nginx
    // spreads requests over both.
    ReplaceAll(site, "127.0.0.1:8481", "127.0.0.1:" + std::to_string(apiA));
    ReplaceAll(site, "127.0.0.1:8482", "127.0.0.1:" + std::to_string(apiB));
    // The site's data path becomes the folder both servers write to, so nginx can read pictures
    // and packages from the same files the servers produce.
    ReplaceAll(site, "/var/lib/lumora-server", work + "/data");
    ReplaceAll(site, "/var/cache/nginx/lumora", work + "/cache");
    ReplaceAll(site, "/etc/ssl/lumora", work);
    ReplaceAll(site, "/etc/nginx/lumora-proxy.conf", deploy + "/lumora-proxy.conf");
    WriteFile(work + "/site.conf", site);
    // The user directive names the effective user, so nginx runs its workers as the test's own
    // account. It falls back to nobody when the account has no passwd entry.
    const passwd* user = ::getpwuid(::geteuid());
    // Every temp path and the pid and error files are placed under work, so nginx needs no system
    // folders. The types block maps only jpg and zip, because no mime.types file is included. The
    // destructor reads the pid file written here.
    WriteFile(work + "/nginx.conf", "worker_processes 1;\npid " + work + "/nginx.pid;\nerror_log " + work +
                                        "/nginx-error.log;\nuser " + (user ? user->pw_name : "nobody") +
                                        ";\nevents { worker_connections 512; }\nhttp {\n  access_log off;\n"
                                        "  client_body_temp_path " +
                                        work + "/tmp/body;\n  proxy_temp_path " + work +
                                        "/tmp/proxy;\n  fastcgi_temp_path " + work + "/tmp/fcgi;\n  uwsgi_temp_path " +
                                        work + "/tmp/uwsgi;\n  scgi_temp_path " + work +
                                        "/tmp/scgi;\n  types { image/jpeg jpg; application/zip zip; }\n  include " +
                                        work + "/site.conf;\n}\n");
    // Uses /usr/sbin/nginx when it is executable; otherwise the shell looks nginx up on PATH.
    const std::string nginx = ::access("/usr/sbin/nginx", X_OK) == 0 ? "/usr/sbin/nginx" : "nginx";
    // The error log is attached to the exception, so a failed start explains itself in the test
    // output.
    if (std::system((nginx + " -p " + work + " -c " + work + "/nginx.conf 2>/dev/null").c_str()) != 0)
      throw std::runtime_error("nginx did not start: " + ReadFile(work + "/nginx-error.log"));
  }
  // SIGQUIT asks the nginx master process for a graceful shutdown. An empty pid file means nginx
  // never started, and nothing is sent.
  ~NginxFront() {
    const std::string pid = ReadFile(work_ + "/nginx.pid");
    if (!pid.empty()) ::kill(std::stoi(pid), SIGQUIT);
  }

 private:
  std::string work_;
};

TEST(BehindNginx, FirstPageSetReportAndUpdateThroughTheFrontThenOneServerDies) {
  const char* root = std::getenv("LUMORA_TEST_DATA");
  // The process id in the folder name keeps concurrent runs apart. LUMORA_TEST_DATA is used only
  // when it is set and not empty; otherwise the folder goes under /tmp.
  const std::string work = lumora::server::MakeDirs(std::string(root && *root ? root : "/tmp") + "/server-nginx-" +
                                                    std::to_string(::getpid()));
  const std::string data = lumora::server::MakeDirs(work + "/data");
  ::chmod(work.c_str(), 0755);
  const int port = FreeLoopbackPort(), tlsPort = FreeLoopbackPort();
  const std::string front = "http://127.0.0.1:" + std::to_string(port) + "/";
  ReferenceServerOptions options;
  options.dataDir = data;
  options.extraArgs = {
      "--pictures", data + "/pictures", "--public-url", front, "--set", "server.trusted_proxies=127.0.0.1"};
  // Both servers get the same options and so share one data folder.
  ReferenceServer a(options), b(options);
  NginxFront nginx(work, port, tlsPort, a.Port(), b.Port());
  // Polls up to 50 times at 100 ms intervals, about 5 s, until nginx and a backend answer. A front
  // that never comes up is caught by the assertion that follows.
  for (int i = 0; i < 50 && Get(port, "/api/getallclass").status != 200; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));

  // First page: the categories and a page of wallpapers, linked through the front.
  Answer classes = Get(port, "/api/getallclass");
  ASSERT_EQ(classes.status, 200);
  EXPECT_GT(classes.json["data"].size(), 0u);
  const std::string pageTarget = "/api/getwallpaper?classid=1&start=0&count=10";
  Answer page = Get(port, pageTarget);
  ASSERT_EQ(page.status, 200);
  ASSERT_EQ(page.json["data"].size(), 10u);
  // An identical second request must be answered from nginx's cache, so its x-cache-status header
  // must read HIT.
  EXPECT_EQ(Get(port, pageTarget).Header("x-cache-status"), "HIT");

  // A set: the picture sizes of one wallpaper, drawn once by a server, then straight from the folder.
  const Json::Value& record = page.json["data"][0];
  for (const char* kind : {"url", "url_mid", "url_thumb", "img_1_7"}) {
    SCOPED_TRACE(kind);
    const std::string url = record[kind].asString();
    // Each link must begin with the front URL. Stripping that prefix leaves the path that Get
    // sends.
    ASSERT_EQ(url.rfind(front, 0), 0u) << url;
    Answer first = Get(port, "/" + url.substr(front.size()));
    ASSERT_EQ(first.status, 200);
    // FF D8 is the JPEG start-of-image marker.
    EXPECT_EQ(first.body.substr(0, 2), "\xFF\xD8");
    Answer again = Get(port, "/" + url.substr(front.size()));
    EXPECT_EQ(again.body, first.body);
    // The second fetch must return the same bytes as the first, and its Server header must name
    // nginx.
    EXPECT_NE(again.Header("server").find("nginx"), std::string::npos);
  }

  // A report, stored by whichever server took it.
  Answer report = Request(port, "POST", "/api/operation", {}, SignedReport({}), "application/x-www-form-urlencoded");
  EXPECT_EQ(report.json["ret_code"].asInt(), 0) << report.body;

  // An update: the query through the front, the package from the shared folder.
  const std::string package = "PK package bytes " + std::string(5000, 'z');
  // The package goes into the shared files folder, so whichever server answers can find it.
  WriteFile(data + "/files/p.zip", package);
  // The release is set on both servers because nginx may route the update query to either one.
  for (ReferenceServer* s : {&a, &b})
    s->SetRelease(R"({"channels":{"*":{"version":"2.0.0.1","package":{"file":"p.zip"}}}})");
  Answer update = Get(port, "/Update2?hw=X&ver=1.0.0.0&channel=default&os=6.1");
  ASSERT_EQ(update.json["state"]["error_code"].asInt(), 0) << update.body;
  const std::string download = update.json["data"]["patch_download"].asString();
  ASSERT_EQ(download.rfind(front, 0), 0u) << download;
  // The download link, followed through the front, must return exactly the bytes written above.
  EXPECT_EQ(Get(port, "/" + download.substr(front.size())).body, package);

  // HTTPS with HTTP/2.
  const std::string out = work + "/curl.out";
  // -k accepts the self-signed certificate. The -w format prints the protocol version and the
  // status, so the output 2 200 means HTTP/2 and OK.
  ASSERT_EQ(std::system(("curl -sk --http2 -o /dev/null -w '%{http_version} %{http_code}' https://127.0.0.1:" +
                         std::to_string(tlsPort) + "/api/getallclass > " + out)
                            .c_str()),
            0);
  EXPECT_EQ(ReadFile(out), "2 200");

  // The control surface is not reachable through the front.
  EXPECT_EQ(Get(port, "/_control/status", {{"X-Lumora-Control-Token", a.ControlToken()}}).status, 404);

  // One server dies while clients keep reading pages; the other answers
  // everything, uncached pages and reports too.
  std::atomic<bool> stop{false};
  std::atomic<int> pages{0}, failed{0};
  std::thread reader([&] {
    // Cycling start over 500 values makes most requests miss the cache and reach a backend while
    // server a dies.
    for (int i = 0; !stop; ++i) {
      try {
        const bool ok =
            Get(port, "/api/getwallpaper?classid=3&start=" + std::to_string(i % 500) + "&count=3").status == 200;
        ++(ok ? pages : failed);
      } catch (const std::exception&) {
        ++failed;
      }
    }
  });
  // About 300 ms of traffic runs before the kill and 700 ms after it. More than 10 pages and no
  // failures mean the switch to server b cost no request.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  ::kill(a.Pid(), SIGKILL);
  std::this_thread::sleep_for(std::chrono::milliseconds(700));
  stop = true;
  reader.join();
  EXPECT_EQ(failed.load(), 0);
  EXPECT_GT(pages.load(), 10);
  // After the kill, six uncached pages and six reports must all be answered by server b.
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    Answer p = Get(port, "/api/getwallpaper?classid=2&start=" + std::to_string(i) + "&count=5");
    EXPECT_EQ(p.status, 200);
    ReportForm f;
    // Each report gets its own dtime, so no two reports are identical.
    f.dtime = std::to_string(1700000001000LL + i);
    EXPECT_EQ(Request(port, "POST", "/api/operation", {}, SignedReport(f), "application/x-www-form-urlencoded")
                  .json["ret_code"]
                  .asInt(),
              0);
  }
}

}  // namespace
