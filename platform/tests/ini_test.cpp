/*
 * Exercises the INI functions against real files in a temporary folder per test. Reads must
 * compare section and key names without case, trim values and take leading integers with clamping;
 * writes must change only their target line, keep endings, comments and file mode, and refuse text
 * that would break the file's structure. Further cases cover binary junk, concurrent writers in
 * several threads and in-place rewrites that a cached read could miss.
 */
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <climits>
#include <thread>

#include "platform/ini.h"
#include "test_support.h"

namespace {

using lumora_test::ReadFile;
using lumora_test::TempDir;
using lumora_test::WriteFile;

class IniTest : public ::testing::Test {
 protected:
  TempDir dir_;
  // Declared after dir_, so the folder already exists when this path is built from it; members
  // initialise in declaration order.
  std::string path_ = dir_ / "config.ini";
};

struct IntCase {
  const char* value;  // nullptr: the key is absent
  int expected;
};

TEST_F(IniTest, IntegerReadsTakeTheLeadingDigits) {
  // Leading blanks and one sign are allowed, parsing stops at the first non-digit, hexadecimal is
  // not recognised, surrounding quotes are dropped and out-of-range values clamp; "3;5;" gives 3,
  // "0x10" gives 0 and "- 5" gives 0.
  const IntCase cases[] = {
      {"42", 42},
      {"  42  ", 42},
      {"42abc", 42},
      {"-17", -17},
      {"+5", 5},
      {"abc", 0},
      {"", 0},
      {"0x10", 0},
      {"- 5", 0},
      {"\"12\"", 12},
      {"007", 7},
      {"3;5;", 3},
      {"99999999999", INT_MAX},
      {"-99999999999", INT_MIN},
      {nullptr, -99},
  };
  std::string text = "[config]\n";
  for (size_t i = 0; i < std::size(cases); ++i) {
    // Each present case becomes key k<index>, so the absent case leaves a gap and its lookup
    // returns the default -99.
    if (cases[i].value) text += "k" + std::to_string(i) + "=" + cases[i].value + "\n";
  }
  WriteFile(path_, text);
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(platform::IniGetInt(path_, "config", "k" + std::to_string(i), -99), cases[i].expected)
        << "value " << (cases[i].value ? cases[i].value : "(absent)");
  }
  EXPECT_EQ(platform::IniGetInt(path_, "other", "k0", 30), 30);
  EXPECT_EQ(platform::IniGetInt(dir_ / "missing.ini", "config", "k0", 30), 30);
}

TEST_F(IniTest, NamesCompareWithoutCaseAndValuesAreTrimmed) {
  WriteFile(path_,
            "; comment = not a key\n"
            "top=outside any section\n"
            "[Config]\n"
            "  SavePath =  /home/u/壁纸  \n"
            "quoted=\"  padded  \"\n"
            "single='x'\n"
            "half=\"open\n"
            "empty=\n"
            "dup=first\n"
            "dup=second\n"
            "[ config ]\n"
            "later=from the repeated section\n");
  EXPECT_EQ(platform::IniGetString(path_, "CONFIG", "savepath"), "/home/u/壁纸");
  EXPECT_EQ(platform::IniGetString(path_, "config", "QUOTED"), "  padded  ");
  EXPECT_EQ(platform::IniGetString(path_, "config", "single"), "x");
  EXPECT_EQ(platform::IniGetString(path_, "config", "half"), "\"open");
  EXPECT_EQ(platform::IniGetString(path_, "config", "empty", "def"), "");
  EXPECT_EQ(platform::IniGetString(path_, "config", "missing", "def"), "def");
  // With a repeated key the first wins, yet keys of a section whose header appears again later are
  // still found.
  EXPECT_EQ(platform::IniGetString(path_, "config", "dup"), "first");
  EXPECT_EQ(platform::IniGetString(path_, "config", "later"), "from the repeated section");
  EXPECT_EQ(platform::IniGetString(path_, "config", "; comment"), "");
  // Keys before any section header belong to no section and cannot be read, not even under an
  // empty name.
  EXPECT_EQ(platform::IniGetString(path_, "", "top", "def"), "def");
  // Each section is listed once, spelled as in its first header, although [ config ] appears
  // again.
  EXPECT_EQ(platform::IniSectionNames(path_), (std::vector<std::string>{"Config"}));
  EXPECT_EQ(platform::IniKeyNames(path_, "CONFIG"),
            (std::vector<std::string>{"SavePath", "quoted", "single", "half", "empty", "dup", "later"}));
}

