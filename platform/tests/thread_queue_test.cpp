/*
 * Tests a per-thread message queue. A thread makes its queue with EnsureThreadQueue, other threads
 * post to it by ThreadId, and the owner takes messages with GetThreadMessage, PeekThreadMessage or
 * WaitThreadMessage. GetThreadMessage returns false on WM_QUIT. Posting fails once the queue is
 * gone, for threads without a queue, and when a queue is full.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <thread>
#include <vector>

#include "platform/thread_queue.h"

namespace {

using platform::ThreadId;
using platform::ThreadMessage;

TEST(ThreadQueue, MessagesKeepPostingOrderPerSenderAndQuitEndsTheLoop) {
  // Zero means the worker has not made its queue yet, and the main thread waits until the id is
  // nonzero.
  std::atomic<ThreadId> workerId{0};
  std::map<WPARAM, std::vector<LPARAM>> received;
  int exitCode = -1;
  std::thread worker([&] {
    platform::EnsureThreadQueue();
    workerId = platform::CurrentThreadId();
    ThreadMessage msg;
    while (platform::GetThreadMessage(&msg)) {
      if (msg.message == WM_USER + 1) received[msg.wParam].push_back(msg.lParam);
    }
    // After the loop, msg holds the WM_QUIT message, whose wParam is the exit code.
    exitCode = int(msg.wParam);
  });
  while (workerId == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));

  // 4 senders times 500 gives 2000 messages, under the 10000 limit, though each refused post is
  // retried.
  constexpr int kSenders = 4, kPerSender = 500;
  std::vector<std::thread> senders;
  for (int s = 0; s < kSenders; ++s) {
    senders.emplace_back([&, s] {
      for (int i = 0; i < kPerSender; ++i) {
        while (!platform::PostThreadMessage(workerId, WM_USER + 1, WPARAM(s), LPARAM(i))) std::this_thread::yield();
      }
    });
  }
  for (auto& t : senders) t.join();
  // Quit is posted only after every sender has joined, so all 2000 messages are queued ahead of
  // it.
  ASSERT_TRUE(platform::PostThreadMessage(workerId, WM_QUIT, 7, 0));
  worker.join();
  EXPECT_EQ(exitCode, 7);
  ASSERT_EQ(received.size(), size_t(kSenders));
  for (const auto& [sender, values] : received) {
    ASSERT_EQ(values.size(), size_t(kPerSender));
    // Messages from one sender arrive in posting order even though the senders interleave.
    for (int i = 0; i < kPerSender; ++i) EXPECT_EQ(values[i], i) << "sender " << sender;
  }
  // The thread has ended: its queue is gone.
  EXPECT_FALSE(platform::PostThreadMessage(workerId, WM_USER, 0, 0));
}

TEST(ThreadQueue, PostingToAThreadWithoutQueueFails) {
  std::atomic<ThreadId> id{0};
  std::atomic<bool> done{false};
  std::thread plain([&] {
    id = platform::CurrentThreadId();
    while (!done) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  });
  while (id == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_FALSE(platform::PostThreadMessage(id, WM_USER, 1, 2));
  EXPECT_FALSE(platform::PostThreadMessage(0x7fffffff, WM_USER, 1, 2));
  done = true;
  plain.join();
}

TEST(ThreadQueue, PeekWaitAndDestroy) {
  platform::EnsureThreadQueue();
  ThreadId self = platform::CurrentThreadId();
  ThreadMessage msg;
  // When the second argument is true the message is removed. With false it stays and is returned
  // again below.
  EXPECT_FALSE(platform::PeekThreadMessage(&msg, true));
  EXPECT_FALSE(platform::WaitThreadMessage(&msg, 10));
  ASSERT_TRUE(platform::PostThreadMessage(self, 2851, 7, -1));
  ASSERT_TRUE(platform::PeekThreadMessage(&msg, false));
  EXPECT_EQ(msg.message, 2851u);
  ASSERT_TRUE(platform::PeekThreadMessage(&msg, true));
  EXPECT_EQ(msg.wParam, 7u);
  EXPECT_EQ(msg.lParam, -1);
  EXPECT_FALSE(platform::PeekThreadMessage(&msg, true));
  platform::PostQuitThreadMessage(3);
  ASSERT_TRUE(platform::WaitThreadMessage(&msg, 1000));
  EXPECT_EQ(msg.message, WM_QUIT);
  EXPECT_EQ(msg.wParam, 3u);
  platform::DestroyThreadQueue();
  EXPECT_FALSE(platform::PostThreadMessage(self, WM_USER, 0, 0));
}

TEST(ThreadQueue, AFloodedQueueRefusesMorePosts) {
  std::atomic<ThreadId> id{0};
  std::atomic<bool> done{false};
  std::thread idle([&] {
    platform::EnsureThreadQueue();
    id = platform::CurrentThreadId();
    while (!done) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  });
  while (id == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  int accepted = 0;
  while (accepted < 20000 && platform::PostThreadMessage(id, WM_USER, 0, 0)) ++accepted;
  // An unread queue accepts 10000 messages and refuses the rest.
  EXPECT_EQ(accepted, 10000);
  done = true;
  idle.join();
}

}  // namespace
