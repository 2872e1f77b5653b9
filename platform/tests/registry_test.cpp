/*
 * Tests the file-backed registry, which keeps each root as a text file in registry-export format
 * inside the folder the fixture sets. Keys and value names match without regard to case, and reads
 * pick up files changed by others. A broken file makes reads fail with ERROR_INVALID_DATA, and the
 * next write moves it aside; writers in several threads or processes lose no values. The current
 * user's Run key is stored as desktop autostart entries under the XDG config folder, not in the
 * file.
 */
#include <dirent.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "platform/registry.h"
#include "test_support.h"

namespace {

using lumora_test::Child;
using lumora_test::Helper;
using lumora_test::ReadFile;
using lumora_test::ScopedEnv;
using lumora_test::TempDir;
using lumora_test::WriteFile;
using platform::RegRoot;

constexpr const char* kKey = "Software\\lumora";

// Lists entry names in a folder, skipping every name that starts with a dot (so "." and ".." too).
// Returns an empty list when the folder cannot be opened.
std::vector<std::string> FilesIn(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = ::opendir(dir.c_str())) {
    while (auto* e = ::readdir(d)) {
      if (e->d_name[0] != '.') names.push_back(e->d_name);
    }
    ::closedir(d);
  }
  return names;
}

class RegistryTest : public ::testing::Test {
 protected:
  TempDir dir_;
  // Members are built in declaration order, so dir_ exists before these two environment settings
  // point the registry folder and the XDG config folder into it.
  ScopedEnv registryDir_{"LUMORA_REGISTRY_DIR", dir_ / "registry"};
  ScopedEnv configHome_{"XDG_CONFIG_HOME", dir_ / "config"};
  // The binary / binds tighter than +, so for the default root this gives
  // <dir>/registry/HKEY_CURRENT_USER.reg.
  std::string FilePath(const char* root = "HKEY_CURRENT_USER") { return dir_ / "registry" + "/" + root + ".reg"; }
};

