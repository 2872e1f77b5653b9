// Settings of "config.ini" and the folder tree.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/ConfigModule.h"
#include "TestEnv.h"
#include "platform/encoding.h"
#include "platform/ini.h"

using namespace lumora;
using namespace lumora::testing;
namespace fs = std::filesystem;

namespace {

// Each test gets its own TempHome, so every CConfigModule here starts from an empty home and its
// own config.ini path.
class ConfigTest : public ::testing::Test {
 protected:
  TempHome home_{"config"};
  // Reads a key straight from the file's "config" section without going through CConfigModule.
  // "<absent>" shows the key was never written.
  std::string Stored(const char* key) { return platform::IniGetString(home_.ConfigPath(), "config", key, "<absent>"); }
};

}  // namespace

// Building the module creates the save folder under AppData, but reading the defaults must not
// write config.ini.
TEST_F(ConfigTest, FreshInstallGivesTheDefaults) {
  CConfigModule config(nullptr, home_.ConfigPath());
  EXPECT_EQ(platform::WideToUtf8(config.GetSavePath()), home_.AppData() + "/lumora");
  EXPECT_TRUE(fs::is_directory(home_.AppData() + "/lumora"));
  EXPECT_FALSE(config.GetAutoChange());
  EXPECT_EQ(config.GetAutoChangeTime(), 30);
  EXPECT_TRUE(config.GetAutoUpdate());
  EXPECT_TRUE(config.GetXuanti());
  EXPECT_TRUE(config.GetFlClasses().empty());
  EXPECT_FALSE(fs::exists(home_.ConfigPath())) << "reading must not create the file";
}

// Each getter is called through a member pointer. Its path must be the save folder plus the
// folder's name, and the folder must already exist as a directory once the constructor has run.
TEST_F(ConfigTest, EightFoldersBelowTheSaveFolder) {
  CConfigModule config(nullptr, home_.ConfigPath());
  const std::string save = home_.AppData() + "/lumora";
  struct {
    std::wstring (CConfigModule::*get)();
    const char* name;
  } folders[] = {{&CConfigModule::GetSmallPath, "small"},   {&CConfigModule::GetBigPath, "big"},
                 {&CConfigModule::GetBizhiPath, "bizhi"},   {&CConfigModule::GetStoredPath, "stored"},
                 {&CConfigModule::GetChangePath, "change"}, {&CConfigModule::GetAutoChangePath, "autochange"},
                 {&CConfigModule::GetLocalPath, "local"}};
  for (const auto& f : folders) {
    std::string path = platform::WideToUtf8((config.*f.get)());
    EXPECT_EQ(path, save + "/" + f.name);
    EXPECT_TRUE(fs::is_directory(path)) << path;
  }
}

// A stored save path that is missing on disk is not used for this run. The key still keeps the
// value as written and is not overwritten with the fallback.
TEST_F(ConfigTest, StoredSavePathThatDoesNotExistFallsBackAndStays) {
  platform::IniWriteString(home_.ConfigPath(), "config", "savepath", "/nonexistent/lumora-pictures");
  CConfigModule config(nullptr, home_.ConfigPath());
  EXPECT_EQ(platform::WideToUtf8(config.GetSavePath()), home_.AppData() + "/lumora");
  EXPECT_EQ(Stored("savepath"), "/nonexistent/lumora-pictures");
}

// A stored folder that exists is used as it is, and the subfolders are placed below it.
TEST_F(ConfigTest, StoredSavePathThatExistsIsUsedAndNotCreated) {
  std::string chosen = home_.Dir() + "/my pictures";
  fs::create_directories(chosen);
  platform::IniWriteString(home_.ConfigPath(), "config", "savepath", chosen);
  CConfigModule config(nullptr, home_.ConfigPath());
  EXPECT_EQ(platform::WideToUtf8(config.GetSavePath()), chosen);
  EXPECT_EQ(platform::WideToUtf8(config.GetStoredPath()), chosen + "/stored");
}

