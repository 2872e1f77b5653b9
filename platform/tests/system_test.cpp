// System facts, folders, service addresses and debugger output.
#include <gtest/gtest.h>

#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/utsname.h>

#include <algorithm>

#include "platform/debug.h"
#include "platform/folders.h"
#include "platform/product_files.h"
#include "platform/services.h"
#include "platform/sysinfo.h"
#include "test_support.h"

namespace {

using lumora_test::ScopedEnv;
using lumora_test::TempDir;

// GetOsName is expected to be the quoted PRETTY_NAME value from /etc/os-release, or "Linux" when
// that key or file is missing. The version is checked against uname's kernel release, not against
// the distribution's version.
TEST(SystemInfo, OsNameAndVersion) {
  std::string prettyName;
  std::string osRelease = lumora_test::ReadFile("/etc/os-release");
  size_t pos = osRelease.find("PRETTY_NAME=\"");
  if (pos != std::string::npos) {
    // 13 is the length of PRETTY_NAME=" including its opening quote, so start points at the first
    // character of the name.
    size_t start = pos + 13;
    prettyName = osRelease.substr(start, osRelease.find('"', start) - start);
  }
  EXPECT_EQ(platform::GetOsName(), prettyName.empty() ? "Linux" : prettyName);
  platform::OsVersion v = platform::GetOsVersion();
  struct utsname u;
  ASSERT_EQ(::uname(&u), 0);
  EXPECT_GE(v.major, 3);
  // rfind with position 0 is a starts-with test. For example, a release of "6.5.0-14" with major 6
  // and minor 5 matches the prefix "6.5".
  EXPECT_EQ(std::string(u.release).rfind(std::to_string(v.major) + "." + std::to_string(v.minor), 0), 0u);
  EXPECT_TRUE(platform::Is64BitOs());
  EXPECT_FALSE(platform::GetComputerName().empty());
  EXPECT_FALSE(platform::GetUserName().empty());
}

TEST(SystemInfo, ProcessorAdaptersDisksAndVolumes) {
  platform::CpuSignature cpu = platform::GetCpuSignature();
  // The CPUID vendor string is 12 bytes long.
  EXPECT_EQ(cpu.vendor.size(), 12u);
  EXPECT_NE(cpu.leaf1[0], 0u);  // family/model/stepping

  auto adapters = platform::GetNetworkAdapters();
  // The loopback adapter must be listed. It has no hardware address, is not physical and carries
  // 127.0.0.1.
  auto lo = std::find_if(adapters.begin(), adapters.end(), [](const auto& a) { return a.name == "lo"; });
  ASSERT_NE(lo, adapters.end());
  EXPECT_TRUE(lo->mac.empty());
  EXPECT_FALSE(lo->physical);
  EXPECT_EQ(lo->type, 772);  // ARPHRD_LOOPBACK
  EXPECT_NE(std::find(lo->ipv4.begin(), lo->ipv4.end(), "127.0.0.1"), lo->ipv4.end());
  for (const auto& a : adapters) {
    if (!a.mac.empty()) {
      // Hardware addresses are held as 6 raw bytes rather than as text, and the adapter name
      // labels any failure.
      EXPECT_EQ(a.mac.size(), 6u) << a.name;
    }
  }

  for (const auto& d : platform::GetDisks()) {
    EXPECT_FALSE(d.device.empty());
    // This is a starts-with test, so loop devices must be left out of the disk list.
    EXPECT_NE(d.device.rfind("loop", 0), 0u);
  }

  platform::VolumeInfo vol;
  ASSERT_TRUE(platform::GetVolumeInfo("/", &vol));
  EXPECT_EQ(vol.mountPoint, "/");
  EXPECT_FALSE(vol.fsType.empty());
  // A nonzero serial is only required when the UUID has at least 8 characters, so volumes without
  // such a UUID may report serial 0.
  if (vol.uuid.size() >= 8) {
    EXPECT_NE(vol.serial, 0u);
  }
  EXPECT_FALSE(platform::GetVolumeInfo("/no/such/path", &vol));

  std::uint64_t avail = 0, total = 0, freeTotal = 0;
  // The expected ordering is that space available to the caller is at most the free space, which
  // is at most the total size.
  ASSERT_TRUE(platform::GetDiskFreeSpace("/", &avail, &total, &freeTotal));
  EXPECT_GT(avail, 0u);
  EXPECT_GE(total, freeTotal);
  EXPECT_GE(freeTotal, avail);
  // Only the first out-pointer is passed here, so the other two are optional. A path that does not
  // exist makes the call fail.
  EXPECT_FALSE(platform::GetDiskFreeSpace("/no/such/path", &avail));
  // Error code 2 (ENOENT on Linux) must map to its standard message text.
  EXPECT_EQ(platform::SystemErrorText(2), "No such file or directory");
}

TEST(Folders, XdgVariablesAndDefaults) {
  TempDir home;
  ScopedEnv h("HOME", home.path());
  // An empty XDG variable counts as unset and falls back to the default below HOME.
  ScopedEnv data("XDG_DATA_HOME", "");
  // A relative XDG path is ignored, which gives ~/.config.
  ScopedEnv config("XDG_CONFIG_HOME", "relative/ignored");
  // The trailing slash of TMPDIR is dropped, so "/var/tmp/" yields "/var/tmp".
  ScopedEnv tmp("TMPDIR", "/var/tmp/");
  EXPECT_EQ(platform::GetKnownFolder(platform::KnownFolder::AppData), home / ".local/share");
  EXPECT_EQ(platform::GetKnownFolder(platform::KnownFolder::ConfigHome), home / ".config");
  EXPECT_EQ(platform::GetKnownFolder(platform::KnownFolder::Startup), home / ".config/autostart");
  EXPECT_EQ(platform::GetKnownFolder(platform::KnownFolder::Temp), "/var/tmp");
  EXPECT_EQ(platform::GetKnownFolder(platform::KnownFolder::Profile), home.path());
  EXPECT_EQ(platform::GetKnownFolder(platform::KnownFolder::Pictures), home / "Pictures");
  // System-wide folders are fixed paths that do not depend on HOME.
  EXPECT_EQ(platform::GetKnownFolder(platform::KnownFolder::CommonAppData), "/var/lib");
  EXPECT_EQ(platform::GetKnownFolder(platform::KnownFolder::ProgramFiles), "/opt");
  {
    ScopedEnv state("XDG_STATE_HOME", "");
    EXPECT_EQ(platform::GetKnownFolder(platform::KnownFolder::StateHome), home / ".local/state");
    // Product paths append lumora to the XDG folders, and the log folder sits below the state
    // folder.
    EXPECT_EQ(platform::UserSettingsFile(), home / ".config/lumora/config.ini");
    EXPECT_EQ(platform::ProductStateFolder(), home / ".local/state/lumora");
    EXPECT_EQ(platform::ProductLogFolder(), home / ".local/state/lumora/log");
    struct stat st;
    // Asking for the state folder creates it with owner-only permissions 0700.
    ASSERT_EQ(::stat((home / ".local/state/lumora").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // An absolute XDG_STATE_HOME replaces the default. This override and the empty one above last
    // only until the block ends.
    ScopedEnv state2("XDG_STATE_HOME", home / "st");
    EXPECT_EQ(platform::ProductStateFolder(), home / "st/lumora");
  }

  // user-dirs.dirs is read for folders the environment does not set. Comment lines are skipped,
  // $HOME is expanded, non-ASCII names survive and a trailing slash is dropped.
  lumora_test::WriteFile(
      home / ".config/user-dirs.dirs",
      "# written by xdg-user-dirs-update\nXDG_PICTURES_DIR=\"$HOME/图片\"\nXDG_DESKTOP_DIR=\"/srv/desk/\"\n");
  EXPECT_EQ(platform::GetKnownFolder(platform::KnownFolder::Pictures), home / "图片");
  EXPECT_EQ(platform::GetKnownFolder(platform::KnownFolder::Desktop), "/srv/desk");
  // Folders not named in the file keep their default below HOME.
  EXPECT_EQ(platform::GetKnownFolder(platform::KnownFolder::Music), home / "Music");

  // LocalAppData follows XDG_DATA_HOME just as AppData does.
  ScopedEnv data2("XDG_DATA_HOME", home / "data");
  EXPECT_EQ(platform::GetKnownFolder(platform::KnownFolder::LocalAppData), home / "data");
  EXPECT_EQ(::access((home / "data").c_str(), F_OK), 0);  // created like the shell folder

  // With XDG_RUNTIME_DIR empty, a fallback runtime folder is used. It must exist, have mode 0700
  // and belong to the current user.
  ScopedEnv runtime("XDG_RUNTIME_DIR", "");
  std::string rt = platform::GetKnownFolder(platform::KnownFolder::RuntimeDir);
  struct stat st;
  ASSERT_EQ(::stat(rt.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(st.st_uid, ::getuid());
}

// The package ships a marker file in the program directory; nothing else counts.
TEST(Folders, PackageManagedProgramDirectory) {
  TempDir dir;
  EXPECT_FALSE(platform::IsPackageManaged(dir.path()));
  // An empty directory path is never package managed.
  EXPECT_FALSE(platform::IsPackageManaged(""));
  ::mkdir((dir / platform::kPackageMarkerName).c_str(), 0755);  // a folder of that name is no marker
  EXPECT_FALSE(platform::IsPackageManaged(dir.path()));
  TempDir packaged;
  lumora_test::WriteFile(packaged / platform::kPackageMarkerName, "");
  EXPECT_TRUE(platform::IsPackageManaged(packaged.path()));
}

TEST(Folders, ProgramAndModuleDirectories) {
  std::string exe = platform::ProgramPath();
  // The program path names the running test binary itself.
  EXPECT_EQ(exe.substr(exe.rfind('/') + 1), "platform_system_test");
  EXPECT_EQ(platform::ProgramDirectory(), exe.substr(0, exe.rfind('/')));
  // An address inside platform code resolves to the module holding it, and that module is expected
  // in the program's own directory.
  EXPECT_EQ(platform::ModuleDirectory(reinterpret_cast<const void*>(&platform::GetOsName)),
            platform::ProgramDirectory());
}

TEST(Services, BaseAddressesFromEnvironment) {
  // Empty overrides give the built-in local default base address.
  ScopedEnv all("LUMORA_SERVER_URL", "");
  ScopedEnv update("LUMORA_UPDATE_URL", "");
  EXPECT_EQ(platform::ServiceBaseUrl(platform::Service::Catalogue), "http://127.0.0.1:8480/");
  ScopedEnv all2("LUMORA_SERVER_URL", "http://127.0.0.1:9000");
  ScopedEnv update2("LUMORA_UPDATE_URL", "http://127.0.0.1:9001/u/");
  EXPECT_EQ(platform::ServiceBaseUrl(platform::Service::Ads), "http://127.0.0.1:9000/");
  // The update service uses its own variable, kept as given including its path.
  EXPECT_EQ(platform::ServiceBaseUrl(platform::Service::Update), "http://127.0.0.1:9001/u/");
}

TEST(Debug, LinesGoToTheDebugLog) {
  TempDir dir;
  ScopedEnv log("LUMORA_DEBUG_LOG", dir / "debug.log");
  // Each call appends one line. UTF-16 text is stored as UTF-8 without doubling its own trailing
  // line feed, and DebugOutputF formats like printf.
  platform::DebugOutput("Lumora:first");
  platform::DebugOutput(std::u16string_view(u"Lumora:第二\n"));
  platform::DebugOutputF("Lumora:DllStatisticSoftStart failed,err:%d", -1);
  EXPECT_EQ(lumora_test::ReadFile(dir / "debug.log"),
            "Lumora:first\nLumora:第二\nLumora:DllStatisticSoftStart failed,err:-1\n");
}

// Where a debug line shows, for each kind of standard error and LUMORA_DEBUG.
struct StderrCase {
  // Used as the test-name suffix by the instantiation below.
  const char* name;
  bool terminal;          // standard error is a terminal (else a pipe, as the journal is)
  const char* debugFlag;  // LUMORA_DEBUG, nullptr: unset
  // Whether both lines are expected on standard error.
  bool shown;
};

// The fixture adds nothing; it only carries StderrCase parameters.
class DebugStderr : public ::testing::TestWithParam<StderrCase> {};

// Runs the writers in a child whose standard error is a pipe or a terminal and
// returns what arrived there.
std::string StderrOfChild(const StderrCase& c, const std::string& logPath) {
  int reader = -1, writer = -1;
  if (c.terminal) {
    // For a terminal, the child writes to the pseudo-terminal's slave end and the parent reads its
    // master end.
    if (::openpty(&reader, &writer, nullptr, nullptr, nullptr) != 0) return "openpty failed";
  } else {
    int fds[2];
    if (::pipe(fds) != 0) return "pipe failed";
    reader = fds[0];
    writer = fds[1];
  }
  pid_t pid = ::fork();
  // Only the child changes its environment and standard error, so the test process itself is left
  // untouched.
  if (pid == 0) {
    ::dup2(writer, STDERR_FILENO);
    if (c.debugFlag) ::setenv("LUMORA_DEBUG", c.debugFlag, 1);
    else ::unsetenv("LUMORA_DEBUG");
    ::setenv("LUMORA_DEBUG_LOG", logPath.c_str(), 1);
    platform::DebugOutput("Lumora:plain");
    // The signal-safe writer is prepared before the signal-safe line is written.
    platform::PrepareSignalSafeDebugOutput();
    platform::DebugOutputSignalSafe("Lumora:from a handler");
    ::_exit(0);
  }
  ::close(writer);
  int status = 0;
  ::waitpid(pid, &status, 0);
  std::string out;
  char buf[256];
  pollfd p{reader, POLLIN, 0};
  // The parent closed its writing end, so once the child has exited, a pipe read returns end of
  // file and a pseudo-terminal read fails, and either ends the loop. The 200 ms poll time-out also
  // stops it when nothing more arrives.
  while (::poll(&p, 1, 200) > 0) {
    ssize_t n = ::read(reader, buf, sizeof buf);
    if (n <= 0) break;
    out.append(buf, size_t(n));
  }
  ::close(reader);
  return out;
}

TEST_P(DebugStderr, StandardErrorOnlyWhenAskedOrATerminal) {
  const StderrCase& c = GetParam();
  TempDir dir;
  std::string out = StderrOfChild(c, dir / "debug.log");
  // These checks use find rather than equality, since a terminal may turn each line feed into a
  // carriage return and line feed.
  if (c.shown) {
    EXPECT_NE(out.find("Lumora:plain"), std::string::npos) << out;
    EXPECT_NE(out.find("Lumora:from a handler"), std::string::npos) << out;
  } else {
    // In the quiet cases nothing at all may reach standard error.
    EXPECT_EQ(out, "");
  }
  // The debug log gets every line either way.
  EXPECT_EQ(lumora_test::ReadFile(dir / "debug.log"), "Lumora:plain\nLumora:from a handler\n");
}

// With a pipe, LUMORA_DEBUG=0 stays quiet like an unset variable while 1 shows the lines. A
// terminal shows them even with the variable unset.
INSTANTIATE_TEST_SUITE_P(Targets, DebugStderr,
                         ::testing::Values(StderrCase{"PipeQuiet", false, nullptr, false},
                                           StderrCase{"PipeDebugZero", false, "0", false},
                                           StderrCase{"PipeDebugOne", false, "1", true},
                                           StderrCase{"Terminal", true, nullptr, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