TEST_F(RegistryTest, TextsRoundTripThroughTheFile) {
  // The texts cover quotes, backslashes, non-ASCII text, line breaks and tabs, control bytes, a
  // line that looks like a key header, and a trailing backslash. Each must survive escaping in the
  // file.
  const std::vector<std::string> texts = {
      "",
      "plain",
      "with \"quotes\" inside",
      "C:\\Program Files\\lumora\\",
      "中文壁纸 — 桌面",
      "key=value; x=\"y\"",
      "line one\nline two\r\nline three\ttab",
      "emoji 😀 beyond the BMP",
      std::string("control \x01\x1f\x7f bytes"),
      "[HKEY_CURRENT_USER\\injected]",
      "trailing backslash \\",
  };
  for (size_t i = 0; i < texts.size(); ++i) {
    // Odd-numbered names also carry quotes, a backslash, an equals sign and a non-ASCII character,
    // so names get the same escaping test as values.
    std::string name = "v" + std::to_string(i) + (i % 2 ? " \"odd\\name\" = 中" : "");
    ASSERT_EQ(platform::RegSetString(RegRoot::CurrentUser, kKey, name, texts[i]), ERROR_SUCCESS) << i;
  }
  ASSERT_EQ(platform::RegSetDword(RegRoot::CurrentUser, kKey, "InstallTime", 0xdeadbeef), ERROR_SUCCESS);
  ASSERT_EQ(platform::RegSetString(RegRoot::CurrentUser, kKey, "Expand", "%HOME%/x", platform::REG_EXPAND_SZ),
            ERROR_SUCCESS);
  // An empty value name is the key's default value, written as @= in the file.
  ASSERT_EQ(platform::RegSetString(RegRoot::CurrentUser, kKey, "", "default"), ERROR_SUCCESS);

  // Force a fresh parse of the file by another copy with a new identity.
  std::string text = ReadFile(FilePath());
  EXPECT_EQ(text.rfind("Windows Registry Editor Version 5.00\n", 0), 0u);
  EXPECT_NE(text.find("[HKEY_CURRENT_USER\\Software\\lumora]"), std::string::npos);
  EXPECT_NE(text.find("\"InstallTime\"=dword:deadbeef"), std::string::npos);
  EXPECT_NE(text.find("@=\"default\""), std::string::npos);
  ::unlink(FilePath().c_str());
  // Unlinking before writing gives the file a new identity, so the reads below must parse the file
  // again rather than answer from what this process wrote.
  WriteFile(FilePath(), text);

  for (size_t i = 0; i < texts.size(); ++i) {
    std::string name = "V" + std::to_string(i) + (i % 2 ? " \"ODD\\NAME\" = 中" : "");  // names without case
    std::string value;
    ASSERT_EQ(platform::RegGetString(RegRoot::CurrentUser, "SOFTWARE\\LUMORA", name, &value), ERROR_SUCCESS) << i;
    EXPECT_EQ(value, texts[i]) << i;
  }
  DWORD dw = 0;
  // The key path given in other case and with a trailing backslash still resolves, and the value
  // name matches without regard to case.
  EXPECT_EQ(platform::RegGetDword(RegRoot::CurrentUser, "software\\Lumora\\", "installtime", &dw), ERROR_SUCCESS);
  EXPECT_EQ(dw, 0xdeadbeefu);
  DWORD type = 0;
  char buf[64];
  DWORD size = sizeof buf;
  // REG_EXPAND_SZ keeps its own type, and its text comes back as written, with %HOME% not
  // expanded.
  EXPECT_EQ(platform::RegQueryValue(RegRoot::CurrentUser, kKey, "expand", &type, buf, &size), ERROR_SUCCESS);
  EXPECT_EQ(type, platform::REG_EXPAND_SZ);
  EXPECT_STREQ(buf, "%HOME%/x");
  std::string def;
  EXPECT_EQ(platform::RegGetString(RegRoot::CurrentUser, kKey, "", &def), ERROR_SUCCESS);
  EXPECT_EQ(def, "default");
}

