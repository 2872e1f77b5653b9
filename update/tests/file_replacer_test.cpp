// The file replacer shared by the version install and the data updater: a
// failed replace puts every installed file back, a commit leaves no backup,
// and a new file keeps the installed one's mode unless it brings its own.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "file_replacer.h"
#include "file_util.h"
#include "test_helpers.h"

namespace {

using updatetest::Exists;
using updatetest::ReadFile;
using updatetest::ScratchDir;
using updatetest::WriteFile;

TEST(FileReplacer, RollBackAndCommit) {
  struct Case {
    const char* what;
    bool blockThird;                    // the third target's folder is a file: its copy fails
    bool commit;                        // commit instead of rolling back (only when all went in)
    std::vector<std::string> expected;  // a.txt, lib/b.txt afterwards
  } cases[] = {
      {"all replaced, committed", false, true, {"new a", "new b"}},
      {"all replaced, rolled back", false, false, {"old a", "old b"}},
      {"third fails, the first two put back", true, false, {"old a", "old b"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir installed("replacer-prog");
    ScratchDir package("replacer-pkg");
    WriteFile(installed / "a.txt", "old a");
    WriteFile(installed / "lib/b.txt", "old b");
    WriteFile(package / "a.txt", "new a");
    WriteFile(package / "b.txt", "new b");
    WriteFile(package / "c.txt", "new c");
    if (c.blockThird) WriteFile(installed / "blocker", "a file where a folder should be");
    const std::string third = c.blockThird ? installed / "blocker/c.txt" : installed / "c.txt";

    update::CFileReplacer replacer;
    ASSERT_TRUE(replacer.Replace(package / "a.txt", installed / "a.txt", false));
    ASSERT_TRUE(replacer.Replace(package / "b.txt", installed / "lib/b.txt", false));
    int error = 0;
    EXPECT_EQ(replacer.Replace(package / "c.txt", third, false, &error), !c.blockThird);
    if (c.blockThird) EXPECT_NE(error, 0);
    if (c.commit) replacer.Commit();
    else replacer.RollBack();

    EXPECT_EQ(ReadFile(installed / "a.txt"), c.expected[0]);
    EXPECT_EQ(ReadFile(installed / "lib/b.txt"), c.expected[1]);
    EXPECT_FALSE(Exists(installed / "a.txt.tmp"));
    EXPECT_FALSE(Exists(installed / "lib/b.txt.tmp"));
    if (c.blockThird) EXPECT_EQ(ReadFile(installed / "blocker"), "a file where a folder should be");
  }
}

TEST(FileReplacer, ModeOfTheReplacedFileUnlessTheNewOneBringsItsOwn) {
  ScratchDir installed("replacer-mode");
  ScratchDir package("replacer-mode-pkg");
  for (bool sourceHasMode : {false, true}) {
    SCOPED_TRACE(sourceHasMode ? "mode from the archive" : "mode of the installed file");
    WriteFile(installed / "tool", "old");
    ::chmod((installed / "tool").c_str(), 0755);
    WriteFile(package / "tool", "new");
    ::chmod((package / "tool").c_str(), 0644);
    update::CFileReplacer replacer;
    ASSERT_TRUE(replacer.Replace(package / "tool", installed / "tool", sourceHasMode));
    replacer.Commit();
    EXPECT_EQ(ReadFile(installed / "tool"), "new");
    EXPECT_EQ(update::FileMode(installed / "tool") & 0777, sourceHasMode ? 0644 : 0755);
  }
}

}  // namespace
