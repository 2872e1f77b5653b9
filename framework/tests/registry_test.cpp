/*
 * Tests a registry wrapper whose keys live in .reg text files inside a temporary directory. The
 * fixture points the storage variable and XDG_CONFIG_HOME at that directory and restores the
 * environment afterwards. The tests cover opening and creating keys, string and DWORD round trips
 * with case-insensitive names, a length limit on readable text, access rights, deletes, and the
 * code and message each operation leaves. Every operation resets the error before it runs.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "framework/win32/registry.h"
#include "platform/encoding.h"
#include "platform/registry.h"
#include "platform/sysinfo.h"
#include "temp_dir.h"

namespace W = System::Win32;
using W::Registry;

namespace {

const wchar_t* const kProductKey = L"Software\\lumora";

class RegistryTest : public ::testing::Test {
 protected:
  // XDG_CONFIG_HOME is saved before it is overwritten, so TearDown can restore it, or unset it
  // when it was absent.
  void SetUp() override {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    hadConfig_ = config != nullptr;
    if (config) savedConfig_ = config;
    setenv("LUMORA_REGISTRY_DIR", dir_.path().c_str(), 1);
    setenv("XDG_CONFIG_HOME", dir_.File("config").c_str(), 1);
  }
  void TearDown() override {
    unsetenv("LUMORA_REGISTRY_DIR");
    if (hadConfig_) {
      setenv("XDG_CONFIG_HOME", savedConfig_.c_str(), 1);
    } else {
      unsetenv("XDG_CONFIG_HOME");
    }
  }

  // Builds the expected message: hex code, dash, then the system text for the errno; the two
  // differ for access denied, code 5 against EACCES.
  static std::wstring Text(int code, int errnoValue) {
    return System::Format(L"0x%x-", code) + platform::Utf8ToWide(platform::SystemErrorText(errnoValue));
  }

  TempDir dir_;
  bool hadConfig_ = false;
  std::string savedConfig_;
};

TEST_F(RegistryTest, OpenMissingKeyAndCreate) {
  Registry reg;
  // Without the create flag, a missing key fails with code 2 and leaves the object closed.
  EXPECT_FALSE(reg.Open(W::HKEY_LOCAL_MACHINE, kProductKey, W::KEY_READ, false));
  EXPECT_FALSE(reg.IsOpen());
  EXPECT_EQ(reg.Code(), 2);
  EXPECT_EQ(reg.Message(), Text(2, 2));

  EXPECT_TRUE(reg.Open(W::HKEY_LOCAL_MACHINE, kProductKey, W::KEY_READ | W::KEY_SET_VALUE | W::KEY_WOW64_64KEY, true));
  EXPECT_TRUE(reg.IsOpen());
  EXPECT_EQ(reg.Code(), 0);
  EXPECT_EQ(reg.Message(), L"");
  // Key names are case-insensitive: the key created above is found under other letter cases.
  EXPECT_TRUE(platform::RegKeyExists(platform::RegRoot::LocalMachine, "software\\LUMORA"));

  // The constructor opens at once; root 0 keeps the current root.
  Registry again(W::HKEY_LOCAL_MACHINE, L"SOFTWARE\\Lumora", W::KEY_READ);
  EXPECT_TRUE(again.IsOpen());
  // Root 0 keeps the current root, so a missing subkey gives code 2; an object that never had a
  // root gets ERROR_INVALID_HANDLE instead.
  EXPECT_FALSE(again.Open(0, L"Software\\other", W::KEY_READ));
  EXPECT_EQ(again.Root(), W::HKEY_LOCAL_MACHINE);
  EXPECT_EQ(again.Code(), 2);

  Registry noRoot;
  EXPECT_FALSE(noRoot.Open(0, kProductKey, W::KEY_READ));
  EXPECT_EQ(noRoot.Code(), W::ERROR_INVALID_HANDLE);
}

TEST_F(RegistryTest, TextAndDwordRoundTrip) {
  {
    // The block ends the writer's lifetime before the reader opens the same key.
    Registry writer(W::HKEY_CURRENT_USER, L"", W::KEY_READ);
    ASSERT_TRUE(writer.Open(W::HKEY_CURRENT_USER, kProductKey, W::KEY_READ | W::KEY_WRITE, true));
    EXPECT_TRUE(writer.WriteString(L"Channel", L"渠道-42"));
    EXPECT_TRUE(writer.WriteDword(L"Count", 0xFFFFFFFFu));
    EXPECT_TRUE(writer.WriteString(L"Empty", L""));
  }
  Registry reg(W::HKEY_CURRENT_USER, kProductKey, W::KEY_READ);
  struct Case {
    std::wstring name;
    std::wstring def;
    std::wstring text;
    int code;
  } texts[] = {
      {L"Channel", L"", L"渠道-42", 0}, {L"CHANNEL", L"", L"渠道-42", 0},       {L"Count", L"", L"4294967295", 0},
      {L"Empty", L"dflt", L"", 0},      {L"DisplayVersion", L"1.0", L"1.0", 2}, {L"DisplayVersion", L"", L"", 2},
  };
  // Value names ignore case and a DWORD reads back as decimal text. An existing empty string
  // returns "" rather than the default, while a missing value returns the default with code 2.
  for (const Case& c : texts) {
    EXPECT_EQ(reg.ReadString(c.name, c.def), c.text) << c.name.size();
    EXPECT_EQ(reg.Code(), c.code);
  }
  EXPECT_EQ(reg.ReadString(L"Missing", L"1.0"), L"1.0");
  EXPECT_EQ(reg.Message(), Text(2, 2));

  EXPECT_EQ(reg.ReadDword(L"Count", 7), 0xFFFFFFFFu);
  EXPECT_EQ(reg.Code(), 0);
  EXPECT_EQ(reg.ReadDword(L"Missing", 7), 7u);
  EXPECT_EQ(reg.Code(), 2);
  // A DWORD read of a string value returns the default with code 13.
  EXPECT_EQ(reg.ReadDword(L"Channel", 9), 9u);  // text is not a DWORD
  EXPECT_EQ(reg.Code(), 13);

  // The file is the readable .reg text.
  const std::string file = ReadFileText(dir_.File("HKEY_CURRENT_USER.reg"));
  EXPECT_NE(file.find("渠道-42"), std::string::npos) << file;
  EXPECT_NE(file.find("dword:ffffffff"), std::string::npos) << file;
}

TEST_F(RegistryTest, TextLengthLimit) {
  Registry reg;
  ASSERT_TRUE(reg.Open(W::HKEY_LOCAL_MACHINE, kProductKey, W::KEY_ALL_ACCESS, true));
  struct Case {
    std::wstring value;
    bool readable;
  } cases[] = {
      {std::wstring(300, L'x'), false},
      {std::wstring(260, L'x'), false},
      {std::wstring(259, L'x'), true},
      {std::wstring(259, L'汉'), true},  // characters count, not UTF-8 bytes
  };
  // Text of 260 or more characters is written but cannot be read back: the read returns the
  // default with code 234 (0xea). The limit counts characters, so 259 Chinese characters, 777
  // UTF-8 bytes, still read.
  for (const Case& c : cases) {
    ASSERT_TRUE(reg.WriteString(L"Long", c.value));
    const std::wstring read = reg.ReadString(L"Long", L"default");
    if (c.readable) {
      EXPECT_EQ(read, c.value);
      EXPECT_EQ(reg.Code(), 0);
    } else {
      EXPECT_EQ(read, L"default");
      EXPECT_EQ(reg.Code(), 234);
      EXPECT_NE(reg.Message().find(L"0xea-"), std::wstring::npos);
    }
  }
}

TEST_F(RegistryTest, AccessNamesAndDeletes) {
  Registry setup;
  ASSERT_TRUE(setup.Open(W::HKEY_LOCAL_MACHINE, kProductKey, W::KEY_ALL_ACCESS, true));
  ASSERT_TRUE(setup.WriteString(L"InstallTime", L"2024.3.6 10:20"));

  Registry readOnly(W::HKEY_LOCAL_MACHINE, kProductKey, W::KEY_READ);
  // A handle opened with KEY_READ cannot write or delete: code 5, with the EACCES system text, and
  // the stored value stays unchanged.
  EXPECT_FALSE(readOnly.WriteString(L"InstallTime", L"changed"));
  EXPECT_EQ(readOnly.Code(), 5);
  EXPECT_EQ(readOnly.Message(), Text(5, EACCES));
  EXPECT_FALSE(readOnly.DeleteValue(L"InstallTime"));
  EXPECT_EQ(readOnly.ReadString(L"InstallTime"), L"2024.3.6 10:20");
  EXPECT_EQ(readOnly.Code(), 0);  // every operation starts from a clean error

  // An empty value name fails with code 87 for reads and writes alike.
  EXPECT_EQ(readOnly.ReadString(L"", L"d"), L"d");
  EXPECT_EQ(readOnly.Code(), 87);
  EXPECT_FALSE(setup.WriteDword(L"", 1));
  EXPECT_EQ(setup.Code(), 87);

  // Deleting by a differently-cased name removes the value; a second delete finds nothing and
  // gives code 2.
  EXPECT_TRUE(setup.DeleteValue(L"installtime"));
  EXPECT_EQ(readOnly.ReadString(L"InstallTime", L"none"), L"none");
  EXPECT_EQ(readOnly.Code(), 2);
  EXPECT_FALSE(setup.DeleteValue(L"InstallTime"));
  EXPECT_EQ(setup.Code(), 2);

  // After Close, operations fail with ERROR_INVALID_HANDLE rather than reopening the key.
  setup.Close();
  EXPECT_FALSE(setup.WriteString(L"x", L"y"));
  EXPECT_EQ(setup.Code(), W::ERROR_INVALID_HANDLE);
}

}  // namespace
