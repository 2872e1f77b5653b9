#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "platform/folders.h"
#include "platform/named_objects.h"
#include "test_support.h"

namespace {

using lumora_test::Child;
using lumora_test::Helper;
using lumora_test::ScopedEnv;
using lumora_test::TempDir;

// Every test gets its own runtime directory, so names never meet those of another run.
class NamedObjectsTest : public ::testing::Test {
 protected:
  TempDir dir_;
  ScopedEnv runtime_{"XDG_RUNTIME_DIR", dir_.path()};
  std::string Unique(const char* base) {
    return std::string(base) + "_" + std::to_string(::getpid()) + "_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name();
  }
};

TEST_F(NamedObjectsTest, MutexSecondProcessSeesAlreadyExistsUntilTheHolderEnds) {
  for (int sig : {SIGTERM, SIGKILL}) {
    const std::string name = Unique("Lumora_Mutex") + std::to_string(sig);
    {
      Child first(Helper(), {"mutex", name});
      ASSERT_EQ(first.ReadLine(), "owned");
      Child second(Helper(), {"mutex", name});
      EXPECT_EQ(second.ReadLine(), "exists");
      auto here = platform::NamedMutex::Create(name);
      ASSERT_TRUE(here);
      EXPECT_TRUE(here->AlreadyExists());
      first.Kill(sig);
      first.Wait();
      // The name is free again once its holder is gone, whatever way it ended.
      EXPECT_TRUE(here->TryAcquire());
    }
    Child third(Helper(), {"mutex", name});
    EXPECT_EQ(third.ReadLine(), "owned") << "after signal " << sig;
  }
}

TEST_F(NamedObjectsTest, MutexLivesInTheRuntimeFolderOnlyItsUserCanOpen) {
  const std::string suffix = std::to_string(::getpid());
  const std::string name = "Global\\Lumora odd/" + suffix;
  const std::string lockFile = dir_.path() + "/mutex-Global%5CLumora%20odd%2F" + suffix + ".lock";
  {
    auto a = platform::NamedMutex::Create(name);
    ASSERT_TRUE(a);
    EXPECT_TRUE(a->Owned());
    struct stat st;
    ASSERT_EQ(::lstat(lockFile.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);  // nobody else can open, let alone hold, the name
    auto b = platform::NamedMutex::Create(name);
    ASSERT_TRUE(b);
    EXPECT_TRUE(b->AlreadyExists());
    EXPECT_FALSE(b->TryAcquire());
    a.reset();
    EXPECT_TRUE(b->TryAcquire());
  }
  ::unlink(lockFile.c_str());
  // A symbolic link planted under the name is not followed.
  ASSERT_EQ(::symlink((dir_ / "target").c_str(), lockFile.c_str()), 0);
  EXPECT_FALSE(platform::NamedMutex::Create(name));
  EXPECT_NE(::access((dir_ / "target").c_str(), F_OK), 0);
  ::unlink(lockFile.c_str());
}

// True once the thread sleeps in the futex call (its wait has begun for sure).
bool SleepsInFutex(const std::atomic<pid_t>& tid) {
  for (int i = 0; i < 5000; ++i) {
    if (tid != 0) {
      std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/syscall");
      long number = -1;
      if (in >> number && number == SYS_futex) return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

// Another process of the session that takes every signal at once (a running
// client's listener) must not keep this process's waiter asleep: a manual-reset
// event releases everyone who waited when it was set.
TEST_F(NamedObjectsTest, ManualResetReleasesThisProcessEvenWhenAnotherResetsAtOnce) {
  const std::string name = Unique("_Lumora_Event_");
  Child stealer(Helper(), {"steal", name});
  ASSERT_EQ(stealer.ReadLine(), "ready");
  auto ev = platform::NamedEvent::Create(name, true, false);
  ASSERT_TRUE(ev);
  for (int round = 0; round < 20; ++round) {
    // The other process takes the last round's signal in its own time: this
    // round starts from a clear event, so the waiter can only wake by the Set below.
    ev->Reset();
    std::atomic<pid_t> tid{0};
    std::atomic<int> woke{-1};
    std::thread waiter([&] {
      tid = pid_t(::syscall(SYS_gettid));
      woke = ev->Wait(5000) ? 1 : 0;
    });
    const bool asleep = SleepsInFutex(tid);
    ev->Set();
    waiter.join();
    ASSERT_TRUE(asleep);
    ASSERT_EQ(woke, 1) << "round " << round << ": the other process took the signal and this waiter slept on";
  }
  stealer.Kill(SIGKILL);
  stealer.Wait();
}

TEST_F(NamedObjectsTest, ActivationChannelAcrossProcesses) {
  const std::string name = Unique("_Lumora_Event_");
  Child listener(Helper(), {"listen", name});
  ASSERT_EQ(listener.ReadLine(), "ready");
  Child notifier(Helper(), {"notify", name, "1145"});
  EXPECT_EQ(notifier.Wait(), 0);
  EXPECT_EQ(listener.ReadLine(), "value 1145");
  EXPECT_EQ(listener.Wait(), 0);
  // The creator has gone: a later notifier finds nothing.
  Child late(Helper(), {"notify", name, "1"});
  int status = late.Wait();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3);
}

TEST_F(NamedObjectsTest, NamesLeftByAKilledCreatorAreNotPresent) {
  const std::string name = Unique("_Lumora_Event_");
  {
    Child holder(Helper(), {"hold", name});
    ASSERT_EQ(holder.ReadLine(), "ready");
    auto ev = platform::NamedEvent::Open(name);
    auto map = platform::SharedMapping::Open(name, 256);
    EXPECT_TRUE(ev);
    EXPECT_TRUE(map);
    holder.Kill(SIGKILL);
    holder.Wait();
  }
  // Nothing of the killed holder's objects can be opened any more.
  EXPECT_FALSE(platform::NamedEvent::Open(name));
  EXPECT_FALSE(platform::SharedMapping::Open(name, 256));
  Child notifier(Helper(), {"notify", name, "1145"});
  int status = notifier.Wait();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3);
  // A new creator starts afresh (zero-filled, not signalled).
  bool existed = true;
  auto ev = platform::NamedEvent::Create(name, true, false, &existed);
  ASSERT_TRUE(ev);
  EXPECT_FALSE(existed);
  EXPECT_FALSE(ev->Wait(0));
  auto map = platform::SharedMapping::Create(name, 256, &existed);
  ASSERT_TRUE(map);
  EXPECT_FALSE(existed);
  std::uint32_t first = 1;
  std::memcpy(&first, map->Data(), sizeof first);
  EXPECT_EQ(first, 0u);
}

TEST_F(NamedObjectsTest, NeverCreatedNamesAreNotPresent) {
  EXPECT_FALSE(platform::NamedEvent::Open(Unique("nobody")));
  EXPECT_FALSE(platform::SharedMapping::Open(Unique("nobody"), 256));
}

TEST_F(NamedObjectsTest, EventResetModesAndWaking) {
  const std::string name = Unique("ev");
  bool existed = true;
  auto manual = platform::NamedEvent::Create(name + "m", true, true, &existed);
  ASSERT_TRUE(manual);
  EXPECT_FALSE(existed);
  EXPECT_TRUE(manual->Wait(0));
  EXPECT_TRUE(manual->Wait(0));  // stays set
  manual->Reset();
  EXPECT_FALSE(manual->Wait(20));

  auto autoReset = platform::NamedEvent::Create(name + "a", false, false);
  ASSERT_TRUE(autoReset);
  auto opened = platform::NamedEvent::Create(name + "a", true, true, &existed);  // opens, keeps the first settings
  ASSERT_TRUE(opened);
  EXPECT_TRUE(existed);
  EXPECT_FALSE(opened->Wait(0));
  std::atomic<bool> woke{false};
  std::thread waiter([&] { woke = autoReset->Wait(-1); });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(woke);
  ASSERT_TRUE(opened->Set());
  waiter.join();
  EXPECT_TRUE(woke);
  EXPECT_FALSE(autoReset->Wait(0));  // the wake-up consumed the signal
}

TEST_F(NamedObjectsTest, AutoResetWakesOneWaiterPerSetEvenAfterAWaiterWasKilled) {
  const std::string name = Unique("auto");
  auto ev = platform::NamedEvent::Create(name, false, false);
  ASSERT_TRUE(ev);
  {
    // A waiter in another process dies inside its wait.
    Child waiter(Helper(), {"wait", name});
    ASSERT_EQ(waiter.ReadLine(), "waiting");
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    waiter.Kill(SIGKILL);
    waiter.Wait();
  }
  std::atomic<int> woke{0};
  std::vector<std::thread> waiters;
  for (int i = 0; i < 2; ++i) {
    waiters.emplace_back([&] {
      if (ev->Wait(20000)) ++woke;
    });
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  ASSERT_TRUE(ev->Set());
  for (int i = 0; i < 200 && woke < 1; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(woke, 1);  // one Set, one waiter
  ASSERT_TRUE(ev->Set());
  for (auto& t : waiters) t.join();
  EXPECT_EQ(woke, 2);
  EXPECT_FALSE(ev->Wait(0));
}

TEST_F(NamedObjectsTest, MappingIsSharedBetweenHandles) {
  const std::string name = Unique("_DEFAULT_Lumora_OBJ_");
  auto a = platform::SharedMapping::Create(name, 256);
  ASSERT_TRUE(a);
  EXPECT_EQ(a->Size(), 256u);
  auto b = platform::SharedMapping::Open(name, 256);
  ASSERT_TRUE(b);
  static_cast<char*>(a->Data())[255] = 'z';
  EXPECT_EQ(static_cast<char*>(b->Data())[255], 'z');
  EXPECT_FALSE(platform::SharedMapping::Open(name, 4096));  // larger than the object
  a.reset();
  EXPECT_EQ(static_cast<char*>(b->Data())[255], 'z');  // the opener keeps it alive
  EXPECT_TRUE(platform::SharedMapping::Open(name, 256));
  b.reset();
  EXPECT_FALSE(platform::SharedMapping::Open(name, 256));
}

// Events and mappings belong to one runtime folder, like the mutexes: a client
// of another session (or another test run) that creates the same names does
// not take them over.
TEST_F(NamedObjectsTest, EventsAndMappingsOfAnotherRuntimeFolderAreApart) {
  const std::string name = "_Lumora_Event_";
  auto mine = platform::NamedEvent::Create(name, true, false);
  auto mapping = platform::SharedMapping::Create("_DEFAULT_Lumora_OBJ_", 256);
  ASSERT_TRUE(mine);
  ASSERT_TRUE(mapping);
  std::unique_ptr<platform::NamedEvent> theirs;
  std::unique_ptr<platform::SharedMapping> theirMapping;
  TempDir other;
  {
    ScopedEnv otherRuntime{"XDG_RUNTIME_DIR", other.path()};
    bool existed = true;
    theirs = platform::NamedEvent::Create(name, true, false, &existed);
    ASSERT_TRUE(theirs);
    EXPECT_FALSE(existed);
    theirMapping = platform::SharedMapping::Create("_DEFAULT_Lumora_OBJ_", 256);
    ASSERT_TRUE(theirMapping);
  }
  // A second start in this folder reaches this folder's objects.
  auto opened = platform::NamedEvent::Open(name);
  ASSERT_TRUE(opened);
  EXPECT_TRUE(opened->Set());
  EXPECT_TRUE(mine->Wait(0));
  EXPECT_FALSE(theirs->Wait(0));
  auto view = platform::SharedMapping::Open("_DEFAULT_Lumora_OBJ_", 256);
  ASSERT_TRUE(view);
  static_cast<char*>(view->Data())[0] = 'a';
  EXPECT_EQ(static_cast<char*>(mapping->Data())[0], 'a');
  EXPECT_NE(static_cast<char*>(theirMapping->Data())[0], 'a');
}

}  // namespace

namespace {

// This user's segments in /dev/shm whose name holds `part`.
std::vector<std::string> SegmentsNaming(const std::string& part) {
  std::vector<std::string> found;
  const std::string prefix = "lumora-" + std::to_string(::getuid()) + "-";
  for (const auto& entry : std::filesystem::directory_iterator("/dev/shm")) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(prefix, 0) == 0 && name.find(part) != std::string::npos) found.push_back(name);
  }
  return found;
}

}  // namespace

// Holders that were killed cannot remove their segments; the next process to
// create a name (or the last holder of another to leave) does, whether the
// killed holder's runtime folder is still there or was removed with its test.
TEST_F(NamedObjectsTest, SegmentsOfKilledHoldersAreRemovedByTheNextCreator) {
  for (bool removeFolder : {false, true}) {
    const std::string name = Unique("leftover") + (removeFolder ? "_gone" : "_kept");
    {
      TempDir theirs;
      ScopedEnv runtime{"XDG_RUNTIME_DIR", theirs.path()};
      Child holder(Helper(), {"hold", name});
      ASSERT_EQ(holder.ReadLine(), "ready");
      holder.Kill(SIGKILL);
      holder.Wait();
      EXPECT_EQ(SegmentsNaming(name).size(), 2u) << "event and mapping stay after a kill";
      if (!removeFolder) {
        auto other = platform::NamedEvent::Create(Unique("trigger"), true, false);  // sweeps
        ASSERT_TRUE(other);
        EXPECT_TRUE(SegmentsNaming(name).empty()) << "folder kept";
      }
    }
    auto later = platform::NamedEvent::Create(Unique("trigger2"), true, false);  // in this test's own folder
    ASSERT_TRUE(later);
    EXPECT_TRUE(SegmentsNaming(name).empty()) << (removeFolder ? "folder removed" : "folder kept");
    later.reset();
    EXPECT_TRUE(SegmentsNaming(Unique("trigger2")).empty()) << "the last holder removes its own";
  }
}

namespace {

// The runtime folder a process of user `uid` (with no XDG_RUNTIME_DIR) chooses
// when /tmp/lumora-<uid> is as `prepare` left it; the child answers through its
// exit code: 0 chose the shared folder, 1 a private folder of its own, 2 something unsafe.
int RuntimeChoiceOf(uid_t uid) {
  pid_t pid = ::fork();
  if (pid == 0) {
    ::unsetenv("XDG_RUNTIME_DIR");
    if (::setgid(uid) != 0 || ::setuid(uid) != 0) ::_exit(3);
    const std::string chosen = platform::GetKnownFolder(platform::KnownFolder::RuntimeDir);
    struct stat st;
    if (::lstat(chosen.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != uid || (st.st_mode & 077) != 0)
      ::_exit(2);
    auto mutex = platform::NamedMutex::Create("probe");
    if (!mutex || !mutex->Owned()) ::_exit(2);
    mutex.reset();
    const bool shared = chosen == "/tmp/lumora-" + std::to_string(uid);
    if (!shared) {
      ::unlink((chosen + "/mutex-probe.lock").c_str());
      ::rmdir(chosen.c_str());
    }
    ::_exit(shared ? 0 : 1);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

TEST(RuntimeFolder, TheSharedFallbackIsUsedOnlyWhenItIsTheUsersOwn) {
  if (::getuid() != 0) GTEST_SKIP() << "needs root to act as other users";
  struct Case {
    const char* what;
    std::function<void(const std::string& dir, uid_t uid)> prepare;
    int choice;
  } cases[] = {
      {"absent: made 0700", [](const std::string&, uid_t) {}, 0},
      {"ours but open to all: narrowed",
       [](const std::string& d, uid_t u) {
         ::mkdir(d.c_str(), 0777);
         ::chmod(d.c_str(), 0777);
         ::chown(d.c_str(), u, u);
       },
       0},
      {"another user's: refused", [](const std::string& d, uid_t) { ::mkdir(d.c_str(), 0777); }, 1},
      {"a link: refused", [](const std::string& d, uid_t) { ::symlink("/tmp", d.c_str()); }, 1},
      {"a file: refused", [](const std::string& d, uid_t) { ::close(::open(d.c_str(), O_CREAT | O_WRONLY, 0666)); }, 1},
  };
  uid_t uid = 60000 + uid_t(::getpid() % 5000);
  for (const Case& c : cases) {
    const std::string dir = "/tmp/lumora-" + std::to_string(uid);
    std::filesystem::remove_all(dir);
    c.prepare(dir, uid);
    EXPECT_EQ(RuntimeChoiceOf(uid), c.choice) << c.what;
    std::filesystem::remove_all(dir);
    ++uid;
  }
}
