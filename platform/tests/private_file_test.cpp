// Private files: created 0600 whatever the umask, and an older file that
// others could read is closed to them when it is opened again.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "platform/private_file.h"
#include "test_support.h"

namespace {

// Returns the permission bits including setuid, setgid and sticky (mask 07777), or -1 when stat
// fails, so a missing file can never match 0600.
int ModeOf(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
}

TEST(PrivateFile, CreatedAndReopenedAs0600) {
  lumora_test::TempDir dir;
  // With the umask cleared, a new file gets exactly the mode its creator asks for, so a 0600
  // result shows the code asks for 0600 rather than leaning on a restrictive umask.
  const mode_t old = ::umask(0);
  struct Case {
    const char* what;
    bool existsBefore;
    bool append;  // OpenPrivateForAppend, else MakePrivateFile
  } cases[] = {
      {"new log", false, true},
      {"old log readable by all", true, true},
      {"new queue", false, false},
      {"old queue readable by all", true, false},
  };
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = dir.path() + "/file" + std::to_string(index++);
    // The older file is made readable and writable by everyone, so the call must narrow an
    // existing file's mode and not only pick one at creation.
    if (c.existsBefore) {
      std::ofstream(path) << "old\n";
      ::chmod(path.c_str(), 0666);
    }
    if (c.append) {
      std::FILE* file = platform::OpenPrivateForAppend(path);
      ASSERT_NE(file, nullptr);
      std::fputs("line\n", file);
      std::fclose(file);
    } else {
      ASSERT_TRUE(platform::MakePrivateFile(path));
    }
    EXPECT_EQ(ModeOf(path), 0600);
    std::ifstream in(path);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Existing content is kept in both modes: the append open writes after "old\n", and
    // MakePrivateFile leaves the content untouched.
    EXPECT_EQ(all, std::string(c.existsBefore ? "old\n" : "") + (c.append ? "line\n" : ""));
  }
  ::umask(old);
  // A missing parent folder makes the append open return null; the folder is not created.
  EXPECT_EQ(platform::OpenPrivateForAppend(dir.path() + "/missing/x.log"), nullptr);
}

}  // namespace
