// Pieces of the engine that need no server: path macros, machine id, zip
// unpacking of good and bad archives, package commands, task records.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

#include "command_runner.h"
#include "file_util.h"
#include "machine_id.h"
#include "platform/folders.h"
#include "test_helpers.h"
#include "update_keys.h"
#include "update_paths.h"
#include "update_task.h"
#include "zip_unpacker.h"

namespace {

using updatetest::ScratchDir;

// Each test sets the program folder to its own scratch folder and clears it again afterwards.
class ProgramDirTest : public ::testing::Test {
 protected:
  void SetUp() override { update::SetProgramDirForTesting(dir_.Path()); }
  void TearDown() override { update::SetProgramDirForTesting(""); }
  ScratchDir dir_{"engine"};
};

// Table of inputs and expansions: text without a macro is unchanged; ${INSTDIR} becomes prog plus
// '/'; ${UPDATE} becomes prog/update/; every occurrence is expanded; ${COMMON_FAVORITES} maps to
// the AppData folder here; an unknown macro stays as written, even after a known one.
TEST_F(ProgramDirTest, MacrosExpand) {
  const std::string prog = dir_.Path();
  const std::string temp = platform::GetKnownFolder(platform::KnownFolder::Temp);
  const std::string windows = platform::GetKnownFolder(platform::KnownFolder::Windows);
  struct Case {
    std::string in;
    std::string out;
  } cases[] = {
      {"plain/name.txt", "plain/name.txt"},
      {"${INSTDIR}data.bin", prog + "/data.bin"},
      {"${TEMP}x.tmp", temp + "/x.tmp"},
      {"${UPDATE}", prog + "/update/"},
      {"${WINDOWS}a;${WINDOWS}b", windows + "/a;" + windows + "/b"},
      {"${COMMON_FAVORITES}x", platform::GetKnownFolder(platform::KnownFolder::AppData) + "/x"},
      {"${NOSUCHMACRO}x", "${NOSUCHMACRO}x"},
      {"${INSTDIR}${NOSUCHMACRO}", prog + "/${NOSUCHMACRO}"},
  };
  for (const Case& c : cases) EXPECT_EQ(update::ExpandMacros(c.in), c.out) << c.in;
}

// Every folder macro an answer may use names a real folder here, except the
// few shell places that have none (network, printers).
TEST_F(ProgramDirTest, EveryFolderMacroHasAFolder) {
  const char* const names[] = {
      "INSTDIR",
      "SYSTEM32",
      "SYSWOW64",
      "SYSTEM",
      "WINDOWS",
      "UPDATE",
      "TEMP",
      "APPDATA",
      "COMMON_APPDATA",
      "PROFILE",
      "PROGRAM_FILES",
      "PROGRAM_FILESX86",
      "PROGRAM_FILES_COMMON",
      "CSIDL_PROGRAM_FILES_COMMONX86",
      "PROGRAMS",
      "COMMON_DESKTOPDIRECTORY",
      "COMMON_DOCUMENTS",
      "COMMON_FAVORITES",
      "COMMON_MUSIC",
      "COMMON_PICTURES",
      "COMMON_PROGRAMS",
      "COMMON_STARTMENU",
      "COMMON_STARTUP",
      "COMMON_TEMPLATES",
      "COMMON_VIDEO",
      "COOKIES",
      "DESKTOP",
      "DESKTOPDIRECTORY",
      "FAVORITES",
      "FONTS",
      "HISTORY",
      "INTERNET_CACHE",
      "LOCAL_APPDATA",
      "MYDOCUMENTS",
      "MYMUSIC",
      "MYPICTURES",
      "MYVIDEO",
      "PERSONAL",
      "RECENT",
      "RESOURCES",
      "RESOURCES_LOCALIZED",
      "SENDTO",
      "STARTMENU",
      "STARTUP",
      "TEMPLATES",
  };
  // Each name must expand to an absolute path with no "${" left over.
  for (const char* name : names) {
    const std::string expanded = update::ExpandMacros(std::string("${") + name + "}f.dat");
    EXPECT_EQ(expanded.find("${"), std::string::npos) << name;
    EXPECT_EQ(expanded.front(), '/') << name;
  }
  // These six names stay exactly as written.
  for (const char* none : {"COMPUTERSNEARME", "INTERNET", "NETHOOD", "NETWORK", "PRINTERS", "PRINTHOOD"}) {
    const std::string text = std::string("${") + none + "}";
    EXPECT_EQ(update::ExpandMacros(text), text) << none;
  }
}

// The working files live in the state folder, which may be elsewhere: the
// package's own files ("update/...") are found there, product paths stay
// below the program directory.
TEST_F(ProgramDirTest, PackageFilesComeFromTheStateFolder) {
  // Paths whose first part is "update" (any case, either slash, with or without a leading
  // separator) resolve into the state folder; "updates", a deeper "update" folder and a bare
  // "update" with nothing after it stay below prog.
  ScratchDir state("engine-state");
  update::SetStateDirForTesting(state.Path());
  const std::string prog = dir_.Path();
  struct Case {
    std::string in;
    std::string out;
  } cases[] = {
      {"update/a.txt", state.Path() + "/update/a.txt"},
      {"update\\bin\\a.so", state.Path() + "/update/bin/a.so"},
      {"UPDATE/x", state.Path() + "/update/x"},
      {"\\update\\y", state.Path() + "/update/y"},
      {"updates/z", prog + "/updates/z"},
      {"data/update/w", prog + "/data/update/w"},
      {"update", prog + "/update"},
  };
  for (const Case& c : cases) EXPECT_EQ(update::ResolvePackagePath(c.in), c.out) << c.in;
  EXPECT_EQ(update::UpdateDir(), state.Path() + "/update");
  EXPECT_EQ(update::DownloadDir(), state.Path() + "/update/download");
  // With no state folder set, UpdateDir falls back to prog/update.
  update::SetStateDirForTesting("");
  EXPECT_EQ(update::UpdateDir(), prog + "/update");  // in-process tests: one folder for both
}

// A rename across file systems (tmpfs to the disk here) copies and removes.
TEST(FileMoves, RenameAcrossFileSystemsCopies) {
  ScratchDir disk("engine-move");
  // The process id keeps the names of parallel runs apart.
  const std::string from = "/dev/shm/lumora-move-" + std::to_string(::getpid());
  updatetest::WriteFile(from, "payload");
  ::chmod(from.c_str(), 0751);
  const std::string to = disk.Path() + "/moved.bin";
  int error = 0;
  ASSERT_TRUE(update::RenameFile(from, to, &error)) << error;
  EXPECT_EQ(updatetest::ReadFile(to), "payload");
  EXPECT_EQ(update::FileMode(to) & 0777, 0751);
  EXPECT_FALSE(update::FileExists(from));
  // The source is gone by now: the call fails with ENOENT and leaves the target untouched.
  EXPECT_FALSE(update::RenameFile(from, to, &error));  // gone: an error, nothing changed
  EXPECT_EQ(error, ENOENT);
  EXPECT_EQ(updatetest::ReadFile(to), "payload");
}

TEST_F(ProgramDirTest, ProductPathsStayBelowTheProgramDirectory) {
  const std::string prog = dir_.Path();
  // Backslashes become slashes, and a leading '/' is kept below prog instead of being absolute; a
  // path that is only a separator resolves to "".
  EXPECT_EQ(update::ResolveProductPath("update\\bin\\a.so", false), prog + "/update/bin/a.so");
  EXPECT_EQ(update::ResolveProductPath("/abs/file", false), prog + "/abs/file");
  EXPECT_EQ(update::ResolveProductPath("\\", false), "");
  // With the default second argument, ${INSTDIR} and ${TEMP} are expanded.
  EXPECT_EQ(update::ResolveProductPath("${INSTDIR}\\data\\x.dat"), prog + "/data/x.dat");
  EXPECT_EQ(update::ResolveProductPath("${TEMP}y"), platform::GetKnownFolder(platform::KnownFolder::Temp) + "/y");
}

// Target folders of data files: only known macros, no "..", no absolute
// path except one a macro begins; the file name counts as part of the path.
TEST(TargetPaths, OnlyKnownMacrosAndNoWayOut) {
  // Traced: relative and empty paths are safe; any ".." part is unsafe, but ".." inside a name
  // ("data..x") is fine; rooted, backslash-rooted and drive paths are unsafe; so is an unknown
  // macro, an unterminated one, a listed macro with no folder here, or an unknown macro after a
  // known one.
  struct Case {
    const char* path;
    bool safe;
  } cases[] = {
      {"${INSTDIR}data/a.dat", true},
      {"data/a.dat", true},
      {"${TEMP}a.dat", true},
      {"${APPDATA}lumora\\a.dat", true},
      {"", true},
      {"${INSTDIR}../a.dat", false},
      {"${INSTDIR}data/../../a.dat", false},
      {"..\\a.dat", false},
      {"data/..", false},
      {"/etc/a.dat", false},
      {"\\etc\\a.dat", false},
      {"C:\\Windows\\a.dat", false},
      {"${NOSUCHMACRO}a.dat", false},
      {"${NETWORK}a.dat", false},  // listed, but no folder here
      {"${INSTDIR", false},
      {"${INSTDIR}${HOME}a.dat", false},
      {"data..x/a.dat", true},
  };
  for (const Case& c : cases) EXPECT_EQ(update::IsSafeTargetPath(c.path), c.safe) << c.path;
}

// The key in force: the vendor's config.ini, else the build's; neither
// (or an empty value) means no key, and then nothing is installed.
TEST(UpdateKey, VendorConfigElseBuild) {
  const std::string good = "1Cwf/9NTNipx+hljlzYKoEDkP0NYCnbwPGmsAmd5vzY=";
  const std::string other = "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=";
  const std::string empty;
  const std::string bad = "not a key";
  // `config` null means the config file has no value; a pointer means a value is present, and it
  // decides over `builtIn` even when it is empty or unreadable. A usable key yields 32 raw bytes.
  struct Case {
    const char* what;
    const std::string* config;
    std::string builtIn;
    bool set;
    std::size_t rawSize;
    const char* origin;
  } cases[] = {
      {"a build without a key", nullptr, "", false, 0, ""},
      {"a build with a key", nullptr, good, true, 32, "built-in key"},
      {"the vendor's key wins", &other, good, true, 32, "config.ini [Update] PublicKey"},
      {"an empty vendor value clears the build's", &empty, good, false, 0, ""},
      {"a vendor key for a build without one", &good, "", true, 32, "config.ini [Update] PublicKey"},
      {"an unreadable key is set but unusable", &bad, "", true, 0, "config.ini [Update] PublicKey"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const update::UpdatePublicKey key = update::ResolveUpdateKey(c.config, c.builtIn);
    EXPECT_EQ(key.set, c.set);
    EXPECT_EQ(key.raw.size(), c.rawSize);
    EXPECT_EQ(key.origin, c.origin);
  }
}

TEST(MachineId, ThirtyTwoHexDigitsAndStable) {
  const std::string id = update::MachineId();
  // 32 upper-case hex digits, and the same value on a second call.
  ASSERT_EQ(id.size(), 32u);
  for (char c : id) EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')) << id;
  EXPECT_EQ(update::MachineId(), id);

  // No adapters, no disks, no volume: still an id, from the processor bytes.
  update::MachineFacts bare;
  bare.cpu.leaf1[3] = 0x01020304;
  std::memcpy(&bare.cpu.leaf0[1], "Genu", 4);
  std::memcpy(&bare.cpu.leaf0[3], "ineI", 4);
  std::memcpy(&bare.cpu.leaf0[2], "ntel", 4);
  EXPECT_EQ(update::MachineIdText(bare),
            "4321"
            "71101110117"
            "105110101"
            "73"
            "110116101108"
            "--0--unknow volume name");
  EXPECT_EQ(update::MachineIdFromFacts(bare).size(), 32u);

  // Too many disk bytes are replaced by forty zero bytes.
  update::MachineFacts disks = bare;
  disks.volumeKnown = true;
  disks.volumeSerial = 77;
  disks.volumeLabel = "a-very-long-label";
  for (int i = 0; i < 4; ++i) disks.disks.push_back({"sda", std::string(20, 'S'), std::string(40, 'M'), false});
  const std::string text = update::MachineIdText(disks);
  EXPECT_EQ(text.substr(0, 40), std::string(40, '0'));
  EXPECT_NE(text.find("--77--a-very-long"), std::string::npos);
  EXPECT_EQ(text.find("a-very-long-"), std::string::npos);
  EXPECT_NE(update::MachineIdFromFacts(disks), update::MachineIdFromFacts(bare));
}

// The "sub/" folder entry creates a folder but is not counted as a file; "../", the absolute path,
// the backslash ".." path and the link entry are the four skipped ones. The existing out/a.txt is
// replaced.
TEST(ZipUnpack, GoodArchiveAndUnsafeEntries) {
  ScratchDir dir("zip");
  const std::string zip = dir / "p.zip";
  updatetest::MakeZip(zip, {{"a.txt", "alpha"},
                            {"sub/", ""},
                            {"sub/b.txt", "beta"},
                            {"../escape.txt", "bad"},
                            {"/abs.txt", "bad"},
                            {"sub\\..\\..\\win.txt", "bad"},
                            {"link", "/etc/passwd", true}});
  updatetest::WriteFile(dir / "out/a.txt", "old");
  const update::UnpackResult r = update::UnpackZip(zip, dir / "out");
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(updatetest::ReadFile(dir / "out/a.txt"), "alpha");
  EXPECT_EQ(updatetest::ReadFile(dir / "out/sub/b.txt"), "beta");
  EXPECT_EQ(r.files.size(), 2u);
  EXPECT_EQ(r.skipped.size(), 4u);
  EXPECT_FALSE(updatetest::Exists(dir / "escape.txt"));
  EXPECT_FALSE(updatetest::Exists("/abs.txt"));
  EXPECT_FALSE(updatetest::Exists(dir / "win.txt"));
  EXPECT_FALSE(updatetest::Exists(dir / "out/link"));
}

// Links already in the target folder are replaced or avoided, never written
// through; stored modes lose set-id, sticky and others' write bits.
TEST(ZipUnpack, NeverThroughLinksAndModesMasked) {
  ScratchDir dir("ziplinks");
  updatetest::WriteFile(dir / "outside/victim.txt", "victim");
  ::chmod((dir / "outside/victim.txt").c_str(), 0600);
  // Creates out/ so the two links can be placed in it.
  updatetest::WriteFile(dir / "out/placeholder", "");
  // out/a.txt links to a file outside the target, and out/sub links to a folder outside it.
  ASSERT_EQ(::symlink((dir / "outside/victim.txt").c_str(), (dir / "out/a.txt").c_str()), 0);
  ASSERT_EQ(::symlink((dir / "outside").c_str(), (dir / "out/sub").c_str()), 0);
  const std::string zip = dir / "p.zip";
  updatetest::MakeZip(zip, {{"a.txt", "alpha", false, 0777},
                            {"sub/b.txt", "beta"},
                            {"tool", "#!/bin/sh\n", false, 04777},
                            {"shared.txt", "s", false, 0666},
                            {"private.txt", "p", false, 0600}});
  const update::UnpackResult r = update::UnpackZip(zip, dir / "out");
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(updatetest::ReadFile(dir / "outside/victim.txt"), "victim");
  EXPECT_EQ(updatetest::FileMode(dir / "outside/victim.txt"), 0600);
  EXPECT_EQ(updatetest::ReadFile(dir / "out/a.txt"), "alpha");
  EXPECT_FALSE(updatetest::Exists(dir / "outside/b.txt"));
  EXPECT_EQ(r.skipped, std::vector<std::string>{"sub/b.txt"});
  // Stored modes masked with 0755: 0777 and 04777 become 0755, 0666 becomes 0644, and 0600 stays
  // as it is.
  const std::pair<const char*, int> modes[] = {
      {"a.txt", 0755}, {"tool", 0755}, {"shared.txt", 0644}, {"private.txt", 0600}};
  for (const auto& [name, mode] : modes)
    EXPECT_EQ(updatetest::FileMode(dir / ("out/" + std::string(name))), mode) << name;
}

TEST(ZipUnpack, StopsPastTheTotalSize) {
  ScratchDir dir("zipsize");
  const std::string zip = dir / "p.zip";
  updatetest::MakeZip(zip, {{"one.bin", std::string(600 * 1024, 'x')}, {"two.bin", std::string(600 * 1024, 'y')}});
  // No open retries; 600 KiB + 600 KiB exceeds 1 MiB, so unpacking stops with an "exceed" error
  // before two.bin is written, while 2 MiB is enough for both.
  const update::UnpackResult small = update::UnpackZip(zip, dir / "small", 0, 1024 * 1024);
  EXPECT_FALSE(small.ok);
  EXPECT_NE(small.error.find("exceed"), std::string::npos) << small.error;
  EXPECT_FALSE(updatetest::Exists(dir / "small/two.bin"));
  const update::UnpackResult enough = update::UnpackZip(zip, dir / "enough", 0, 2 * 1024 * 1024);
  EXPECT_TRUE(enough.ok) << enough.error;
}

TEST(ZipUnpack, BrokenArchivesFailCleanly) {
  ScratchDir dir("zipbad");
  const std::string good = dir / "good.zip";
  std::string payload;
  for (int i = 0; i < 5000; ++i) payload += std::to_string(i * 7919) + ",";
  updatetest::MakeZip(good, {{"one.txt", payload}, {"two.txt", payload}});
  const std::string bytes = updatetest::ReadFile(good);

  // Each case must fail with a message: an empty file, plain text, half the archive, the archive
  // missing its last ten bytes, and bytes 60 to 399 flipped with XOR.
  struct Case {
    const char* name;
    std::string content;
  } cases[] = {
      {"empty.zip", ""},
      {"text.zip", "this is not a zip archive"},
      {"truncated-half.zip", bytes.substr(0, bytes.size() / 2)},
      {"truncated-tail.zip", bytes.substr(0, bytes.size() - 10)},
      {"corrupt-data.zip",
       [&] {
         std::string b = bytes;
         for (size_t i = 60; i < 400 && i < b.size(); ++i) b[i] = static_cast<char>(b[i] ^ 0x5A);
         return b;
       }()},
  };
  for (const Case& c : cases) {
    const std::string path = dir / c.name;
    updatetest::WriteFile(path, c.content);
    const update::UnpackResult r = update::UnpackZip(path, dir / (std::string(c.name) + ".out"));
    EXPECT_FALSE(r.ok) << c.name;
    EXPECT_FALSE(r.error.empty()) << c.name;
  }
  // A file that does not exist fails at once, since no retries are asked for.
  EXPECT_FALSE(update::UnpackZip(dir / "missing.zip", dir / "m.out", 0).ok);
}

TEST_F(ProgramDirTest, CommandsParseLikeTheProduct) {
  const std::string prog = dir_.Path();
  struct Case {
    const char* command;
    bool valid;
    std::string program;
    std::string arguments;
  } cases[] = {
      {"\"setup.exe\"", true, prog + "/setup.exe", ""},
      {"\"setup.exe\" ", true, prog + "/setup.exe", ""},
      {"\"bin/tool\" -a \"b c\"", true, prog + "/bin/tool", " -a \"b c\""},
      {"tool", true, prog + "/tool", ""},
      {"${INSTDIR}run.sh", true, prog + "/run.sh", ""},
      {"/usr/bin/true", true, "/usr/bin/true", ""},
      {"x", false, "", ""},
      {"", false, "", ""},
      {"\"unterminated", false, "", ""},
      {"\"\" arg", false, "", ""},
  };
  for (const Case& c : cases) {
    update::ParsedCommand parsed;
    EXPECT_EQ(update::ParseCommand(c.command, &parsed), c.valid) << c.command;
    if (!c.valid) continue;
    EXPECT_EQ(parsed.program, c.program) << c.command;
    EXPECT_EQ(parsed.arguments, c.arguments) << c.command;
  }
  // RunCommand fails both for a program that cannot be found and for a command that does not
  // parse.
  EXPECT_TRUE(update::RunCommand("/usr/bin/true"));
  EXPECT_FALSE(update::RunCommand("\"no-such-program\""));
  EXPECT_FALSE(update::RunCommand("y"));
}

TEST(TaskRecord, CopiedIntoTheFixedRecord) {
  update::UpdateTask task;
  task.name = u"名字.zip";
  task.dir = std::u16string(2000, u'd');
  task.url = u"http://127.0.0.1/x.zip";
  task.localPath = u"/p/update/x.zip";
  task.md5 = u"ABC";
  task.state = kTaskDownloading;
  task.received = 10;
  task.total = 20;
  task.isDataTask = 1;
  task.singleFile = 1;
  task.error = 13;
  TaskState s;
  // Filling the record with 0x7F first shows any byte the copy leaves alone; the padding and
  // md5[127] must come out zero.
  std::memset(&s, 0x7F, sizeof(s));
  update::ToTaskState(task, &s);
  EXPECT_STREQ(s.name, "名字.zip");
  // 2000 characters are cut to 1023 bytes plus the terminator.
  EXPECT_EQ(std::strlen(s.dir), 1023u);
  EXPECT_STREQ(s.url, "http://127.0.0.1/x.zip");
  EXPECT_STREQ(s.localPath, "/p/update/x.zip");
  EXPECT_EQ(s.state, kTaskDownloading);
  EXPECT_STREQ(s.md5, "ABC");
  EXPECT_EQ(s.received, 10);
  EXPECT_EQ(s.total, 20);
  EXPECT_EQ(s.isDataTask, 1);
  EXPECT_EQ(s.needRestart, 0);
  EXPECT_EQ(s.singleFile, 1);
  EXPECT_EQ(s.padding, 0);
  EXPECT_EQ(s.md5[127], 0);
  // A name cut inside a character keeps whole characters only.
  task.name = std::u16string(200, u'字');
  update::ToTaskState(task, &s);
  // Each character takes three UTF-8 bytes, so 600 bytes are cut to 255 - 255 % 3 = 255 bytes,
  // which is 85 whole characters.
  EXPECT_EQ(std::strlen(s.name), 255u - 255u % 3);
}

}  // namespace
