// Message-only windows (parent HWND_MESSAGE) on the GTK host: they take posted
// messages and timers from the main loop but never become an X window.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <vector>

#include "kit/host/GtkHost.h"
#include "kit/native/Window.h"
#include "kit/native/WindowWnd.h"

namespace {

using namespace kit;

class Recorder : public CWindowWnd {
 public:
  LPCTSTR GetWindowClassName() const override { return L"MessageOnlyRecorder"; }
  LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override {
    if (msg == WM_USER + 7 || msg == WM_TIMER || msg == WM_SHOWWINDOW) seen.push_back({msg, wParam});
    return CWindowWnd::HandleMessage(msg, wParam, lParam);
  }
  std::vector<std::pair<UINT, WPARAM>> seen;
};

size_t Count(const Recorder& r, UINT msg) {
  size_t n = 0;
  for (const auto& m : r.seen) n += m.first == msg;
  return n;
}

bool RunUntil(const std::function<bool()>& done, int ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!done() && std::chrono::steady_clock::now() < end) g_main_context_iteration(nullptr, FALSE);
  return done();
}

TEST(MessageOnlyWindow, GetsMessagesAndTimersWithoutAnyToplevel) {
  ASSERT_TRUE(InstallGtkHost()) << "needs the DISPLAY the test script starts";
  GList* before = gtk_window_list_toplevels();
  const guint toplevelsBefore = g_list_length(before);
  g_list_free(before);

  Recorder window;
  HWND hWnd = window.Create(HWND_MESSAGE, L"hidden", 0, 0, 0, 0, 0, 0);
  ASSERT_NE(hWnd, nullptr);
  EXPECT_TRUE(IsMessageOnlyWindow(hWnd));
  GList* after = gtk_window_list_toplevels();
  EXPECT_EQ(g_list_length(after), toplevelsBefore) << "a message-only window must not make a GTK window";
  g_list_free(after);

  // Showing it is refused: it stays off the screen and hears no WM_SHOWWINDOW.
  ShowWindow(hWnd, SW_SHOW);
  EXPECT_FALSE(IsWindowVisible(hWnd));
  EXPECT_EQ(Count(window, WM_SHOWWINDOW), 0u);
  EXPECT_TRUE(MoveWindow(hWnd, 10, 10, 100, 100));
  EXPECT_FALSE(SetForegroundWindow(hWnd));

  ASSERT_TRUE(PostMessage(hWnd, WM_USER + 7, 42, 0));
  ASSERT_TRUE(SetTimer(hWnd, 3, 20));
  EXPECT_TRUE(RunUntil([&] { return Count(window, WM_TIMER) >= 2 && Count(window, WM_USER + 7) == 1; }, 5000));
  EXPECT_TRUE(KillTimer(hWnd, 3));

  // Destroying it with a timer still set is clean, and later timers never fire.
  ASSERT_TRUE(SetTimer(hWnd, 4, 10));
  EXPECT_TRUE(DestroyWindow(hWnd));
  EXPECT_FALSE(IsWindow(hWnd));
  const size_t timers = Count(window, WM_TIMER);
  RunUntil([] { return false; }, 60);
  EXPECT_EQ(Count(window, WM_TIMER), timers);
}

}  // namespace
