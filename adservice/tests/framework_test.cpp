// The window-message framework: buffers, events, the server's reference
// count and class, targets and their hidden windows, dispatchers.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <thread>
#include <vector>

#include "adservice/Buffer.h"
#include "adservice/EventSync.h"
#include "adservice/WinMsgDispatcher.h"
#include "adservice/WinMsgServer.h"
#include "adservice/WinMsgTarget.h"
#include "kit/host/HeadlessHost.h"
#include "kit/native/Window.h"

namespace {

using namespace orinad;

// Each case builds a buffer without memory, applies one Reserve or IncreaseCapacity, and checks
// both the result and the capacity; a refused change keeps the old capacity.
TEST(Buffer, CapacityAndGrowth) {
  struct Case {
    const char* what;
    int initial;
    int change;
    bool increase;  // IncreaseCapacity, else Reserve
    bool ok;
    int capacityAfter;
  };
  const Case cases[] = {
      {"negative capacity becomes 0", -5, 0, false, true, 0},
      {"reserve a negative size", 16, -1, false, false, 16},
      {"reserve more", 16, 64, false, true, 64},
      {"reserve less", 64, 8, false, true, 8},
      {"reserve the same", 32, 32, false, true, 32},
      {"increase by a piece", 1024, 1024, true, true, 2048},
      {"increase by a negative size", 10, -1, true, false, 10},
      {"increase past the largest int", INT_MAX - 10, 11, true, false, INT_MAX - 10},
  };
  for (const Case& c : cases) {
    CBuffer buffer(false, c.initial);
    EXPECT_EQ(buffer.GetCapacity(), std::max(c.initial, 0)) << c.what;
    const bool ok = c.increase ? buffer.IncreaseCapacity(c.change) : buffer.Reserve(c.change);
    EXPECT_EQ(ok, c.ok) << c.what;
    EXPECT_EQ(buffer.GetCapacity(), c.capacityAfter) << c.what;
  }
}

TEST(Buffer, GrowingKeepsTheBytesAndCopiesOwnTheirMemory) {
  // 4 + 1024 gives 1028, and the first four bytes survive the realloc.
  CBuffer buffer(true, 4);
  ASSERT_NE(buffer.Buffer(), nullptr);
  std::memcpy(buffer.Buffer(), "abcd", 4);
  ASSERT_TRUE(buffer.IncreaseCapacity(1024));
  EXPECT_EQ(std::memcmp(buffer.Buffer(), "abcd", 4), 0);
  CBuffer copy(buffer);
  ASSERT_NE(copy.Buffer(), buffer.Buffer());
  copy.Buffer()[0] = 'X';
  EXPECT_EQ(buffer.Buffer()[0], 'a');
  // Assignment replaces the copy's 'X' with the source's bytes and capacity.
  copy = buffer;
  EXPECT_EQ(copy.Buffer()[0], 'a');
  EXPECT_EQ(copy.GetCapacity(), 1028);
}

TEST(EventSync, CreateTwiceKeepsTheFirstAndAutoResetWakesOnce) {
  CEventSync event;
  EXPECT_EQ(event.WaitSignal(0), 0) << "no event yet";
  ASSERT_EQ(event.Create(0, 0), 1);
  // The refused second Create would have made a signalled, manual-reset event, so the wait timing
  // out proves the first event is still in place.
  EXPECT_EQ(event.Create(1, 1), 0);
  EXPECT_EQ(event.WaitSignal(10), 0) << "the first event (not signalled) stays";
  EXPECT_EQ(event.Signals(), 1);
  EXPECT_EQ(event.WaitSignal(0), 1);
  EXPECT_EQ(event.WaitSignal(0), 0) << "auto-reset: one wake-up per signal";

  CEventSync manual;
  ASSERT_EQ(manual.Create(1, 1), 1);
  EXPECT_EQ(manual.WaitSignal(0), 1);
  EXPECT_EQ(manual.WaitSignal(0), 1) << "manual reset stays signalled";
  EXPECT_EQ(manual.NoSignals(), 1);
  EXPECT_EQ(manual.WaitSignal(0), 0);
}

// Both holders share one event: the copy's signal wakes the original, and destroying the copy
// leaves the event alive.
TEST(EventSync, AnotherThreadWakesAWaiterAndCopiesShareTheEvent) {
  CEventSync event;
  ASSERT_EQ(event.Create(0, 0), 1);
  CEventSync copy = event;
  std::thread setter([&copy] {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    copy.Signals();
  });
  EXPECT_EQ(event.WaitSignal(kInfinite), 1);
  setter.join();
  copy.Destroy();
  EXPECT_EQ(event.Signals(), 1) << "the event lives while one holder keeps it";
}

// Records every message it sees. It handles all of them except WM_CLOSE, and with handles false it
// handles nothing.
class Recorder : public CWinMsgTarget {
 public:
  explicit Recorder(bool handles = true) : CWinMsgTarget(L"recorder"), m_handles(handles) {}
  int MsgProc(unsigned msg, WPARAM wParam, LPARAM lParam) override {
    seen.push_back({msg, wParam, lParam});
    return m_handles && msg != WM_CLOSE ? 1 : 0;
  }
  struct Msg {
    unsigned msg;
    WPARAM wParam;
    LPARAM lParam;
  };
  std::vector<Msg> seen;

