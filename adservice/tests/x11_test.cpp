// The ad service seen from outside under a real X server: a host program
// runs the service against the reference server with a short first delay;
// the popup maps at the bottom right with its page drawn, a person closes it
// with the close button, the web page processes go with it, and the display
// time arrives at the statistics API.
#include <cairo.h>
#include <gtest/gtest.h>
#include <json/json.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "platform/process.h"
#include "testsupport/reference_server.h"

namespace {

using lumora::testing::ReferenceServer;
using lumora::testing::ReferenceServerOptions;

std::string Shell(const std::string& command) {
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
    pclose(pipe);
  }
  return out;
}

bool WaitFor(const std::function<bool()>& done, int ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return true;
}

struct Rect {
  int x = 0, y = 0, w = 0, h = 0;
};

// The work area as the window manager announces it, else the whole screen.
Rect WorkArea() {
  Rect r;
  std::smatch m;
  const std::string net = Shell("xprop -root _NET_WORKAREA 2>/dev/null");
  if (std::regex_search(net, m, std::regex(R"(=\s*(\d+),\s*(\d+),\s*(\d+),\s*(\d+))")))
    return Rect{std::stoi(m[1]), std::stoi(m[2]), std::stoi(m[3]), std::stoi(m[4])};
  const std::string root = Shell("xwininfo -root");
  if (std::regex_search(root, m, std::regex(R"(Width: (\d+))"))) r.w = std::stoi(m[1]);
  if (std::regex_search(root, m, std::regex(R"(Height: (\d+))"))) r.h = std::stoi(m[1]);
  return r;
}

// Mapped windows of the program with this size: "id x y".
std::vector<std::string> MappedWindows(const std::string& program, int w, int h) {
  std::vector<std::string> found;
  const std::string tree = Shell("xwininfo -root -tree");
  const std::regex line("(0x[0-9a-f]+) .*\"" + program + "\".*  " + std::to_string(w) + "x" + std::to_string(h) +
                        R"(\+(-?\d+)\+(-?\d+))");
  for (std::sregex_iterator it(tree.begin(), tree.end(), line), end; it != end; ++it) {
    const std::string id = (*it)[1];
    if (Shell("xwininfo -id " + id).find("IsViewable") != std::string::npos)
      found.push_back(id + " " + (*it)[2].str() + " " + (*it)[3].str());
  }
  return found;
}

// How many different colours a screen region shows (1 = blank).
size_t ColoursIn(const Rect& r) {
  const std::string png = "/tmp/adservice-x11-" + std::to_string(getpid()) + ".png";
  Shell("import -window root -crop " + std::to_string(r.w) + "x" + std::to_string(r.h) + "+" + std::to_string(r.x) +
        "+" + std::to_string(r.y) + " " + png);
  cairo_surface_t* s = cairo_image_surface_create_from_png(png.c_str());
  std::set<uint32_t> colours;
  if (cairo_surface_status(s) == CAIRO_STATUS_SUCCESS) {
    cairo_surface_flush(s);
    const int stride = cairo_image_surface_get_stride(s);
    const unsigned char* data = cairo_image_surface_get_data(s);
    for (int y = 0; y < cairo_image_surface_get_height(s); ++y)
      for (int x = 0; x < cairo_image_surface_get_width(s); ++x)
        colours.insert(reinterpret_cast<const uint32_t*>(data + y * stride)[x] & 0xFFFFFF);
  }
  cairo_surface_destroy(s);
  std::remove(png.c_str());
  return colours.size();
}

// Processes whose parent is pid (the page and network processes of WebKit).
std::vector<std::string> ChildrenOf(int pid) {
  std::vector<std::string> names;
  for (const auto& p : platform::ListProcesses())
    if (p.parentPid == pid) names.push_back(p.exeName);
  return names;
}

