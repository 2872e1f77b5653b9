// The message box on a real X server, seen from outside the process: its
// size, title and translucency as the X server has them, what it looks like
// (a screenshot), and Enter typed by the user closing it with 2.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "WindowImplBaseExTestUtil.h"
#include "kit/host/GtkHost.h"
#include "tips/MsgBoxUI.h"

using namespace lumora;

namespace {

std::string Shell(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buf[512];
    while (fgets(buf, sizeof buf, p)) out += buf;
    pclose(p);
  }
  return out;
}

// The X window id of the first mapped window titled `title`, or "" after the time is up.
std::string WaitForWindow(const std::string& title, int ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end) {
    std::string id =
        Shell("LC_ALL=C.UTF-8 xdotool search --onlyvisible --name '^" + title + "$' 2>/dev/null | head -1");
    while (!id.empty() && (id.back() == '\n' || id.back() == ' ')) id.pop_back();
    if (!id.empty()) return id;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return "";
}

std::string Field(const std::string& text, const std::string& key) {
  const size_t at = text.find(key);
  if (at == std::string::npos) return "";
  const size_t start = at + key.size();
  return text.substr(start, text.find('\n', start) - start);
}

TEST(MsgBoxX11, TranslucentBoxOfItsLayoutSizeThatEnterCloses) {
  ASSERT_TRUE(kit::InstallGtkHost()) << "needs the DISPLAY the test script starts";
  ASSERT_TRUE(uitest::RegisterClientLayout(157));
  uitest::RegisterClientPictures();
  uitest::LayoutWindow owner(
      uitest::RegisterLayout("<Window size='900,667'><VerticalLayout bkcolor='#FFFFFFFF'/></Window>"),
      WindowTags::kNone, L"LumoraMainUI");
  ASSERT_NE(owner.CreateShown(100, 100), nullptr);

  const std::string shot = uitest::RenderDir() + "/msgbox_x11.png";
  std::string info, opacity, id, title, role;
  std::thread user([&] {
    // Window lists show what the box says, not its class.
    id = WaitForWindow("设置壁纸出错啦!", 10000);
    if (id.empty()) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // drawn
    info = Shell("xwininfo -id " + id);
    title = Shell("xdotool getwindowname " + id);
    role = Shell("xprop -id " + id + " WM_WINDOW_ROLE");
    opacity = Shell("xprop -id " + id + " _NET_WM_WINDOW_OPACITY");
    Shell("import -window " + id + " '" + shot + "' 2>/dev/null");
    Shell("xdotool key --window " + id + " Return 2>/dev/null");  // to the box itself, whatever has the focus
  });
  // Should the user thread find nothing, its own timer closes the box.
  CMsgBoxUI box(L"MSGBOXUI", L"设置壁纸出错啦!", L"请点击这里再试一次");
  box.SetCountdown(20);
  const UINT result = box.ShowModalCentered(owner);
  user.join();
  ASSERT_FALSE(id.empty()) << "the box never mapped";
  EXPECT_EQ(title, "设置壁纸出错啦!\n");
  EXPECT_NE(role.find("\"MSGBOXUI\""), std::string::npos) << role;
  EXPECT_EQ(result, 2u) << "Enter gives 2";
  EXPECT_EQ(Field(info, "Width: "), "450");
  EXPECT_EQ(Field(info, "Height: "), "150");
  // 200 of 255 as the desktop's opacity property (0xFFFFFFFF = opaque).
  const size_t eq = opacity.find("= ");
  ASSERT_NE(eq, std::string::npos) << opacity;
  const double value = std::stod(opacity.substr(eq + 2));
  EXPECT_NEAR(value / 4294967295.0, 200.0 / 255.0, 0.01);
  // The screenshot shows the dark box (the X server draws it opaque without a compositor).
  cairo_surface_t* image = cairo_image_surface_create_from_png(shot.c_str());
  ASSERT_EQ(cairo_surface_status(image), CAIRO_STATUS_SUCCESS) << shot;
  cairo_surface_flush(image);
  const auto* row = cairo_image_surface_get_data(image) + 140 * cairo_image_surface_get_stride(image);
  EXPECT_EQ(reinterpret_cast<const uint32_t*>(row)[10] & 0xFFFFFF, 0x2B313Au);
  cairo_surface_destroy(image);
}

}  // namespace
