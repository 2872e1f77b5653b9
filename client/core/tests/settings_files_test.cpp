// The user's settings file beside the program directory's vendor defaults,
// the one-time take-over of an earlier version's settings, and writes that
// fail (a config folder that is a file, unwritable, or on a full disk).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "TestEnv.h"
#include "core/ConfigModule.h"
#include "core/SettingsMigration.h"
#include "platform/ini.h"
#include "platform/product_files.h"

using namespace lumora;
using namespace lumora::testing;
namespace fs = std::filesystem;

namespace {

// Each test gets its own TempHome named "settings". The user's file lies under Dir()/config/lumora
// and the vendor file directly in ProgramDir, so the two paths never coincide.
class SettingsFiles : public ::testing::Test {
 protected:
  std::string UserFile() const { return home_.Dir() + "/config/lumora/config.ini"; }
  std::string VendorFile() const { return home_.ProgramDir() + "/config.ini"; }
  // Reads a [config] key straight from the user's file, bypassing CConfigModule, and yields
  // "<absent>" when the key or the file is missing, so a test can tell an absent key from an empty
  // one.
  std::string User(const char* key) { return platform::IniGetString(UserFile(), "config", key, "<absent>"); }
  TempHome home_{"settings"};
};

TEST_F(SettingsFiles, VendorDefaultsAreReadAndNeverWritten) {
  const std::string vendor = "[config]\nautochange=1\nautochangetime=3\nxuanti=0\n[Update]\nPublicKey=abc\n";
  WriteFile(VendorFile(), vendor);
  // Both paths are given. The reads below show the fall-back order: the user's file first, then
  // the vendor file, then the built-in default, as autoupdate shows.
  CConfigModule config(nullptr, UserFile(), VendorFile());
  EXPECT_TRUE(config.GetAutoChange());
  EXPECT_EQ(config.GetAutoChangeTime(), 3);
  EXPECT_FALSE(config.GetXuanti());
  EXPECT_TRUE(config.GetAutoUpdate());  // neither file has it: the built-in default

  // The getters must reflect these writes at once. The class set goes to the user's file as a
  // semicolon-terminated list, so the single class 7 is stored as "7;".
  config.SetAutoChange(false);
  config.SetAutoChangeTime(5);
  config.AddFlClass(7);
  EXPECT_FALSE(config.GetAutoChange());
  EXPECT_EQ(config.GetAutoChangeTime(), 5);
  EXPECT_EQ(User("flclasses"), "7;");
  // The vendor file is compared byte for byte with the text written above, so any rewrite or
  // reformatting by a setter would fail here.
  EXPECT_EQ(ReadFile(VendorFile()), vendor);
  // The update key lives in the vendor file only; the user's file never gets one.
  EXPECT_EQ(platform::IniGetString(UserFile(), "Update", "PublicKey", "<absent>"), "<absent>");
}

// Every way the user's file cannot be written: one message for the run, a
// line for each, the old file untouched, the run going on with its values.
TEST_F(SettingsFiles, FailedWritesAreToldOnceAndLoseNothing) {
  // Each case prepares the folder that should hold config.ini. needsOrdinaryUser marks a case that
  // relies on permission bits, which do not stop root.
  struct Case {
    const char* name;
    std::function<void(const std::string& folder)> arrange;
    bool needsOrdinaryUser;
  } cases[] = {
      {"config folder is a file", [](const std::string& folder) { WriteFile(folder, "not a folder"); }, false},
      {"config folder is read-only",
       [](const std::string& folder) {
         // In both of the last two cases a real config.ini with autochangetime=2 exists first, so
         // the closing "file untouched" check compares against actual content. The read-only case
         // then drops the folder's write bit with 0500.
         fs::create_directories(folder);
         WriteFile(folder + "/config.ini", "[config]\nautochangetime=2\n");
         ::chmod(folder.c_str(), 0500);
       },
       true},
      {"disk full",
       [](const std::string& folder) {
         fs::create_directories(folder);
         WriteFile(folder + "/config.ini", "[config]\nautochangetime=2\n");
       },
       false},
  };
  for (const Case& c : cases) {
    // An effective uid of 0 writes into a 0500 folder anyway, so the read-only case would not fail
    // and is skipped.
    if (c.needsOrdinaryUser && ::geteuid() == 0) continue;  // root writes anyway
    // &c - cases is the case's index, giving cfg-0, cfg-1 and cfg-2, so no two cases share a
    // folder.
    const std::string folder = home_.Dir() + "/cfg-" + std::to_string(&c - cases);
    const std::string file = folder + "/config.ini";
    c.arrange(folder);
    const std::string before = ReadFile(file);
    // Three setters run below. A count of exactly 1 therefore shows that a failing file is
    // reported once for the module's lifetime, not once for each write.
    int told = 0;
    std::string toldPath;
    {
      // The scope ends before told is checked, so a failure reported while the module is being
      // destroyed is counted as well.
      CConfigModule config(nullptr, file);
      config.SetWriteFailureHandler([&](const std::string& path, int error) {
        ++told;
        toldPath = path;
        EXPECT_NE(error, 0);
      });
      // FullDisk is made only for the "disk full" case, after the handler is installed and before
      // the first setter. Declared after config, it is destroyed before config at the end of the
      // block.
      std::unique_ptr<FullDisk> full;
      if (std::string(c.name) == "disk full") full = std::make_unique<FullDisk>(8);
      config.SetAutoChangeTime(9);
      config.SetXuanti(false);
      config.AddFlClass(4);
      // Nothing reached the disk, yet the getter returns {4}: the value lives on in memory for the
      // rest of the run.
      EXPECT_EQ(config.GetFlClasses(), (std::set<int>{4})) << c.name;  // kept in memory for this run
    }
    EXPECT_EQ(told, 1) << c.name;
    EXPECT_EQ(toldPath, file) << c.name;
    EXPECT_EQ(ReadFile(file), before) << c.name;
    ::chmod(folder.c_str(), 0700);
  }
}

TEST_F(SettingsFiles, EarlierSettingsAreTakenOverOnce) {
  // An earlier program-folder file: a comment line, the user's [config] keys (a path with a blank,
  // a negative class id among them), and the vendor's [Update] key, which must not be taken over.
  const std::string old =
      "; kept by 1.0\n[config]\nsavepath=/srv/my pictures\nautochange=1\nflclasses=-14;3;\n"
      "autochangetime=4\nxuanti=0\nautoupdate=0\n[Update]\nPublicKey=abc\n";
  // A non-empty programFile or userFile is written before the migration. packaged adds the package
  // marker. result is the migration's expected return, and expected lists user keys afterwards. In
  // "a key the user set since wins", autochangetime stays 7 while autochange=1 is still filled in.
  struct Case {
    const char* name;
    std::string programFile;  // empty: none
    std::string userFile;     // empty: none
    bool packaged;
    SettingsMigration result;
    std::vector<std::pair<const char*, const char*>> expected;  // user keys afterwards
  } cases[] = {
      {"old settings",
       old,
       "",
       false,
       SettingsMigration::Migrated,
       {{"savepath", "/srv/my pictures"},
        {"autochange", "1"},
        {"flclasses", "-14;3;"},
        {"autochangetime", "4"},
        {"xuanti", "0"},
        {"autoupdate", "0"}}},
      {"a key the user set since wins",
       old,
       "[config]\nautochangetime=7\n",
       false,
       SettingsMigration::Migrated,
       {{"autochangetime", "7"}, {"autochange", "1"}}},
      {"nothing of the user's",
       "[Update]\nPublicKey=abc\n",
       "",
       false,
       SettingsMigration::Nothing,
       {{"autochange", "<absent>"}}},
      {"no file", "", "", false, SettingsMigration::Nothing, {{"autochange", "<absent>"}}},
      {"package-managed folder", old, "", true, SettingsMigration::Nothing, {{"autochange", "<absent>"}}},
  };
  // Every case starts from an empty state: the program directory and the user's folder are both
  // removed, so a marker or user file left by the previous case cannot leak in.
  for (const Case& c : cases) {
    fs::remove_all(home_.ProgramDir());
    fs::remove_all(home_.Dir() + "/config/lumora");
    fs::create_directories(home_.ProgramDir());
    if (!c.programFile.empty()) WriteFile(VendorFile(), c.programFile);
    // The marker file is empty. Its mere presence makes the migration answer Nothing even though
    // the old settings are there.
    if (c.packaged) WriteFile(home_.ProgramDir() + "/" + platform::kPackageMarkerName, "");
    if (!c.userFile.empty()) {
      fs::create_directories(home_.Dir() + "/config/lumora");
      WriteFile(UserFile(), c.userFile);
    }
    EXPECT_EQ(MigrateProgramFolderSettings(VendorFile(), UserFile()), c.result) << c.name;
    for (const auto& [key, value] : c.expected) EXPECT_EQ(User(key), value) << c.name << " " << key;
    // The take-over is recorded exactly for the Migrated cases. A Nothing result, including the
    // packaged one, leaves no record.
    EXPECT_EQ(SettingsTakenOverFrom(VendorFile(), UserFile()), c.result == SettingsMigration::Migrated) << c.name;
    if (!c.programFile.empty()) EXPECT_EQ(ReadFile(VendorFile()), c.programFile) << c.name;
  }

  // Once recorded, the program directory's keys are not taken again.
  fs::remove_all(home_.Dir() + "/config/lumora");
  WriteFile(VendorFile(), old);
  // The last case left its package marker in place, so it is removed here; otherwise the migration
  // that must succeed would return Nothing.
  fs::remove(home_.ProgramDir() + "/" + platform::kPackageMarkerName);
  ASSERT_EQ(MigrateProgramFolderSettings(VendorFile(), UserFile()), SettingsMigration::Migrated);
  // The user then changes autochange and deletes xuanti. The second run returns Done and restores
  // neither, so it is the record of the first take-over that stops it, not whether the keys are
  // present.
  platform::IniWriteString(UserFile(), "config", "autochange", "0");
  platform::IniDeleteKey(UserFile(), "config", "xuanti");
  EXPECT_EQ(MigrateProgramFolderSettings(VendorFile(), UserFile()), SettingsMigration::Done);
  EXPECT_EQ(User("autochange"), "0");
  EXPECT_EQ(User("xuanti"), "<absent>");
}

}  // namespace