class AdServiceOnX : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = std::string(getenv("LUMORA_TEST_DATA") ? getenv("LUMORA_TEST_DATA") : "/tmp") + "/adservice-x11-" +
          std::to_string(getpid()) + "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    Shell("rm -rf '" + dir + "'; mkdir -p '" + dir + "/program' '" + dir + "/registry' '" + dir + "/home' '" + dir +
          "/runtime' && chmod 700 '" + dir + "/runtime'");
    std::ofstream(dir + "/server.ini")
        << "[ads.web-001]\nss = 1500\nti = 600000\nadt = 3\nurls = ads/1.html ads/2.html\n";
    ReferenceServerOptions options;
    options.configFile = dir + "/server.ini";
    server = std::make_unique<ReferenceServer>(options);
    setenv("LUMORA_PROGRAM_DIR", (dir + "/program").c_str(), 1);
    setenv("LUMORA_REGISTRY_DIR", (dir + "/registry").c_str(), 1);
    setenv("LUMORA_DEBUG_LOG", (dir + "/debug.log").c_str(), 1);
  }
  void TearDown() override {
    server.reset();
    Shell("rm -rf '" + dir + "'");
  }
  std::string DebugLog() const { return Shell("cat '" + dir + "/debug.log'"); }

  // The popup of program (pid) maps at the bottom right of the work area with
  // its page drawn by a sandboxed page process; a person closes it with the
  // close strip and both windows go.
  void SeePopupAndCloseIt(const std::string& program, int pid) {
    const Rect work = WorkArea();
    ASSERT_GT(work.w, 0);
    std::vector<std::string> popups;
    ASSERT_TRUE(WaitFor([&] { return !(popups = MappedWindows(program, 300, 250)).empty(); }, 90000))
        << "no popup mapped; debug log:\n"
        << DebugLog();
    int x = 0, y = 0;
    char id[32];
    ASSERT_EQ(std::sscanf(popups[0].c_str(), "%31s %d %d", id, &x, &y), 3);
    EXPECT_EQ(x, work.x + work.w - 300 - 6);
    EXPECT_EQ(y, work.y + work.h - 250);
    const auto buttons = MappedWindows(program, 61, 20);
    ASSERT_EQ(buttons.size(), 1u);
    int bx = 0, by = 0;
    ASSERT_EQ(std::sscanf(buttons[0].c_str(), "%31s %d %d", id, &bx, &by), 3);
    EXPECT_EQ(bx, work.x + work.w - 67);
    EXPECT_EQ(by, work.y + work.h - 250 - 22);
    // The page is drawn just after the window maps; a busy machine needs a moment.
    EXPECT_TRUE(WaitFor(
        [&] {
          return ColoursIn(Rect{x + 10, y + 10, 280, 230}) > 20u;
        },
        10000))
        << "the page area is blank";
    const auto children = ChildrenOf(pid);
    EXPECT_NE(std::find(children.begin(), children.end(), "bwrap"), children.end())
        << "the page process runs in the bubblewrap sandbox";

    Shell("xdotool mousemove " + std::to_string(bx + 30) + " " + std::to_string(by + 10) + " click 1");
    EXPECT_TRUE(WaitFor(
        [&] { return MappedWindows(program, 300, 250).empty() && MappedWindows(program, 61, 20).empty(); }, 10000));
    EXPECT_TRUE(WaitFor([&] { return DebugLog().find("AD:CADService popup closed") != std::string::npos; }, 10000))
        << DebugLog();
  }

  std::string dir;
  std::unique_ptr<ReferenceServer> server;
};

TEST_F(AdServiceOnX, HostProgramShowsThePopupAndReportsItsDisplayTime) {
  const std::string bin = getenv("LUMORA_BIN_DIR");
  const int host = platform::StartProgram(bin + "/adservice_host", {server->BaseUrl(), "web-001", "--mutex",
                                                                    "lumora-ad-x11-test-" + std::to_string(getpid())});
  ASSERT_GT(host, 0);
  SeePopupAndCloseIt("adservice_host", host);
  EXPECT_TRUE(WaitFor([&] { return ChildrenOf(host).empty(); }, 20000)) << "WebKit outlived the popup";

  Shell("kill -TERM " + std::to_string(host));
  int code = -1;
  ASSERT_TRUE(platform::WaitProcess(host, 30000, &code));
  EXPECT_EQ(code, 0);
  Json::Value posts;
  std::istringstream(server->Received("api/operation")) >> posts;
  int records = 0;
  for (const Json::Value& post : posts)
    for (const Json::Value& record : post["json"]["oinfo"])
      if (record.isMember("1009") && std::stoi(record["1009"]["100005"].asString()) > 0) ++records;
  EXPECT_EQ(records, 1);
}

// The client itself: it reads its channel from the product key and starts the service.
TEST_F(AdServiceOnX, ClientShowsThePopupOfItsChannel) {
  const std::string bin = getenv("LUMORA_BIN_DIR");
  if (access((bin + "/lumora").c_str(), X_OK) != 0) GTEST_SKIP() << "the client (lumora) is not built";
  std::ofstream(dir + "/registry/HKEY_LOCAL_MACHINE.reg")
      << "Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\Software\\lumora]\n\"Channel\"=\"web-001\"\n";
  // A user of its own (settings, pictures, the single-instance name), loopback servers only.
  setenv("LUMORA_SERVER_URL", server->BaseUrl().c_str(), 1);
  setenv("HOME", (dir + "/home").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (dir + "/home/.config").c_str(), 1);
  setenv("XDG_DATA_HOME", (dir + "/home/.local/share").c_str(), 1);
  setenv("XDG_RUNTIME_DIR", (dir + "/runtime").c_str(), 1);
  setenv("LUMORA_WALLPAPER_BACKEND", "x11", 1);
  const int client = platform::StartProgram(bin + "/lumora", {});
  ASSERT_GT(client, 0);
  SeePopupAndCloseIt("lumora", client);
  Shell("kill -TERM " + std::to_string(client));
  platform::WaitProcess(client, 30000);
  EXPECT_NE(DebugLog().find("AD:CADConfig::_RequestProc succeed"), std::string::npos);
}

}  // namespace
