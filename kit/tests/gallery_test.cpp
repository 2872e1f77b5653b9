// The gallery program: rendered headless to a PNG, and run for real on the
// X server where xdotool clicks and types and a screenshot shows the window.
#include <gtest/gtest.h>

#include <cairo.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "platform/process.h"

namespace {

// Builds the path of a program inside LUMORA_BIN_DIR, or inside the working directory when that
// variable is unset, so "kit-gallery" becomes "./kit-gallery".
std::string Bin(const std::string& name) {
  const char* dir = getenv("LUMORA_BIN_DIR");
  return std::string(dir ? dir : ".") + "/" + name;
}

// Returns a path inside a kit-gallery folder under LUMORA_TEST_DATA, or under /tmp when that
// variable is unset or empty. The folder is created on every call; if mkdir fails, the test is
// marked failed but still goes on with the path.
std::string Scratch(const std::string& name) {
  const char* base = getenv("LUMORA_TEST_DATA");
  std::string dir = std::string(base && *base ? base : "/tmp") + "/kit-gallery";
  EXPECT_EQ(system(("mkdir -p '" + dir + "'").c_str()), 0);
  return dir + "/" + name;
}

// Reads one 32-bit pixel by stepping y rows of the surface's stride and then x pixels. The flush
// makes pending drawing visible in the raw data. The top byte is forced to 0xFF so that
// comparisons ignore alpha, whatever alpha the PNG was loaded with.
uint32_t PixelAt(cairo_surface_t* s, int x, int y) {
  cairo_surface_flush(s);
  const unsigned char* data = cairo_image_surface_get_data(s);
  return reinterpret_cast<const uint32_t*>(data + y * cairo_image_surface_get_stride(s))[x] | 0xFF000000u;
}

TEST(GalleryHeadless, RendersTheWholeWindowToAPng) {
  const std::string png = Scratch("gallery-headless.png");
  // Removes the PNG of an earlier run, so the PNG can only be read if this run wrote it.
  unlink(png.c_str());
  const int pid = platform::StartProgram(Bin("kit-gallery"), {"--headless-png", png});
  ASSERT_GT(pid, 0);
  int code = -1;
  // Waits up to 60 s for the gallery to exit and stores its exit code in code.
  ASSERT_TRUE(platform::WaitProcess(pid, 60000, &code));
  ASSERT_EQ(code, 0);
  cairo_surface_t* s = cairo_image_surface_create_from_png(png.c_str());
  ASSERT_EQ(cairo_surface_status(s), CAIRO_STATUS_SUCCESS);
  EXPECT_EQ(cairo_image_surface_get_width(s), 640);
  EXPECT_EQ(cairo_image_surface_get_height(s), 480);
  EXPECT_EQ(PixelAt(s, 300, 20), 0xFF2D3A4Bu);  // the title bar
  EXPECT_EQ(PixelAt(s, 30, 143), 0xFF2D8CF0u);  // the button
  cairo_surface_destroy(s);
}

// The gallery writes what happens to a log; this follows it.
class GalleryRun {
 public:
  // Deletes the old log before starting the gallery, so WaitFor only sees lines from this run. The
  // --pos 100,100 is what the screenshot check later adds to its window coordinates.
  GalleryRun() : m_log(Scratch("gallery.log")) {
    unlink(m_log.c_str());
    m_pid = platform::StartProgram(Bin("kit-gallery"), {"--log", m_log, "--pos", "100,100"});
  }
  // Kills a gallery that is still running, for example after a failed assertion, and reaps it for
  // up to 5 s.
  ~GalleryRun() {
    if (m_pid > 0 && platform::IsProcessAlive(m_pid)) {
      kill(m_pid, SIGKILL);
      platform::WaitProcess(m_pid, 5000);
    }
  }
  int pid() const { return m_pid; }
  // Reads the whole log again on every call; while the file does not exist yet the list is empty.
  std::vector<std::string> Lines() const {
    std::ifstream in(m_log);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  // Waits for a line that starts with `prefix`; returns it or "".
  std::string WaitFor(const std::string& prefix, int ms = 20000) const {
    // Polls every 50 ms and returns the first matching line in file order, so an earlier match
    // wins over any later one.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
      for (const auto& line : Lines())
        if (line.rfind(prefix, 0) == 0) return line;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return "";
  }
  // Centre of a control the gallery reported ("control NAME l t r b").
  bool Centre(const std::string& name, int* x, int* y) const {
    std::string line = WaitFor("control " + name + " ");
    // Skips "control ", the name and one space, which is 9 + name.size() characters. For "control
    // button 10 20 110 60" the centre is 60,40. After a timeout the line is empty; std::min keeps
    // substr in range, the parse then fails and the result is false.
    std::istringstream in(line.substr(std::min(line.size(), 9 + name.size())));
    int l, t, r, b;
    if (!(in >> l >> t >> r >> b)) return false;
    *x = (l + r) / 2;
    *y = (t + b) / 2;
    return true;
  }

 private:
  std::string m_log;
  int m_pid = -1;
};

// Returns the status from system(); xdotool's output is thrown away, and 0 means it succeeded.
int Xdo(const std::string& args) { return system(("xdotool " + args + " >/dev/null 2>&1").c_str()); }

// --sync waits until the pointer has arrived. The pauses give the gallery time to handle the
// motion before the press, and the click before the next step.
void ClickAt(int x, int y) {
  ASSERT_EQ(Xdo("mousemove --sync " + std::to_string(x) + " " + std::to_string(y)), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  ASSERT_EQ(Xdo("click 1"), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
}

TEST(GalleryOnX11, ClicksTypingModalAndScreenshot) {
  // The rest of this test drives a real X server through xdotool and import.
  ASSERT_NE(getenv("DISPLAY"), nullptr);
  GalleryRun run;
  ASSERT_GT(run.pid(), 0);
  ASSERT_EQ(run.WaitFor("ready"), "ready") << "the gallery did not come up";

  int x, y;
  ASSERT_TRUE(run.Centre("button", &x, &y));
  ClickAt(x, y);
  EXPECT_NE(run.WaitFor("notify button click"), "");

  ASSERT_TRUE(run.Centre("opt2", &x, &y));
  ClickAt(x, y);
  // WaitFor searches the whole log, so these two checks do not depend on the order the lines were
  // written in.
  EXPECT_NE(run.WaitFor("notify opt2 selectchanged"), "");
  EXPECT_NE(run.WaitFor("notify opt1 selectchanged"), "");

  ASSERT_TRUE(run.Centre("edit", &x, &y));
  ClickAt(x, y);
  EXPECT_NE(run.WaitFor("notify edit setfocus"), "");
  // The setfocus line above confirms that the keys go to the edit box; each key is sent 30 ms
  // after the one before.
  ASSERT_EQ(Xdo("type --delay 30 hello"), 0);
  ASSERT_EQ(Xdo("key Return"), 0);
  EXPECT_NE(run.WaitFor("notify edit return hello"), "") << "typed text did not reach the edit box";

  // The screenshot shows the window where it was put.
  const std::string shot = Scratch("gallery-screen.png");
  unlink(shot.c_str());
  // Captures the whole root window, so the coordinates below are screen coordinates.
  ASSERT_EQ(system(("import -window root '" + shot + "' 2>/dev/null").c_str()), 0);
  cairo_surface_t* s = cairo_image_surface_create_from_png(shot.c_str());
  ASSERT_EQ(cairo_surface_status(s), CAIRO_STATUS_SUCCESS);
  // The title-bar point 300,20 from the headless test, moved by the window position 100,100.
  EXPECT_EQ(PixelAt(s, 100 + 300, 100 + 20), 0xFF2D3A4Bu);  // title bar
  // 50,50 is above and to the left of the window's origin at 100,100.
  EXPECT_NE(PixelAt(s, 50, 50), 0xFF2D3A4Bu);               // outside the window
  cairo_surface_destroy(s);

  // A modal box over the gallery returns what its button closes it with.
  ASSERT_TRUE(run.Centre("modal", &x, &y));
  ClickAt(x, y);
  ASSERT_TRUE(run.Centre("ok", &x, &y));
  ClickAt(x, y);
  // Clicking ok closes the modal box, and the gallery logs the value that the modal run returned.
  EXPECT_NE(run.WaitFor("modal result 6"), "");

  ASSERT_TRUE(run.Centre("popup", &x, &y));
  ClickAt(x, y);
  EXPECT_NE(run.WaitFor("popup shown"), "");
  // The popup closes by itself within 10 s, with no further input.
  EXPECT_NE(run.WaitFor("popup closed", 10000), "");

  const std::string rss = run.WaitFor("rss_kb ");
  EXPECT_NE(rss, "");
  // substr(7) drops "rss_kb " and leaves the number, which is stored as a property in the gtest
  // report.
  RecordProperty("gallery_rss_kb", rss.substr(7));

  ASSERT_TRUE(run.Centre("closebtn", &x, &y));
  ClickAt(x, y);
  int code = -1;
  // The close button must end the process with code 0 within 20 s; the destructor then finds it
  // already gone.
  EXPECT_TRUE(platform::WaitProcess(run.pid(), 20000, &code));
  EXPECT_EQ(code, 0);
}

}  // namespace