 private:
  bool m_handles;
};

class WinMsgTest : public ::testing::Test {
 protected:
  // Every test runs on the headless host, and TearDown releases every server reference a test left
  // behind.
  void SetUp() override {
    host = &kit::HeadlessHost::Install();
    ASSERT_EQ(CWinMsgServer::Initialize(), 1);
  }
  void TearDown() override {
    while (CWinMsgServer::Instance()) CWinMsgServer::Uninitialize();
  }
  kit::HeadlessHost* host = nullptr;
};

TEST_F(WinMsgTest, ClassStaysRegisteredUntilTheLastUninitialize) {
  ASSERT_EQ(CWinMsgServer::Initialize(), 1);
  EXPECT_EQ(CWinMsgServer::Instance()->RefCount(), 2);
  EXPECT_EQ(CWinMsgServer::Uninitialize(), 1);
  EXPECT_TRUE(CWinMsgServer::IsClassRegistered());
  EXPECT_EQ(CWinMsgServer::Uninitialize(), 1);
  EXPECT_FALSE(CWinMsgServer::IsClassRegistered());
  EXPECT_EQ(CWinMsgServer::Instance(), nullptr);
  EXPECT_EQ(CWinMsgServer::Uninitialize(), 0) << "no server left";
}

// Advancing the host clock by 100 ms delivers the posted message first and then the timer.
TEST_F(WinMsgTest, TargetGetsItsMessagesOnAHiddenWindow) {
  Recorder target;
  HWND hWnd = target.GetHWND();
  ASSERT_NE(hWnd, nullptr);
  EXPECT_TRUE(kit::IsMessageOnlyWindow(hWnd));
  EXPECT_EQ(CWinMsgServer::Instance()->Find(hWnd), &target);
  EXPECT_EQ(target.PostWndMsg(WM_USER + 5, 7, -3), 1);
  ASSERT_TRUE(kit::SetTimer(hWnd, 2, 100));
  host->AdvanceClock(100);
  ASSERT_EQ(target.seen.size(), 2u);
  EXPECT_EQ(target.seen[0].msg, WM_USER + 5u);
  EXPECT_EQ(target.seen[0].wParam, 7u);
  EXPECT_EQ(target.seen[0].lParam, -3);
  EXPECT_EQ(target.seen[1].msg, WM_TIMER);
  EXPECT_EQ(target.seen[1].wParam, 2u);
  EXPECT_FALSE(kit::IsWindowVisible(hWnd));
}

TEST_F(WinMsgTest, WhatNoTargetHandlesGoesToTheDefaultProcedure) {
  // A target that leaves WM_CLOSE alone: the default procedure destroys the window.
  auto target = std::make_unique<Recorder>(false);
  HWND hWnd = target->GetHWND();
  kit::SendMessage(hWnd, WM_CLOSE);
  EXPECT_FALSE(kit::IsWindow(hWnd));
  // A window the server does not know: straight to the default procedure.
  Recorder other;
  CWinMsgServer::Instance()->Remove(other.GetHWND());
  // The result is the default procedure's, and the recorder never saw the message.
  EXPECT_EQ(CWinMsgServer::WindowProc(other.GetHWND(), WM_USER, 1, 2), 0);
  EXPECT_TRUE(other.seen.empty());
  // It is added back so that the recorder's destructor finds its window to remove.
  CWinMsgServer::Instance()->Add(other.GetHWND(), &other);
  target.reset();  // its window is gone already; destroying the object is still clean
}

TEST_F(WinMsgTest, ThreadMessagesReachTheWaiterUntilExitWait) {
  Recorder target;
  EXPECT_EQ(target.PostThreadMessageW(WM_USER + 9, nullptr), 0) << "nobody waits yet";
  std::atomic<bool> waiting{false}, ended{false};
  std::thread waiter([&] {
    waiting = true;
    target.WaitMessage();
    ended = true;
  });
  int posted = 0;
  // Posting fails until the waiter has published its thread id, so the post is retried up to 500
  // times, 2 ms apart.
  for (int i = 0; i < 500 && !posted; ++i) {
    posted = target.PostThreadMessageW(WM_USER + 9, &target);
    if (!posted) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_EQ(posted, 1);
  EXPECT_FALSE(ended);
  target.ExitWait();
  waiter.join();
  EXPECT_TRUE(ended);
  EXPECT_EQ(target.PostThreadMessageW(WM_USER + 9, nullptr), 0) << "the waiter is gone";
}

TEST_F(WinMsgTest, DispatcherPostsAndSends) {
  Recorder target;
  CWinMsgDispatcher none;
  EXPECT_EQ(none.PostMsg(1, 2), 0);
  EXPECT_EQ(none.SendMsg(1, 2), 1);
  CWinMsgDispatcher dispatcher(target.GetHWND(), WM_USER + 2);
  // The Recorder handles the message, so WindowProc returns 0, which is what SendMsg reports.
  EXPECT_EQ(dispatcher.SendMsg(1, 0), 0);
  ASSERT_EQ(target.seen.size(), 1u);
  EXPECT_EQ(dispatcher.PostMsg(0, 0), 1);
  kit::DispatchPosted();
  ASSERT_EQ(target.seen.size(), 2u);
  EXPECT_EQ(target.seen[1].msg, WM_USER + 2u);
  // A copied dispatcher is independent: retargeting the copy leaves the original's window
  // unchanged.
  CWinMsgDispatcher copy = dispatcher;
  copy.AttachMsgTarget(nullptr, 0);
  EXPECT_EQ(dispatcher.GetWindow(), target.GetHWND());
}

}  // namespace
