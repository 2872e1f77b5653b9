/*
 * Tests the text log's level mask and level helpers, file naming, numbered files with a size
 * limit, fresh-file handling, deferred output, conditional output, debugger and console output,
 * and concurrent writes. Before each test the fixture points LUMORA_DEBUG_LOG at a file in its
 * temp directory, and the debugger-output tests read that file to see what was emitted. Most file
 * tests turn time stamps off so the expected text can be compared byte for byte.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "framework/io/textlog.h"
#include "temp_dir.h"

using System::IO::LogHelper;
using System::IO::TextLog;
namespace IO = System::IO;

namespace {

// Counts newline characters, so a last line without '\n' is not counted.
int CountLines(const std::string& text) {
  int n = 0;
  for (char c : text) n += c == '\n';
  return n;
}

class TextLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    debugLog_ = dir_.File("debug.txt");
    // Set per test and removed in TearDown, so each test's debugger output lands in its own file.
    setenv("LUMORA_DEBUG_LOG", debugLog_.c_str(), 1);
  }
  void TearDown() override { unsetenv("LUMORA_DEBUG_LOG"); }

  // A file log without time stamps into dir/name.
  void UseFile(TextLog& log, const std::string& name) {
    // The tests read the file straight after logging, relying on immediate writes.
    log.SetSaveType(IO::LS_File_Immediate);
    log.SetTimeStamp(false);
    log.SetFilePath(dir_.WFile(name));
  }

  TempDir dir_;
  std::string debugLog_;
};

TEST_F(TextLogTest, MaskSelectsLevels) {
  struct Case {
    unsigned mask;
    unsigned level;
    bool written;
  } cases[] = {
      {12, 2, false}, {12, 8, true},   {12, 4, true}, {12, 1, false},   {12, 16, false},
      {255, 1, true}, {255, 16, true}, {0, 8, false}, {2, 2 | 8, true},
  };
  // Each case gets its own directory and log, so no output carries over. The mask works as a bit
  // set: 12 is 4|8, so levels 4 and 8 pass while 1, 2 and 16 do not. A mask of 255 passes all of
  // them and 0 passes none. Level 2|8 passes mask 2 because one shared bit is enough.
  for (const Case& c : cases) {
    TempDir dir;
    TextLog log;
    log.SetSaveType(IO::LS_File_Immediate);
    log.SetTimeStamp(false);
    log.SetFilePath(dir.WFile("mask.log"));
    log.SetMask(c.mask);
    log.Write(c.level, L"message %d", 1);
    log.WriteText(c.level, L"text");
    const char bytes[] = "raw\n";
    // Raw bytes get no title or newline added, so these four bytes end the expected text.
    log.WriteBytes(c.level, bytes, 4);
    const std::string want = c.written ? "message 1\ntext\nraw\n" : "";
    EXPECT_EQ(ReadFileText(dir.File("mask.log")), want) << "mask " << c.mask << " level " << c.level;
  }
}

TEST_F(TextLogTest, LevelHelpersUseTheirLevels) {
  TextLog log;
  UseFile(log, "levels.log");
  // Only error and warning pass. The null-pointer Write at error level adds nothing, since the
  // expected text ends at "error text".
  log.SetMask(IO::LL_Error | IO::LL_Warning);
  log.Info(L"info");
  log.Error(L"error %s", "e");
  // The helpers accept narrow and wide format strings, and both std::wstring and narrow text.
  log.Warning("warning %d", 4);
  log.Debug(L"debug");
  log.ErrorText(std::wstring(L"error text"));
  log.InfoText("info text");
  log.Write(IO::LL_Error, static_cast<const wchar_t*>(nullptr));
  EXPECT_EQ(ReadFileText(dir_.File("levels.log")), "error e\nwarning 4\nerror text\n");
}

TEST_F(TextLogTest, StatisticsTitleWithoutTimeStampGoesToDebuggerOutput) {
  TextLog log;
  log.SetSaveType(IO::LS_DebugOutput);
  log.SetTimeStamp(false);
  log.SetTitle(L"Statistics:");
  log.Info(L"program exit!!");
  // Without a time stamp the title sits directly before the message, with no separator.
  EXPECT_EQ(ReadFileText(debugLog_), "Statistics:program exit!!\n");
}

TEST_F(TextLogTest, TimeStampTitleAndNewLineSettings) {
  TextLog log;
  log.SetSaveType(IO::LS_File_Immediate);
  log.SetFilePath(dir_.WFile("stamp.log"));
  log.SetTitle(L"Upgrader:");
  log.Info(L"command line:%s", L"-dautoUpgradMode:1");
  log.SetNewLine(false);
  log.Info(L"no line feed");
  const std::string text = ReadFileText(dir_.File("stamp.log"));
  // Each stamped line starts with a dd/dd/dd dd:dd:dd stamp, " - " and the title. After
  // SetNewLine(false) the second line gets no '\n', and the regex requires the text to end right
  // there.
  EXPECT_TRUE(
      std::regex_match(text, std::regex(R"(\d\d/\d\d/\d\d \d\d:\d\d:\d\d - Upgrader:command line:-dautoUpgradMode:1
\d\d/\d\d/\d\d \d\d:\d\d:\d\d - Upgrader:no line feed)")))
      << text;
}

TEST_F(TextLogTest, NumberedFilesMoveOnPastTheSizeLimit) {
  TextLog log;
  log.SetSaveType(IO::LS_File_Immediate);
  log.SetTimeStamp(false);
  log.SetFolder(dir_.wpath());
  log.SetFileName(L"num.log");
  log.SetNumberedFiles(true);
  log.SetSizeLimit(10);
  // With a 10-byte limit a longer line is still written whole to num0. The next line then moves on
  // to num1, and "fourth" moves to num2 once num1 holds 13 bytes. The name without a number is
  // never created.
  log.Info(L"first line, longer than ten bytes");
  EXPECT_EQ(ReadFileText(dir_.File("num0.log")), "first line, longer than ten bytes\n");
  log.Info(L"second");
  EXPECT_EQ(ReadFileText(dir_.File("num1.log")), "second\n");
  EXPECT_EQ(log.Helper().FileIndex(), 1);
  log.Info(L"third");  // num1 is still below 10 bytes
  EXPECT_EQ(ReadFileText(dir_.File("num1.log")), "second\nthird\n");
  log.Info(L"fourth");
  EXPECT_EQ(ReadFileText(dir_.File("num2.log")), "fourth\n");
  EXPECT_FALSE(FileExists(dir_.File("num.log")));

  // A new log starting at index 0 skips the full files left behind.
  TextLog again;
  again.SetSaveType(IO::LS_File_Immediate);
  again.SetTimeStamp(false);
  again.SetFolder(dir_.wpath());
  again.SetFileName(L"num.log");
  again.SetNumberedFiles(true);
  again.SetSizeLimit(10);
  // num0 and num1 are past the 10-byte limit and num2 holds 7 bytes, so "x" is appended to num2.
  again.Info(L"x");
  EXPECT_EQ(ReadFileText(dir_.File("num2.log")), "fourth\nx\n");

  // Clear deletes every numbered file and resets the index to 0.
  again.Clear();
  for (const char* name : {"num0.log", "num1.log", "num2.log"}) EXPECT_FALSE(FileExists(dir_.File(name))) << name;
  EXPECT_EQ(again.Helper().FileIndex(), 0);
}

TEST_F(TextLogTest, FreshFileDeletesTheOldLogOnceAtFirstLine) {
  WriteFileText(dir_.File("fresh.log"), "left by an earlier run\n");
  WriteFileText(dir_.File("kept.log"), "left by an earlier run\n");
  {
    TextLog log;
    UseFile(log, "fresh.log");
    // Fresh-file mode is on by default: the first line deletes the old file and later lines of the
    // same log append.
    log.Info(L"one");
    log.Info(L"two");
  }
  EXPECT_EQ(ReadFileText(dir_.File("fresh.log")), "one\ntwo\n");
  {
    TextLog log;
    UseFile(log, "kept.log");
    // With fresh-file mode off, the old text is kept and new lines follow it.
    log.SetFreshFile(false);
    log.Info(L"three");
  }
  EXPECT_EQ(ReadFileText(dir_.File("kept.log")), "left by an earlier run\nthree\n");
}

TEST_F(TextLogTest, PathFromFolderNameAndExtension) {
  struct Case {
    std::wstring name;
    std::wstring extension;
    std::string file;
  } cases[] = {
      {L"plain", L"", "plain.g"},
      {L"named.log", L"", "named.log"},
      {L"other", L".txt", "other.txt"},
  };
  for (const Case& c : cases) {
    TextLog log;
    log.SetTimeStamp(false);
    // The folder does not exist yet, so the log creates missing folders. No save type is set, so
    // the default writes to the file. A name without an extension gets ".g", a name with one keeps
    // it, and SetExtension supplies the ".txt".
    log.SetFolder(dir_.wpath() + L"/sub/deeper");
    log.SetFileName(c.name);
    if (!c.extension.empty()) log.SetExtension(c.extension);
    log.Info(L"line");
    EXPECT_EQ(ReadFileText(dir_.File("sub/deeper/" + c.file)), "line\n") << c.file;
  }
}

TEST_F(TextLogTest, LastOutKeepsLinesUntilFlush) {
  // Last-out mode holds lines in memory, and nothing reaches the file until Flush. The raw bytes
  // never appear in the file. The second Flush leaves the file unchanged. Clear drops the pending
  // "dropped" line and removes the file, so the last Flush has nothing to write.
  TextLog log(IO::LS_File_LastOut, dir_.WFile("last.log"));
  log.SetTimeStamp(false);
  log.Info(L"a");
  log.Info(L"b");
  const char raw[] = "raw";
  log.WriteBytes(IO::LL_Info, raw, 3);  // file output kind 0 only
  EXPECT_FALSE(FileExists(dir_.File("last.log")));
  log.Flush();
  EXPECT_EQ(ReadFileText(dir_.File("last.log")), "a\nb\n");
  log.Flush();
  EXPECT_EQ(ReadFileText(dir_.File("last.log")), "a\nb\n");
  log.Info(L"dropped");
  log.Clear();
  EXPECT_FALSE(FileExists(dir_.File("last.log")));
  log.Flush();
  EXPECT_FALSE(FileExists(dir_.File("last.log")));
}

TEST_F(TextLogTest, FlushAndClearByOutputKind) {
  // For an immediate log, Flush leaves the written line in place and Clear deletes the file.
  TextLog log(IO::LS_File_Immediate, dir_.WFile("imm.log"));
  log.SetTimeStamp(false);
  log.Info(L"x");
  log.Flush();
  EXPECT_EQ(ReadFileText(dir_.File("imm.log")), "x\n");
  log.Clear();
  EXPECT_FALSE(FileExists(dir_.File("imm.log")));

  // Clear with a debugger-output log leaves files alone.
  WriteFileText(dir_.File("dbg.log"), "keep\n");
  TextLog dbg(IO::LS_DebugOutput, dir_.WFile("dbg.log"));
  dbg.Clear();
  EXPECT_EQ(ReadFileText(dir_.File("dbg.log")), "keep\n");
}

// The "IfEnabled" kinds emit only while conditional output is on. Plain console output ignores the
// switch, so the non-ASCII line is printed after the switch was turned off. The captured bytes
// show that console output is UTF-8.
TEST_F(TextLogTest, ConditionalOutputGatesKindsThreeAndFive) {
  TextLog log;
  log.SetTimeStamp(false);
  log.SetSaveType(IO::LS_DebugOutputIfEnabled);
  log.SetConditionalOutput(false);
  log.Info(L"hidden");
  log.SetConditionalOutput(true);
  log.Info(L"shown");
  EXPECT_EQ(ReadFileText(debugLog_), "shown\n");

  log.SetSaveType(IO::LS_ConsoleIfEnabled);
  testing::internal::CaptureStdout();
  log.Info(L"console on");
  log.SetConditionalOutput(false);
  log.Info(L"console off");
  log.SetSaveType(IO::LS_Console);
  log.Info(L"控制台");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "console on\n控制台\n");
}

// Four threads log 200 lines each into one file. Every line must be whole and match the pattern,
// so writes do not interleave within a line. The helper's line count must equal all 800.
TEST_F(TextLogTest, ThreadsWriteWholeLines) {
  TextLog log;
  UseFile(log, "threads.log");
  log.SetTitle(L"T:");
  constexpr int kThreads = 4;
  constexpr int kLines = 200;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&log, t] {
      for (int i = 0; i < kLines; ++i) log.Info(L"thread %d line %d", t, i);
    });
  }
  for (std::thread& th : threads) th.join();
  const std::string text = ReadFileText(dir_.File("threads.log"));
  EXPECT_EQ(CountLines(text), kThreads * kLines);
  const std::regex line(R"(T:thread \d line \d+)");
  std::size_t start = 0;
  // Walks the text one line at a time; ASSERT stops at the first broken line so a torn file does
  // not flood the output.
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    ASSERT_TRUE(std::regex_match(text.substr(start, end - start), line)) << text.substr(start, end - start);
  }
  EXPECT_EQ(log.Helper().LineCount(), kThreads * kLines);
}

}  // namespace