// SetSavePath writes the key at once, but paths this object already handed out stay the same. Only
// a CConfigModule built afterwards uses the new folder.
TEST_F(ConfigTest, ChangingTheSaveFolderKeepsTheFoldersOfThisRun) {
  CConfigModule config(nullptr, home_.ConfigPath());
  std::wstring small = config.GetSmallPath();
  std::string other = home_.Dir() + "/elsewhere";
  fs::create_directories(other);
  config.SetSavePath(platform::Utf8ToWide(other));
  EXPECT_EQ(Stored("savepath"), other);
  EXPECT_EQ(config.GetSmallPath(), small);
  CConfigModule next(nullptr, home_.ConfigPath());
  EXPECT_EQ(platform::WideToUtf8(next.GetSmallPath()), other + "/small");
}

// Only ';'-terminated fields count, so "3;5" keeps just 3. Empty text gives an empty set, but an
// empty or non-numeric field reads as 0, so ";;" gives {0} and "x;7;" gives {0, 7}. A leading
// space and '+' are accepted, and repeats collapse because the result is a set.
TEST(FlClassesText, ParsingTable) {
  struct Case {
    const char* text;
    std::set<int> ids;
  } cases[] = {
      {"3;5;", {3, 5}}, {"3;5", {3}},       {";;", {0}},   {"", {}}, {"-14;3;12;", {-14, 3, 12}},
      {"x;7;", {0, 7}}, {" 4;+6;", {4, 6}}, {"9;9;", {9}},
  };
  for (const auto& c : cases) EXPECT_EQ(CConfigModule::ParseFlClasses(c.text), c.ids) << c.text;
}

// The inner scope ends the first object before the second reads the file. Ids are written in
// ascending order with a ';' after each one, and removing the last id leaves an empty string
// rather than a missing key.
TEST_F(ConfigTest, FlClassesAreWrittenAscending) {
  {
    CConfigModule config(nullptr, home_.ConfigPath());
    config.AddFlClass(12);
    config.AddFlClass(-14);
    config.AddFlClass(3);
    EXPECT_EQ(Stored("flclasses"), "-14;3;12;");
  }
  CConfigModule config(nullptr, home_.ConfigPath());
  EXPECT_EQ(config.GetFlClasses(), (std::set<int>{-14, 3, 12}));
  config.RemoveFlClass(3);
  EXPECT_EQ(Stored("flclasses"), "-14;12;");
  config.RemoveFlClass(-14);
  config.RemoveFlClass(12);
  EXPECT_EQ(Stored("flclasses"), "");
  CConfigModule reread(nullptr, home_.ConfigPath());
  EXPECT_TRUE(reread.GetFlClasses().empty());
}

// Each setter writes to the file immediately. Booleans are stored as "1" or "0" and the interval
// as plain decimal text.
TEST_F(ConfigTest, FlagsAndIntervalWriteThrough) {
  CConfigModule config(nullptr, home_.ConfigPath());
  config.SetAutoChange(true);
  config.SetAutoChangeTime(4);
  config.SetAutoUpdate(false);
  config.SetXuanti(false);
  EXPECT_EQ(Stored("autochange"), "1");
  EXPECT_EQ(Stored("autochangetime"), "4");
  EXPECT_EQ(Stored("autoupdate"), "0");
  EXPECT_EQ(Stored("xuanti"), "0");
  EXPECT_TRUE(config.GetAutoChange());
  EXPECT_EQ(config.GetAutoChangeTime(), 4);
  EXPECT_FALSE(config.GetAutoUpdate());
  // Settings are read again each time: an edit of the file shows at once.
  platform::IniWriteString(home_.ConfigPath(), "config", "autochange", "0");
  EXPECT_FALSE(config.GetAutoChange());
}

// The section is written as "[CONFIG]" yet the values are found, so section names match regardless
// of case. "7x" reads as 7 from its leading digits, "yes" reads as false, and an empty xuanti
// reads as false instead of its default of true.
TEST_F(ConfigTest, MalformedValuesReadLikeTheProfileReader) {
  WriteFile(home_.ConfigPath(), "[CONFIG]\nautochangetime=7x\nautochange=yes\nxuanti=\n");
  CConfigModule config(nullptr, home_.ConfigPath());
  EXPECT_EQ(config.GetAutoChangeTime(), 7);
  EXPECT_FALSE(config.GetAutoChange());
  EXPECT_FALSE(config.GetXuanti());
}
