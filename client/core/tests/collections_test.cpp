// Collection folders: scans, random picks, clearing and copies.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "core/KernelModule.h"
#include "core/Records.h"
#include "TestEnv.h"
#include "platform/encoding.h"

using namespace lumora;
using namespace lumora::testing;
namespace fs = std::filesystem;

namespace {

// found and empty are filled from the kernel's callbacks on another thread. Count sums both under
// the mutex.
struct ScanLog {
  std::mutex mutex;
  std::vector<std::string> found;
  std::vector<std::string> empty;
  size_t Count() {
    std::lock_guard<std::mutex> lock(mutex);
    return found.size() + empty.size();
  }
};

// The file-found slot checks that every report carries the scan code. log_ is destroyed before
// kernel_, so TearDown disconnects both slots first; a late callback then cannot reach it.
class CollectionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = home_.Dir() + "/stored";
    fs::create_directories(folder_);
    c1_ = kernel_.ConnectFileFound([this](std::wstring p, int code) {
      EXPECT_EQ(code, kReqScanStored);
      std::lock_guard<std::mutex> lock(log_.mutex);
      log_.found.push_back(platform::WideToUtf8(p));
    });
    c2_ = kernel_.ConnectFolderEmpty([this](std::wstring p, int) {
      std::lock_guard<std::mutex> lock(log_.mutex);
      log_.empty.push_back(platform::WideToUtf8(p));
    });
  }
  void TearDown() override {
    c1_.disconnect();
    c2_.disconnect();
  }
  TempHome home_{"collections"};
  std::string folder_;
  CKernelModule kernel_{"/opt/lumora/lumora"};
  ScanLog log_;
  boost::signals2::connection c1_, c2_;
};

}  // namespace

