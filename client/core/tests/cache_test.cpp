// Cache check, clean-up and size texts.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <vector>

#include "core/ConfigModule.h"
#include "comma_locale.h"
#include "core/Records.h"
#include "core/KernelModule.h"
#include "TestEnv.h"
#include "platform/encoding.h"

using namespace lumora;
using namespace lumora::testing;
namespace fs = std::filesystem;

namespace {

// Sets the file's length with ftruncate and writes no data, so a file of hundreds of megabytes
// takes almost no disk space. A failed ASSERT here returns only from this helper, not from the
// calling test.
void MakeSparse(const std::string& path, off_t size) {
  int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
  ASSERT_GE(fd, 0) << path;
  ASSERT_EQ(ftruncate(fd, size), 0);
  ::close(fd);
}

// Collects the (code, state) pairs sent by the cache-state signal. These may arrive on the
// module's own checking thread, so Add and Size both take the mutex.
struct StateLog {
  std::mutex mutex;
  std::vector<std::pair<int, int>> states;
  void Add(int code, int state) {
    std::lock_guard<std::mutex> lock(mutex);
    states.emplace_back(code, state);
  }
  size_t Size() {
    std::lock_guard<std::mutex> lock(mutex);
    return states.size();
  }
};

// Each test gets a fresh home with its own config file. The state slot is connected in SetUp,
// before any check or clean-up starts, so no report can be missed. small_ and big_ are the two
// cache folders converted to UTF-8 for the file helpers.
class CacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    config_ = std::make_unique<CConfigModule>(nullptr, home_.ConfigPath());
    config_->ConnectCacheState([this](int code, int state) { log_.Add(code, state); });
    small_ = platform::WideToUtf8(config_->GetSmallPath());
    big_ = platform::WideToUtf8(config_->GetBigPath());
  }
  TempHome home_{"cache"};
  std::unique_ptr<CConfigModule> config_;
  StateLog log_;
  std::string small_, big_;
};

}  // namespace

// 300 MiB in small plus 300 MiB in big is 600 MiB, which gives exactly one report: code 5025 with
// state 1. b.JPG is counted, so the extension is compared without regard to case.
TEST_F(CacheTest, SixHundredMegabytesOfPicturesGiveState1) {
  MakeSparse(small_ + "/a.jpg", 300LL << 20);
  MakeSparse(big_ + "/b.JPG", 300LL << 20);
  config_->CheckCache(kReqCacheCheck);
  ASSERT_TRUE(WaitUntil([&] { return log_.Size() == 1; }));
  EXPECT_EQ(log_.states[0], std::make_pair(5025, 1));
}

// After config_.reset() no report can still arrive, so a count of zero means none was sent. The
// 600 MiB text file is not counted with the 200 MiB of pictures.
TEST_F(CacheTest, OnlyPicturesCount) {
  MakeSparse(small_ + "/a.jpg", 100LL << 20);
  MakeSparse(small_ + "/huge.txt", 600LL << 20);  // not a picture of any kind
  MakeSparse(big_ + "/b.jpg", 100LL << 20);
  config_->CheckCache(kReqCacheCheck);
  config_.reset();  // joins the check
  EXPECT_EQ(log_.Size(), 0u);
}

// Small holds no picture, so big's 600 MiB is never counted and nothing is reported.
TEST_F(CacheTest, NoPictureInSmallSkipsBig) {
  MakeSparse(big_ + "/b.jpg", 600LL << 20);
  config_->CheckCache(kReqCacheCheck);
  config_.reset();
  EXPECT_EQ(log_.Size(), 0u);
}

// Picture files go from small and big; the subfolder of small stays. Each of the five collection
// folders keeps its keep.jpg. The report comes only after a pause of at least 1.9 s, as code 5024
// with state 2 for the settings request.
TEST_F(CacheTest, CleanUpEmptiesSmallAndBigAndKeepsTheCollections) {
  WriteFile(small_ + "/a.jpg", "x");
  WriteFile(small_ + "/b.png", "x");
  WriteFile(big_ + "/c.jpg", "x");
  fs::create_directories(small_ + "/sub");
  std::vector<std::string> kept;
  for (auto get : {&CConfigModule::GetStoredPath, &CConfigModule::GetChangePath, &CConfigModule::GetAutoChangePath,
                   &CConfigModule::GetLocalPath, &CConfigModule::GetBizhiPath}) {
    std::string p = platform::WideToUtf8(((*config_).*get)()) + "/keep.jpg";
    WriteFile(p, "x");
    kept.push_back(p);
  }
  auto start = std::chrono::steady_clock::now();
  config_->ClearCache(kReqSettingsClearCache);
  ASSERT_TRUE(WaitUntil([&] { return log_.Size() == 1; }));
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1900));
  EXPECT_EQ(log_.states[0], std::make_pair(5024, 2));
  EXPECT_FALSE(fs::exists(small_ + "/a.jpg"));
  EXPECT_FALSE(fs::exists(small_ + "/b.png"));
  EXPECT_FALSE(fs::exists(big_ + "/c.jpg"));
  EXPECT_TRUE(fs::is_directory(small_ + "/sub"));
  for (const auto& p : kept) EXPECT_TRUE(fs::exists(p)) << p;
}

// The clean-up request from the cleanup window reports code 5026. With small missing, big is left
// as it was, even though it holds a picture.
TEST_F(CacheTest, CleanUpWithoutSmallLeavesBig) {
  WriteFile(big_ + "/c.jpg", "x");
  fs::remove_all(small_);
  config_->ClearCache(kReqCleanupClearCache);
  ASSERT_TRUE(WaitUntil([&] { return log_.Size() == 1; }));
  EXPECT_EQ(log_.states[0], std::make_pair(5026, 2));
  EXPECT_TRUE(fs::exists(big_ + "/c.jpg"));
}

// Destroying the module 100 ms into the clean-up pause must return in under a second, and the
// pending report must never be sent.
TEST_F(CacheTest, DestructionInterruptsTheCleanUpPause) {
  config_->ClearCache(kReqSettingsClearCache);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  auto start = std::chrono::steady_clock::now();
  config_.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000));
  EXPECT_EQ(log_.Size(), 0u);
}

// Up to 1024 bytes are shown as whole bytes. Each larger unit starts only past 1024 of the unit
// below and is shown with two decimals. For example, 1610612736 / 1024^3 = 1.5 gives "1.50GB". The
// table expects -1 to print as 4294967295B.
static void ExpectSizeTexts() {
  struct Case {
    std::int64_t bytes;
    const wchar_t* text;
  } cases[] = {
      {0, L"0B"},           {1024, L"1024B"},           {1025, L"1.00KB"},       {1048576, L"1024.00KB"},
      {1048577, L"1.00MB"}, {1073741824, L"1024.00MB"}, {1610612736, L"1.50GB"}, {-1, L"4294967295B"},
  };
  for (const auto& c : cases) EXPECT_EQ(CKernelModule::FormatSize(c.bytes), c.text) << c.bytes;
}

TEST(FormatSize, Table) { ExpectSizeTexts(); }

// The same table is checked under a locale whose decimal separator is a comma, and the texts must
// still use a point. The test is skipped where no such locale can be created.
TEST(FormatSize, TableUnderADecimalCommaLocale) {
  lumora_test::CommaLocale comma;
  if (!comma.Active()) GTEST_SKIP() << "no locale with a decimal comma can be made here";
  ExpectSizeTexts();
}