TEST_F(IniTest, AWriteChangesOnlyItsKeyAndKeepsEverythingElse) {
  const std::string original =
      "; Lumora settings\r\n"
      "[config]\r\n"
      "savepath=/data/pics\r\n"
      "# keep me\r\n"
      "AutoChange = 0\r\n"
      "\r\n"
      "[other]\r\n"
      "autochange=7\r\n";
  WriteFile(path_, original);
  ::chmod(path_.c_str(), 0640);
  ASSERT_TRUE(platform::IniWriteString(path_, "CONFIG", "autochange", "1"));
  std::string expected = original;
  // Only the matched line is rewritten, as plain key=value with the key spelled as passed; 14 is
  // the length of "AutoChange = 0", and the CRLF ending and the other section's autochange stay.
  expected.replace(expected.find("AutoChange = 0"), 14, "autochange=1");
  EXPECT_EQ(ReadFile(path_), expected);
  struct stat st;
  ASSERT_EQ(::stat(path_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);  // the file keeps its mode

  // A new key goes after the section's last line; a new section at the end.
  ASSERT_TRUE(platform::IniWriteString(path_, "config", "xuanti", "1"));
  ASSERT_TRUE(platform::IniWriteString(path_, "new", "flclasses", "-14;3;12;"));
  // The new key goes after the last key and before the blank line, the new section follows a blank
  // line, and both reuse the file's CRLF endings.
  EXPECT_EQ(ReadFile(path_),
            "; Lumora settings\r\n[config]\r\nsavepath=/data/pics\r\n# keep me\r\nautochange=1\r\nxuanti=1\r\n\r\n"
            "[other]\r\nautochange=7\r\n\r\n[new]\r\nflclasses=-14;3;12;\r\n");
  EXPECT_EQ(platform::IniGetInt(path_, "other", "autochange", 0), 7);
  EXPECT_EQ(platform::IniGetString(path_, "new", "flclasses"), "-14;3;12;");

  ASSERT_TRUE(platform::IniDeleteKey(path_, "config", "XUANTI"));
  ASSERT_TRUE(platform::IniDeleteSection(path_, "NEW"));
  EXPECT_EQ(platform::IniGetString(path_, "config", "xuanti", "gone"), "gone");
  EXPECT_EQ(platform::IniSectionNames(path_), (std::vector<std::string>{"config", "other"}));
}

TEST_F(IniTest, FirstWriteCreatesTheFile) {
  ASSERT_TRUE(platform::IniWriteString(path_, "config", "autoupdate", "1"));
  EXPECT_EQ(ReadFile(path_), "[config]\nautoupdate=1\n");
  ASSERT_TRUE(platform::IniWriteString(path_, "config", "savepath", "/x"));
  EXPECT_EQ(ReadFile(path_), "[config]\nautoupdate=1\nsavepath=/x\n");
  // No line break at the end of the file.
  WriteFile(path_, "[config]\na=1");
  ASSERT_TRUE(platform::IniWriteString(path_, "config", "b", "2"));
  EXPECT_EQ(ReadFile(path_), "[config]\na=1\nb=2\n");
  // The last line ends in a lone "\r": the new key still gets a line of its own.
  WriteFile(path_, "[x]\r\nk=1\r\n[fuzz];\r");
  ASSERT_TRUE(platform::IniWriteString(path_, "fuzz", "key", "value"));
  EXPECT_EQ(platform::IniGetString(path_, "fuzz", "key"), "value");
  // Reading k back shows the earlier section was left intact by the write.
  EXPECT_EQ(platform::IniGetInt(path_, "x", "k", 0), 1);
  EXPECT_FALSE(platform::IniWriteString(dir_ / "no/such/dir/x.ini", "a", "b", "c"));
  // Deleting in a file that does not exist does not create it.
  EXPECT_TRUE(platform::IniDeleteKey(dir_ / "absent.ini", "a", "b"));
  EXPECT_NE(::access((dir_ / "absent.ini").c_str(), F_OK), 0);
}

TEST_F(IniTest, WritesThatWouldBreakTheFileAreRefused) {
  WriteFile(path_, "[config]\na=1\n");
  // A value with line breaks, a key containing =, a section containing ] and an empty key are each
  // refused, and the file stays byte for byte as it was.
  EXPECT_FALSE(platform::IniWriteString(path_, "config", "k", "line\n[evil]\nx=1"));
  EXPECT_FALSE(platform::IniWriteString(path_, "config", "k=v", "1"));
  EXPECT_FALSE(platform::IniWriteString(path_, "con]fig", "k", "1"));
  EXPECT_FALSE(platform::IniWriteString(path_, "config", "", "1"));
  EXPECT_EQ(ReadFile(path_), "[config]\na=1\n");
}

TEST_F(IniTest, MalformedFilesNeverCrashAndKeepTheirLines) {
  // The explicit length of 44 keeps the literal's embedded NULs, where construction from the bare
  // literal would stop at the first one.
  const std::string junk = std::string(
                               "\x7f"
                               "ELF\0\0[\xff\xfe=\n[unterminated\nno equals sign\n=value without key\n",
                               44) +
                           std::string(100000, 'x') + "\n[config]\nk=5\n";
  WriteFile(path_, junk);
  EXPECT_EQ(platform::IniGetInt(path_, "config", "k", 0), 5);
  EXPECT_EQ(platform::IniGetString(path_, "config", "nothing", "d"), "d");
  std::string error;
  EXPECT_FALSE(platform::IniValidate(path_, &error));
  EXPECT_NE(error.find("line 1"), std::string::npos) << error;
  ASSERT_TRUE(platform::IniWriteString(path_, "config", "k", "6"));
  std::string after = ReadFile(path_);
  // The junk ends in "k=5" and a newline, and the write changes only that digit, so all but the
  // last two bytes must match.
  EXPECT_EQ(after.substr(0, junk.size() - 2), junk.substr(0, junk.size() - 2));  // everything but the value kept
  EXPECT_EQ(platform::IniGetInt(path_, "config", "k", 0), 6);

  WriteFile(path_, "; ok\n[a]\nk=v\n\n# also ok\n");
  EXPECT_TRUE(platform::IniValidate(path_, &error)) << error;
  WriteFile(path_, "[a]\nk=v\n[broken\n");
  EXPECT_FALSE(platform::IniValidate(path_, &error));
  EXPECT_NE(error.find("line 3"), std::string::npos) << error;
}

TEST_F(IniTest, ConcurrentWritersLoseNoKey) {
  std::vector<std::thread> threads;
  // Four threads write 25 distinct keys each into one section; 100 keys afterwards shows that no
  // write lost another thread's key.
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([this, t] {
      for (int i = 0; i < 25; ++i) {
        platform::IniWriteString(path_, "s", "k" + std::to_string(t) + "_" + std::to_string(i), std::to_string(i));
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(platform::IniKeyNames(path_, "s").size(), 100u);
}

TEST_F(IniTest, ReadsSeeChangesMadeBehindTheirBack) {
  // Same size, same inode, rewritten in place within one clock tick: the cache must not hide it.
  WriteFile(path_, "[s]\nk=0\n");
  for (int i = 0; i < 200; ++i) {
    // Each round writes a single digit, so the file's length never changes, and the read must
    // still return exactly that digit.
    lumora_test::OverwriteInPlace(path_, "[s]\nk=" + std::to_string(i % 10) + "\n");
    ASSERT_EQ(platform::IniGetInt(path_, "s", "k", -1), i % 10) << i;
  }
}

}  // namespace