// Eight picture kinds are listed, with the extension compared without regard to case. A ".part1"
// suffix, a bare "jpg" with no dot, a name without an extension, a text file and a directory named
// folder.jpg are all left out. After the expected count arrives, the extra 100 ms lets any stray
// report show up.
TEST_F(CollectionsTest, ScanListsEveryKindOfPictureInAnyCase) {
  struct Case {
    const char* name;
    bool listed;
  } cases[] = {
      {"a.jpg", true},      {"b.JPG", true},        {"c.png", true}, {"d.jpeg", true},
      {"e.BMP", true},      {"f.webp", true},       {"g.gif", true}, {"h.Tiff", true},
      {"notes.txt", false}, {"x.jpg.part1", false}, {"jpg", false},  {"no-extension", false},
  };
  std::vector<std::string> expected;
  for (const Case& c : cases) {
    WriteFile(folder_ + "/" + c.name, "x");
    if (c.listed) expected.push_back(folder_ + "/" + c.name);
  }
  fs::create_directories(folder_ + "/folder.jpg");  // a folder is no picture
  kernel_.ScanFolder(platform::Utf8ToWide(folder_), kReqScanStored);
  ASSERT_TRUE(WaitUntil([&] { return log_.Count() >= expected.size(); }));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  std::sort(log_.found.begin(), log_.found.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(log_.found, expected);
  EXPECT_TRUE(log_.empty.empty());
}

// Each of three requests ends in one folder-empty report: an empty folder, a missing folder, and a
// random pick in a folder holding only a text file.
TEST_F(CollectionsTest, MissingOrEmptyFolderReportsEmpty) {
  kernel_.ScanFolder(platform::Utf8ToWide(folder_), kReqScanStored);
  kernel_.ScanFolder(platform::Utf8ToWide(home_.Dir() + "/gone"), kReqScanStored);
  WriteFile(folder_ + "/only.txt", "x");
  kernel_.PickRandomFile(platform::Utf8ToWide(folder_), kReqScanStored);
  ASSERT_TRUE(WaitUntil([&] { return log_.Count() >= 3; }));
  EXPECT_EQ(log_.empty.size(), 3u);
  EXPECT_TRUE(log_.found.empty());
}

// The random pick accepts png, bmp and jpeg files, and reports exactly one found file.
TEST_F(CollectionsTest, RandomPickFindsPicturesOfEveryKind) {
  // Local pictures without a single .jpg among them: automatic change still has a pick.
  for (const char* n : {"c.png", "d.bmp", "e.jpeg"}) WriteFile(folder_ + "/" + n, "x");
  kernel_.PickRandomFile(platform::Utf8ToWide(folder_), kReqScanStored);
  ASSERT_TRUE(WaitUntil([&] { return log_.Count() >= 1; }));
  ASSERT_EQ(log_.found.size(), 1u);
  EXPECT_TRUE(log_.empty.empty());
}

// The pick depends on the current second, so two picks over the same 20 files in one second return
// the same file.
TEST_F(CollectionsTest, RandomPicksWithinOneSecondAgree) {
  for (int i = 0; i < 20; ++i) WriteFile(folder_ + "/p" + std::to_string(i) + ".jpg", "x");
  // Two picks in the same second: wait for the start of a fresh second.
  time_t now = time(nullptr);
  while (time(nullptr) == now) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  kernel_.PickRandomFile(platform::Utf8ToWide(folder_), kReqScanStored);
  kernel_.PickRandomFile(platform::Utf8ToWide(folder_), kReqScanStored);
  ASSERT_TRUE(WaitUntil([&] { return log_.Count() >= 2; }));
  EXPECT_EQ(log_.found[0], log_.found[1]);
}

// Returns false when the folder holds no picture. Otherwise it removes pictures of any extension
// case and leaves keep.txt.
TEST_F(CollectionsTest, DeleteAllPicturesRemovesWhatTheListShowedAndKeepsOtherFiles) {
  EXPECT_FALSE(kernel_.DeleteAllPictures(platform::Utf8ToWide(folder_)));
  for (const char* n : {"a.jpg", "b.PNG", "c.webp", "d.bmp", "keep.txt"}) WriteFile(folder_ + "/" + n, "x");
  EXPECT_TRUE(kernel_.DeleteAllPictures(platform::Utf8ToWide(folder_)));
  for (const char* n : {"a.jpg", "b.PNG", "c.webp", "d.bmp"}) EXPECT_FALSE(fs::exists(folder_ + "/" + n)) << n;
  EXPECT_TRUE(fs::exists(folder_ + "/keep.txt"));
}

// With overwrite false an existing file keeps its old content. With true it is replaced. Copying a
// file onto itself succeeds and leaves it intact. A missing source fails.
TEST_F(CollectionsTest, CopiesOverwriteExceptUserAdditions) {
  std::string staging = home_.Dir() + "/bizhi";
  fs::create_directories(staging);
  WriteFile(staging + "/pic.jpg", "new");
  WriteFile(folder_ + "/pic.jpg", "old");
  EXPECT_TRUE(CKernelModule::CopyToCollection(platform::Utf8ToWide(staging + "/pic.jpg"), platform::Utf8ToWide(folder_),
                                              false));
  EXPECT_EQ(ReadFile(folder_ + "/pic.jpg"), "old");
  EXPECT_TRUE(
      CKernelModule::CopyToCollection(platform::Utf8ToWide(staging + "/pic.jpg"), platform::Utf8ToWide(folder_), true));
  EXPECT_EQ(ReadFile(folder_ + "/pic.jpg"), "new");
  EXPECT_TRUE(
      CKernelModule::CopyToCollection(platform::Utf8ToWide(folder_ + "/pic.jpg"), platform::Utf8ToWide(folder_), true));
  EXPECT_EQ(ReadFile(folder_ + "/pic.jpg"), "new");
  EXPECT_FALSE(CKernelModule::CopyToCollection(platform::Utf8ToWide(staging + "/missing.jpg"),
                                               platform::Utf8ToWide(folder_), true));
}

// FullDisk leaves 64 KiB of room for a 256 KiB file. In all three cases the failed copy leaves
// only kept.jpg with its old content. Once full goes out of scope there is room again, and the
// same copy succeeds with the full content.
TEST_F(CollectionsTest, ACopyOntoAFullDiskLeavesTheFolderAsItWas) {
  const std::string staging = home_.Dir() + "/bizhi";
  fs::create_directories(staging);
  const std::string big(256 * 1024, 'n');
  WriteFile(staging + "/new.jpg", big);
  WriteFile(staging + "/kept.jpg", big);
  WriteFile(folder_ + "/kept.jpg", "the old picture");
  struct Case {
    const char* name;
    bool overwrite;
  };
  for (const Case& c : {Case{"new.jpg", true}, Case{"new.jpg", false}, Case{"kept.jpg", true}}) {
    {
      FullDisk full(64 * 1024);
      EXPECT_FALSE(CKernelModule::CopyToCollection(platform::Utf8ToWide(staging + "/" + c.name),
                                                   platform::Utf8ToWide(folder_), c.overwrite))
          << c.name;
    }
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder_)) names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"kept.jpg"}) << c.name;  // no cut picture, no part file
    EXPECT_EQ(ReadFile(folder_ + "/kept.jpg"), "the old picture") << c.name;
  }
  // With room again the same copy goes through.
  EXPECT_TRUE(CKernelModule::CopyToCollection(platform::Utf8ToWide(staging + "/kept.jpg"),
                                              platform::Utf8ToWide(folder_), true));
  EXPECT_EQ(ReadFile(folder_ + "/kept.jpg"), big);
}
