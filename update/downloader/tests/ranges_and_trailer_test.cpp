// The resume trailer's bytes and the range rules of the local file.
#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "DownloadFile.h"
#include "ResumeTrailer.h"
#include "TestServers.h"
#include "UrlTools.h"

using namespace update::downloader;

namespace {

std::uint32_t U32At(const std::uint8_t* p) {
  return p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

TEST(ResumeTrailer, LayoutIsCountRecordsLengthAndMark) {
  std::vector<RangeRecord> ranges(2);
  ranges[0] = {1, 0, 0, 153599, 4096};
  ranges[1] = {1, 1, 153600, 307199, 153600};
  std::uint8_t out[kMaxTrailerSize];
  const std::size_t size = EncodeTrailer(ranges, out);
  ASSERT_EQ(size, 4u + 64u + 4u + 106u);
  EXPECT_EQ(U32At(out), 2u);
  EXPECT_EQ(U32At(out + 4 + 64), 68u);          // L = 4 + 32n
  EXPECT_EQ(U32At(out + 4 + 32 + 8), 153600u);  // second record's start, little-endian
  EXPECT_EQ(out[4 + 32 + 4], 1);                // its done flag
  const char* mark = "546865576F726C64-86C36F73-2C25-4a7d-91EA-F5581018A42D";
  for (std::size_t i = 0; i < 53; ++i) {
    ASSERT_EQ(out[72 + 2 * i], static_cast<std::uint8_t>(mark[i]));
    ASSERT_EQ(out[72 + 2 * i + 1], 0);
  }
  std::vector<RangeRecord> back;
  std::size_t trailerSize = 0;
  ASSERT_TRUE(DecodeTrailer(out, size, &back, &trailerSize));
  EXPECT_EQ(trailerSize, size);
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(back[1].start, 153600);
  EXPECT_EQ(back[1].received, 153600);
  EXPECT_EQ(back[0].received, 4096);
}

TEST(ResumeTrailer, DamagedTrailersAreNotTrusted) {
  std::vector<RangeRecord> ranges(1);
  ranges[0] = {1, 0, 0, 99, 10};
  std::uint8_t good[kMaxTrailerSize];
  const std::size_t size = EncodeTrailer(ranges, good);
  struct Case {
    const char* what;
    std::size_t offset;
    std::uint8_t value;
  } cases[] = {
      {"mark changed", size - 1, 1},
      {"length not 4+32n", size - 106 - 4, 5},
      {"count disagrees with length", 0, 2},
      {"count above ten", size - 106 - 4, static_cast<std::uint8_t>(4 + 32 * 11)},
  };
  for (const Case& c : cases) {
    std::uint8_t bad[kMaxTrailerSize];
    std::memcpy(bad, good, size);
    bad[c.offset] = c.value;
    std::vector<RangeRecord> back;
    std::size_t trailerSize = 0;
    EXPECT_FALSE(DecodeTrailer(bad, size, &back, &trailerSize)) << c.what;
  }
  std::vector<RangeRecord> back;
  std::size_t trailerSize = 0;
  EXPECT_FALSE(DecodeTrailer(good, size - 1, &back, &trailerSize)) << "cut short";
}

// A trailer is only trusted for the file it was written for.
TEST(ResumeTrailer, ResumeRangesChecksTheTrailerAgainstTheFile) {
  struct Case {
    const char* what;
    std::vector<RangeRecord> ranges;
    std::int64_t contentLength;
    std::int64_t sizeOffset;  // added to the right file size
    bool ok;
    std::int64_t received;
  } cases[] = {
      {"two halves, partly received", {{1, 0, 0, 499, 100}, {1, 0, 500, 999, 50}}, 1000, 0, true, 150},
      {"one range done", {{1, 1, 0, 499, 500}, {1, 0, 500, 999, 0}}, 1000, 0, true, 500},
      {"file longer than content + trailer", {{1, 0, 0, 999, 10}}, 1000, 1, false, 0},
      {"written for another length", {{1, 0, 0, 999, 10}}, 2000, -1000, false, 0},
      {"range past the content", {{1, 0, 0, 1000, 10}}, 1000, 0, false, 0},
      {"received more than the range", {{1, 0, 0, 99, 101}}, 1000, 0, false, 0},
      {"negative start", {{1, 0, -5, 99, 0}}, 1000, 0, false, 0},
      {"overlapping ranges", {{1, 0, 0, 599, 0}, {1, 0, 500, 999, 0}}, 1000, 0, false, 0},
  };
  for (const Case& c : cases) {
    std::uint8_t tail[kMaxTrailerSize];
    const std::size_t size = EncodeTrailer(c.ranges, tail);
    std::vector<RangeRecord> ranges;
    std::int64_t received = -1;
    const std::int64_t fileSize = c.contentLength + static_cast<std::int64_t>(size) + c.sizeOffset;
    EXPECT_EQ(ResumeRanges(tail, size, fileSize, c.contentLength, &ranges, &received), c.ok) << c.what;
    if (c.ok) {
      EXPECT_EQ(received, c.received) << c.what;
      EXPECT_EQ(ranges[0].start, c.ranges[0].start + c.ranges[0].received) << c.what;
    }
  }
}

class DownloadFileTest : public ::testing::Test {
 protected:
  downloadertest::ScratchDir dir{"dlfile"};
  std::string path = dir / "target.bin";
};

// How often a file is split depends on its size and the connections asking.
TEST_F(DownloadFileTest, RangesSplitOnlyWhileMoreThan256KiBAreLeft) {
  struct Case {
    std::int64_t size;
    int connections;
    std::size_t ranges;
  } cases[] = {
      {300 * 1024, 2, 2},                      // split once
      {200 * 1024, 2, 1},                      // never split
      {300 * 1024, 5, 2},                      // 150 KiB halves are not split again
      {256 * 1024, 2, 1},                      // exactly 256 KiB left: not more than the threshold
      {4 << 20, 4, 4},    {64 << 20, 16, 10},  // at most ten ranges
  };
  for (const Case& c : cases) {
    DownloadFile file;
    int error = 0;
    ASSERT_TRUE(file.Open(path, &error));
    std::int64_t received = -1;
    ASSERT_TRUE(file.PrepareRanges(c.size, &received, &error));
    EXPECT_EQ(received, 0);
    int taken = 0;
    for (int i = 0; i < c.connections; ++i)
      if (file.TakeRange() >= 0) ++taken;
    EXPECT_EQ(file.RangeCount(), c.ranges) << c.size << " over " << c.connections;
    EXPECT_EQ(static_cast<std::size_t>(taken), c.ranges);
    EXPECT_EQ(file.Remaining(), c.size);
    ASSERT_TRUE(file.Close(true, -1));
    EXPECT_EQ(downloadertest::FileSize(path), c.size) << "a complete file has no trailer";
  }
}

TEST_F(DownloadFileTest, IncompleteFileResumesFromItsTrailer) {
  const std::int64_t size = 300 * 1024;
  std::string first(1000, 'a'), second(2000, 'b');
  {
    DownloadFile file;
    int error = 0;
    std::int64_t received = 0;
    ASSERT_TRUE(file.Open(path, &error));
    ASSERT_TRUE(file.PrepareRanges(size, &received, &error));
    const int a = file.TakeRange();
    const int b = file.TakeRange();
    ASSERT_EQ(file.WriteRange(a, first.data(), first.size(), &error), 1000);
    ASSERT_EQ(file.WriteRange(b, second.data(), second.size(), &error), 2000);
    EXPECT_TRUE(downloadertest::EndsWithTrailerMark(path)) << "the trailer is there from the start";
    ASSERT_TRUE(file.Flush(&error));
    const std::string written = downloadertest::ReadFile(path);
    EXPECT_EQ(written.substr(0, 1000), first) << "a flush puts the data in the file";
    EXPECT_EQ(static_cast<std::int64_t>(written.size()), size + static_cast<std::int64_t>(TrailerSize(2)));
    ASSERT_TRUE(file.Close(false, -1));
  }
  EXPECT_EQ(downloadertest::FileSize(path), size + static_cast<std::int64_t>(TrailerSize(2)));
  DownloadFile file;
  int error = 0;
  std::int64_t received = 0;
  ASSERT_TRUE(file.Open(path, &error));
  ASSERT_TRUE(file.PrepareRanges(size, &received, &error));
  EXPECT_EQ(received, 3000);
  ASSERT_EQ(file.RangeCount(), 2u);
  const int a = file.TakeRange();
  EXPECT_EQ(file.RangePosition(a), 1000);
  const int b = file.TakeRange();
  EXPECT_EQ(file.RangePosition(b), 153600 + 2000);
  ASSERT_TRUE(file.Close(false, -1));
  const std::string data = downloadertest::ReadFile(path);
  EXPECT_EQ(data.substr(0, 1000), first);
  EXPECT_EQ(data.substr(153600, 2000), second);
}

TEST_F(DownloadFileTest, TrailerOfAnotherLengthStartsOver) {
  {
    DownloadFile file;
    int error = 0;
    std::int64_t received = 0;
    ASSERT_TRUE(file.Open(path, &error));
    ASSERT_TRUE(file.PrepareRanges(5000, &received, &error));
    const std::string data(100, 'x');
    ASSERT_EQ(file.WriteRange(file.TakeRange(), data.data(), data.size(), &error), 100);
    ASSERT_TRUE(file.Close(false, -1));
  }
  DownloadFile file;
  int error = 0;
  std::int64_t received = -1;
  ASSERT_TRUE(file.Open(path, &error));
  ASSERT_TRUE(file.PrepareRanges(6000, &received, &error));  // the server's file changed size
  EXPECT_EQ(received, 0);
  EXPECT_EQ(file.Remaining(), 6000);
  ASSERT_TRUE(file.Close(false, -1));
}

TEST(UrlTools, FileNameFromUrl) {
  struct Case {
    const char* url;
    const char* name;
  } cases[] = {
      {"http://h/dir/pack.zip", "pack.zip"},
      {"http://h/dir/", ""},
      {"http://h/dir/.", ""},
      {"http://h/dir/..", ""},
      {"http://h/a\\..", ""},
      {"http://h/a\\b.exe", "b.exe"},
      {"ftp://h/x/y.dat", "y.dat"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(FileNameFromUrl(c.url), c.name) << c.url;
}

TEST(UrlTools, OnlyAbsoluteHttpHttpsAndFtpUrlsAreDownloadable) {
  struct Case {
    std::string url;
    bool ok;
  } cases[] = {
      {"http://127.0.0.1:8080/a.zip", true},
      {"HTTPS://example.invalid/a", true},
      {"ftp://127.0.0.1/a", true},
      {"file:///etc/passwd", false},
      {"gopher://h/a", false},
      {"http://", false},
      {"/relative/a.zip", false},
      {"", false},
      {"http://h/" + std::string(2100, 'a'), false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsDownloadableUrl(c.url), c.ok) << c.url.substr(0, 60);
  EXPECT_EQ(StripMetalinkSuffix("http://h/a.zip#MetalinkFile12"), "http://h/a.zip");
  EXPECT_EQ(StripMetalinkSuffix("http://h/a.zip#MetalinkFileX"), "http://h/a.zip#MetalinkFileX");
  EXPECT_EQ(DispositionFileName("attachment; filename=\"new%20name.zip\""), "new name.zip");
  EXPECT_EQ(DispositionFileName("attachment; filename=plain.zip; size=3"), "plain.zip");
  EXPECT_EQ(DispositionFileName("inline"), "");
  EXPECT_EQ(UrlForLog("ftp://user:secret@h:21/a.zip"), "ftp://user:***@h:21/a.zip");
  EXPECT_EQ(UrlForLog("http://h/a@b:c"), "http://h/a@b:c");
  EXPECT_EQ(UrlForLog("http://user@h/a"), "http://user@h/a");
}

}  // namespace