TEST_F(RegistryTest, MissingValuesKeysAndSmallBuffers) {
  std::string s;
  DWORD dw;
  // Before any write, the value is reported missing with ERROR_FILE_NOT_FOUND.
  EXPECT_EQ(platform::RegGetString(RegRoot::CurrentUser, kKey, "Channel", &s), ERROR_FILE_NOT_FOUND);
  ASSERT_EQ(platform::RegSetString(RegRoot::LocalMachine, kKey, "Channel", "web-001"), ERROR_SUCCESS);
  EXPECT_EQ(platform::RegGetString(RegRoot::LocalMachine, kKey, "Missing", &s), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(platform::RegGetString(RegRoot::LocalMachine, "Software\\other", "Channel", &s), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(platform::RegGetString(RegRoot::CurrentUser, kKey, "Channel", &s), ERROR_FILE_NOT_FOUND);  // other root
  // A string value read as a DWORD gives ERROR_INVALID_DATA; it is not converted.
  EXPECT_EQ(platform::RegGetDword(RegRoot::LocalMachine, kKey, "Channel", &dw), ERROR_INVALID_DATA);   // wrong type

  // Windows-style query: size only, exact buffer, one byte short.
  DWORD type = 0, size = 0;
  // A null buffer asks only for the size, and that size counts the terminating zero.
  EXPECT_EQ(platform::RegQueryValue(RegRoot::LocalMachine, kKey, "Channel", &type, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(type, platform::REG_SZ);
  EXPECT_EQ(size, 8u);  // "web-001" and its terminating 0
  char buf[8];
  size = 7;
  // Filling the buffer with 'z' means the later success check sees a terminator that was really
  // copied, not a zero already in the buffer.
  std::memset(buf, 'z', sizeof buf);
  // With size 7 the call fails with ERROR_MORE_DATA and sets size to the 8 bytes needed.
  EXPECT_EQ(platform::RegQueryValue(RegRoot::LocalMachine, kKey, "Channel", &type, buf, &size), ERROR_MORE_DATA);
  EXPECT_EQ(size, 8u);
  size = 8;
  EXPECT_EQ(platform::RegQueryValue(RegRoot::LocalMachine, kKey, "Channel", &type, buf, &size), ERROR_SUCCESS);
  EXPECT_STREQ(buf, "web-001");
  std::string big(300, 'a');
  ASSERT_EQ(platform::RegSetString(RegRoot::LocalMachine, kKey, "Long", big), ERROR_SUCCESS);
  char small[520];
  size = sizeof small;
  // 300 characters plus the zero fit in 520 bytes.
  EXPECT_EQ(platform::RegQueryValue(RegRoot::LocalMachine, kKey, "Long", &type, small, &size), ERROR_SUCCESS);
  std::string huge(600, 'b');
  ASSERT_EQ(platform::RegSetString(RegRoot::LocalMachine, kKey, "Long", huge), ERROR_SUCCESS);
  size = sizeof small;
  EXPECT_EQ(platform::RegQueryValue(RegRoot::LocalMachine, kKey, "Long", &type, small, &size), ERROR_MORE_DATA);
  // 600 characters need 601 bytes, so the 520-byte buffer is too small, and size reports the 601
  // needed.
  EXPECT_EQ(size, 601u);
  DWORD four = 0;
  size = 4;
  ASSERT_EQ(platform::RegSetDword(RegRoot::LocalMachine, kKey, "N", 42), ERROR_SUCCESS);
  // A DWORD value is copied as 4 raw bytes into the caller's variable, with type REG_DWORD.
  EXPECT_EQ(platform::RegQueryValue(RegRoot::LocalMachine, kKey, "N", &type, &four, &size), ERROR_SUCCESS);
  EXPECT_EQ(type, platform::REG_DWORD);
  EXPECT_EQ(four, 42u);
}

TEST_F(RegistryTest, KeysCreateEnumerateAndDelete) {
  // Creating Software\A\B also makes its parent Software\A exist, and both are found without
  // regard to case.
  EXPECT_FALSE(platform::RegKeyExists(RegRoot::CurrentUser, "Software\\A\\B"));
  ASSERT_EQ(platform::RegCreateKey(RegRoot::CurrentUser, "Software\\A\\B"), ERROR_SUCCESS);
  EXPECT_TRUE(platform::RegKeyExists(RegRoot::CurrentUser, "software\\a"));
  EXPECT_TRUE(platform::RegKeyExists(RegRoot::CurrentUser, "SOFTWARE\\A\\B"));
  ASSERT_EQ(platform::RegSetDword(RegRoot::CurrentUser, "Software\\A\\C", "x", 1), ERROR_SUCCESS);
  ASSERT_EQ(platform::RegSetDword(RegRoot::CurrentUser, "Software\\A B", "y", 2), ERROR_SUCCESS);
  ASSERT_EQ(platform::RegSetDword(RegRoot::CurrentUser, "Software\\A", "z", 3), ERROR_SUCCESS);
  std::vector<std::string> names;
  // Only direct subkeys are listed, under their stored names: B and C, but not "A B", which shares
  // the text prefix yet is a sibling key.
  ASSERT_EQ(platform::RegEnumSubKeys(RegRoot::CurrentUser, "Software\\a", &names), ERROR_SUCCESS);
  EXPECT_EQ(names, (std::vector<std::string>{"B", "C"}));
  ASSERT_EQ(platform::RegEnumValueNames(RegRoot::CurrentUser, "Software\\A\\C", &names), ERROR_SUCCESS);
  EXPECT_EQ(names, (std::vector<std::string>{"x"}));

  // Deleting a key removes its subkeys with it, but "Software\A B", which shares the text prefix,
  // survives.
  ASSERT_EQ(platform::RegDeleteKey(RegRoot::CurrentUser, "software\\a"), ERROR_SUCCESS);
  EXPECT_FALSE(platform::RegKeyExists(RegRoot::CurrentUser, "Software\\A\\B"));
  EXPECT_FALSE(platform::RegKeyExists(RegRoot::CurrentUser, "Software\\A"));
  DWORD y = 0;
  EXPECT_EQ(platform::RegGetDword(RegRoot::CurrentUser, "Software\\A B", "y", &y), ERROR_SUCCESS);  // a sibling stays
  EXPECT_EQ(y, 2u);
  // Deleting the same key or value a second time reports ERROR_FILE_NOT_FOUND.
  EXPECT_EQ(platform::RegDeleteKey(RegRoot::CurrentUser, "software\\a"), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(platform::RegDeleteValue(RegRoot::CurrentUser, "Software\\A B", "Y"), ERROR_SUCCESS);
  EXPECT_EQ(platform::RegDeleteValue(RegRoot::CurrentUser, "Software\\A B", "Y"), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(platform::RegCreateKey(RegRoot::CurrentUser, "Software\\bad\nname"), ERROR_INVALID_PARAMETER);
}

TEST_F(RegistryTest, ReadsSeeFilesEditedInPlace) {
  ASSERT_EQ(platform::RegCreateKey(RegRoot::CurrentUser, kKey), ERROR_SUCCESS);
  // Each round writes text of the same length with a new digit, 0 to 9, so only reading the
  // content tells one round from the next.
  WriteFile(FilePath(), "");
  for (DWORD i = 0; i < 200; ++i) {
    lumora_test::OverwriteInPlace(
        FilePath(),
        "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\lumora]\n\"n\"=dword:0000000" +
            std::to_string(i % 10) + "\n");
    DWORD v = 99;
    ASSERT_EQ(platform::RegGetDword(RegRoot::CurrentUser, kKey, "n", &v), ERROR_SUCCESS);
    ASSERT_EQ(v, i % 10);
  }
}

TEST_F(RegistryTest, RootNames) {
  RegRoot root;
  // Short and long root names are accepted without regard to case; a text joining two names with |
  // is rejected.
  ASSERT_TRUE(platform::RegRootFromName("hkcu", &root));
  EXPECT_EQ(root, RegRoot::CurrentUser);
  ASSERT_TRUE(platform::RegRootFromName("HKEY_LOCAL_MACHINE", &root));
  EXPECT_EQ(root, RegRoot::LocalMachine);
  EXPECT_FALSE(platform::RegRootFromName("HKEY_CURRENT_USER|HKCU", &root));
  EXPECT_STREQ(platform::RegRootName(RegRoot::ClassesRoot), "HKEY_CLASSES_ROOT");
}

TEST_F(RegistryTest, RunKeyIsBackedByAutostartEntries) {
  const std::string desktop = dir_ / "config/autostart/Lumora.desktop";
  const std::string command = "\"/opt/lumora app/lumora\" -dHide";
  // Writing under the current user's Run key creates an autostart entry named after the value.
  ASSERT_EQ(platform::RegSetString(RegRoot::CurrentUser, platform::kRunKey, "Lumora", command), ERROR_SUCCESS);
  std::string text = ReadFile(desktop);
  EXPECT_NE(text.find("[Desktop Entry]\n"), std::string::npos);
  EXPECT_NE(text.find("Type=Application\n"), std::string::npos);
  EXPECT_NE(text.find("Exec=\"/opt/lumora app/lumora\" -dHide\n"), std::string::npos);
  // Inert once the program is gone: the session tries the program first.
  EXPECT_NE(text.find("\nTryExec=/opt/lumora app/lumora\n"), std::string::npos);
  // The Run value never lands in the registry file.
  EXPECT_EQ(ReadFile(FilePath()).find("Lumora"), std::string::npos);

  std::string value;
  // The key path is given in lowercase and the value name in uppercase, yet the exact command
  // comes back, so the Run key matches like any other key.
  ASSERT_EQ(platform::RegGetString(RegRoot::CurrentUser, "software\\microsoft\\windows\\currentversion\\run", "LUMORA",
                                   &value),
            ERROR_SUCCESS);
  EXPECT_EQ(value, command);
  DWORD size = 0;
  EXPECT_EQ(platform::RegQueryValue(RegRoot::CurrentUser, platform::kRunKey, "Lumora", nullptr, nullptr, &size),
            ERROR_SUCCESS);
  // The size includes the terminating zero, as it does for values stored in the file.
  EXPECT_EQ(size, command.size() + 1);

  const std::string odd = "/opt/l/lumora --rate=100% \\path";  // '%' and '\' survive the Exec escapes
  ASSERT_EQ(platform::RegSetString(RegRoot::CurrentUser, platform::kRunKey, "lumora", odd), ERROR_SUCCESS);
  // '%' is written doubled in the Exec line and read back single.
  EXPECT_EQ(lumora_test::ReadFile(desktop).find("100%%") != std::string::npos, true);
  ASSERT_EQ(platform::RegGetString(RegRoot::CurrentUser, platform::kRunKey, "Lumora", &value), ERROR_SUCCESS);
  EXPECT_EQ(value, odd);
  // Setting the value as "lumora" rewrote Lumora.desktop rather than adding a second file.
  EXPECT_EQ(FilesIn(dir_ / "config/autostart"), std::vector<std::string>{"Lumora.desktop"});  // rewritten, not doubled

  std::vector<std::string> names;
  ASSERT_EQ(platform::RegEnumValueNames(RegRoot::CurrentUser, platform::kRunKey, &names), ERROR_SUCCESS);
  // The value names listed are the autostart entries, reported as "Lumora".
  EXPECT_EQ(names, std::vector<std::string>{"Lumora"});

  ASSERT_EQ(platform::RegDeleteValue(RegRoot::CurrentUser, platform::kRunKey, "Lumora"), ERROR_SUCCESS);
  // Deleting the value removes the desktop file.
  EXPECT_NE(::access(desktop.c_str(), F_OK), 0);
  EXPECT_EQ(platform::RegGetString(RegRoot::CurrentUser, platform::kRunKey, "Lumora", &value), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(platform::RegDeleteValue(RegRoot::CurrentUser, platform::kRunKey, "Lumora"), ERROR_FILE_NOT_FOUND);
  // A value name with a path step is refused, so it cannot name a file outside the autostart
  // folder.
  EXPECT_EQ(platform::RegSetString(RegRoot::CurrentUser, platform::kRunKey, "../escape", "x"), ERROR_INVALID_PARAMETER);
  // The same key path under another root is an ordinary key.
  ASSERT_EQ(platform::RegSetString(RegRoot::LocalMachine, platform::kRunKey, "Lumora", "x"), ERROR_SUCCESS);
  EXPECT_NE(::access(desktop.c_str(), F_OK), 0);
}

TEST_F(RegistryTest, AutostartFollowsXdgConfigHomeDefault) {
  TempDir home;
  // With XDG_CONFIG_HOME empty, the entry goes to $HOME/.config/autostart.
  ScopedEnv noXdg("XDG_CONFIG_HOME", "");
  ScopedEnv homeEnv("HOME", home.path());
  ASSERT_EQ(platform::RegSetString(RegRoot::CurrentUser, platform::kRunKey, "Lumora", "/x"), ERROR_SUCCESS);
  EXPECT_EQ(::access((home / ".config/autostart/Lumora.desktop").c_str(), F_OK), 0);
  // An entry the desktop has switched off does not count as a value.
  WriteFile(home / ".config/autostart/Lumora.desktop", "[Desktop Entry]\nExec=/x\nHidden=true\n");
  std::string value;
  EXPECT_EQ(platform::RegGetString(RegRoot::CurrentUser, platform::kRunKey, "Lumora", &value), ERROR_FILE_NOT_FOUND);
}

struct MalformedCase {
  const char* name;
  const char* text;
};

// Runs the fixture once per MalformedCase; the lambda at the instantiation uses each case's name
// as the test-name suffix.
class RegistryMalformedTest : public RegistryTest, public ::testing::WithParamInterface<MalformedCase> {};

TEST_P(RegistryMalformedTest, ReaderReportsAndWriterKeepsTheBrokenFileAside) {
  // The file this write leaves behind is removed, so that only the broken text is read.
  ASSERT_EQ(platform::RegCreateKey(RegRoot::CurrentUser, "x"), ERROR_SUCCESS);  // creates the folder
  ::unlink(FilePath().c_str());
  const std::string broken = GetParam().text;
  WriteFile(FilePath(), broken);
  std::string s;
  DWORD dw;
  std::vector<std::string> names;
  EXPECT_EQ(platform::RegGetString(RegRoot::CurrentUser, kKey, "Channel", &s), ERROR_INVALID_DATA);
  EXPECT_EQ(platform::RegGetDword(RegRoot::CurrentUser, kKey, "Channel", &dw), ERROR_INVALID_DATA);
  EXPECT_EQ(platform::RegEnumValueNames(RegRoot::CurrentUser, kKey, &names), ERROR_INVALID_DATA);
  // RegKeyExists can only answer yes or no, so a broken file reads as if the key were absent.
  EXPECT_FALSE(platform::RegKeyExists(RegRoot::CurrentUser, kKey));

  // The write succeeds over the broken file. The old text is moved to a file named
  // HKEY_CURRENT_USER.reg.corrupt-<suffix>, and its content must match the broken text byte for
  // byte.
  ASSERT_EQ(platform::RegSetString(RegRoot::CurrentUser, kKey, "Channel", "new"), ERROR_SUCCESS);
  ASSERT_EQ(platform::RegGetString(RegRoot::CurrentUser, kKey, "Channel", &s), ERROR_SUCCESS);
  EXPECT_EQ(s, "new");
  std::string aside;
  for (const auto& f : FilesIn(dir_ / "registry")) {
    if (f.rfind("HKEY_CURRENT_USER.reg.corrupt-", 0) == 0) aside = f;
  }
  ASSERT_FALSE(aside.empty());
  EXPECT_EQ(ReadFile(dir_ / "registry/" + aside), broken);
}

// Cases cover a missing header, an unclosed key or text, a bad DWORD or one with too many digits,
// a value before any key, a key under a root other than the file's, an unknown escape, a trailing
// comma in hex data, text after a value, binary content and a file cut off mid-name.
const MalformedCase kMalformed[] = {
    {"NoHeader", "[HKEY_CURRENT_USER\\Software\\lumora]\n\"Channel\"=\"x\"\n"},
    {"UnterminatedKey", "Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\Software\n"},
    {"UnterminatedText", "Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\a]\n\"Channel\"=\"x\n"},
    {"BadDword", "Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\a]\n\"n\"=dword:zz\n"},
    {"LongDword", "Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\a]\n\"n\"=dword:123456789\n"},
    {"ValueBeforeKey", "Windows Registry Editor Version 5.00\n\"n\"=dword:1\n"},
    {"OtherRoot", "Windows Registry Editor Version 5.00\n[HKEY_LOCAL_MACHINE\\a]\n"},
    {"BadEscape", "Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\a]\n\"n\"=\"\\q\"\n"},
    {"DanglingComma", "Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\a]\n\"n\"=hex:01,02,\n"},
    {"TrailingGarbage", "Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\a]\n\"n\"=\"x\" junk\n"},
    {"Binary",
     "\x7f"
     "ELF\x02\x01\x01\0\0\0garbage\xff\xfe"},
    {"TornFile", "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\lumora]\n\"Chan"},
};
INSTANTIATE_TEST_SUITE_P(Cases, RegistryMalformedTest, ::testing::ValuesIn(kMalformed),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RegistryTest, TwoProcessesWritingAtOnceLoseNothing) {
  // Two helper processes write 500 values each under one key at once. Afterwards 1000 names, each
  // holding its own index, show that neither writer replaced the file with a copy that lacked the
  // other's values.
  Child a(Helper(), {"regwrite", "a", "500"});
  Child b(Helper(), {"regwrite", "b", "500"});
  ASSERT_TRUE(a.started() && b.started());
  EXPECT_EQ(a.ReadLine(120000), "done");
  EXPECT_EQ(b.ReadLine(120000), "done");
  EXPECT_EQ(a.Wait(), 0);
  EXPECT_EQ(b.Wait(), 0);
  std::vector<std::string> names;
  ASSERT_EQ(platform::RegEnumValueNames(RegRoot::CurrentUser, "Software\\lumora\\test", &names), ERROR_SUCCESS);
  EXPECT_EQ(names.size(), 1000u);
  for (const char* prefix : {"a", "b"}) {
    for (DWORD i = 0; i < 500; ++i) {
      DWORD v = ~0u;
      ASSERT_EQ(platform::RegGetDword(RegRoot::CurrentUser, "Software\\lumora\\test",
                                      std::string(prefix) + "-" + std::to_string(i), &v),
                ERROR_SUCCESS);
      EXPECT_EQ(v, i);
    }
  }
}

// Four threads write 50 distinct names each into one key; 200 names afterwards show that no write
// in one process lost another's values.
TEST_F(RegistryTest, ThreadsOfOneProcessLoseNothing) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < 50; ++i) {
        platform::RegSetDword(RegRoot::CurrentUser, kKey, "t" + std::to_string(t) + "-" + std::to_string(i), DWORD(i));
      }
    });
  }
  for (auto& th : threads) th.join();
  std::vector<std::string> names;
  ASSERT_EQ(platform::RegEnumValueNames(RegRoot::CurrentUser, kKey, &names), ERROR_SUCCESS);
  EXPECT_EQ(names.size(), 200u);
}

TEST_F(RegistryTest, KilledWriterNeverLeavesATornFile) {
  int complete = 0;
  // Six rounds kill the looping writer after growing delays, 30 ms up to 230 ms, so the kill lands
  // at different points of a write.
  for (int round = 0; round < 6; ++round) {
    Child writer(Helper(), {"regloop"});
    ASSERT_EQ(writer.ReadLine(), "started");
    std::this_thread::sleep_for(std::chrono::milliseconds(30 + round * 40));
    writer.Kill(SIGKILL);
    writer.Wait();
    // Whatever the moment of the kill, the file parses and holds a finished write.
    DWORD counter = 0;
    LONG rc = platform::RegGetDword(RegRoot::CurrentUser, "Software\\lumora\\loop", "counter", &counter);
    // A torn file would give ERROR_INVALID_DATA. A missing value, where the writer was killed
    // before its first write finished, is allowed.
    EXPECT_NE(rc, ERROR_INVALID_DATA) << "round " << round;
    if (rc == ERROR_SUCCESS) {
      ++complete;
      std::string text = ReadFile(FilePath());
      // A finished file ends with a line break.
      ASSERT_FALSE(text.empty());
      EXPECT_EQ(text.back(), '\n');
    }
  }
  // At least one round must find a completed write, otherwise the rounds checked nothing.
  EXPECT_GT(complete, 0);
  // Later writes are not blocked by the killed writers' lock, and clear their temporary files.
  EXPECT_EQ(platform::RegSetDword(RegRoot::CurrentUser, kKey, "after", 1), ERROR_SUCCESS);
  // A .corrupt- file would mean some access found the file broken. A leftover .tmp. file would
  // mean the killed writers' temporary files survived the later write.
  for (const auto& f : FilesIn(dir_ / "registry")) {
    EXPECT_EQ(f.find(".corrupt-"), std::string::npos) << f;
    EXPECT_EQ(f.find(".tmp."), std::string::npos) << f;
  }
}

}  // namespace
