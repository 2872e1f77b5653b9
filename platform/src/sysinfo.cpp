// System facts from uname, /etc/os-release, /sys, /proc, udev data and cpuid.
#include "platform/sysinfo.h"

#include <arpa/inet.h>
#include <cpuid.h>
#include <dirent.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <limits.h>
#include <net/if.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>

#include "file_util.h"

namespace platform {

using detail::ReadWholeFile;
using detail::Trim;

namespace {

// Reads up to 64 KiB and trims it; any read failure, a missing sysfs attribute included, gives an
// empty string, which callers treat as unknown.
std::string ReadSmall(const std::string& path) {
  std::string text;
  if (!ReadWholeFile(path, &text, nullptr, 1 << 16)) return std::string();
  return std::string(Trim(text));
}

// Skips "." and ".." and sorts, so the disk list, and adapters that only the sysfs listing adds,
// come out in a stable order.
std::vector<std::string> ListDirectory(const std::string& path) {
  std::vector<std::string> names;
  DIR* d = ::opendir(path.c_str());
  if (!d) return names;
  while (struct dirent* e = ::readdir(d)) {
    if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
  }
  ::closedir(d);
  std::sort(names.begin(), names.end());
  return names;
}

// "E:KEY=value" lines of the udev database entry of a block device.
std::map<std::string, std::string> UdevProperties(unsigned major, unsigned minor) {
  std::map<std::string, std::string> props;
  std::string text;
  if (!ReadWholeFile("/run/udev/data/b" + std::to_string(major) + ":" + std::to_string(minor), &text, nullptr,
                     1 << 20)) {
    return props;
  }
  detail::ForEachLine(text, [&](std::string_view line) {
    size_t eq = line.find('=');
    if (line.compare(0, 2, "E:") == 0 && eq != std::string_view::npos) {
      props[std::string(line.substr(2, eq - 2))] = std::string(line.substr(eq + 1));
    }
    return true;
  });
  return props;
}

// Turns sysfs "dev" text such as "8:16" into 8 and 16; empty or malformed text fails.
bool ParseDevNumbers(const std::string& text, unsigned* major, unsigned* minor) {
  return std::sscanf(text.c_str(), "%u:%u", major, minor) == 2;
}

// Decodes the \xHH escapes udev uses in /dev/disk/by-label names.
std::string DecodeUdevName(const std::string& name) {
  std::string out;
  for (size_t i = 0; i < name.size(); ++i) {
    unsigned v;
    // Example: "my\x20disk" becomes "my disk"; i then skips the x and both hex digits.
    if (name[i] == '\\' && i + 3 < name.size() && name[i + 1] == 'x' &&
        std::sscanf(name.c_str() + i + 2, "%2x", &v) == 1) {
      out.push_back(char(v));
      i += 3;
    } else {
      out.push_back(name[i]);
    }
  }
  return out;
}

// Name of the link in `dir` that resolves to `device`.
std::string FindLinkTo(const std::string& dir, const std::string& device) {
  // Compares canonical paths, so "/dev/sda1" matches a link such as "../../sda1". Returns the
  // first match in sorted order, decoded, or "" when the device cannot be resolved or no link
  // matches.
  char want[PATH_MAX];
  if (!::realpath(device.c_str(), want)) return std::string();
  for (const auto& name : ListDirectory(dir)) {
    char got[PATH_MAX];
    if (::realpath((dir + "/" + name).c_str(), got) && std::strcmp(got, want) == 0) return DecodeUdevName(name);
  }
  return std::string();
}

// Decodes the octal escapes of /proc/self/mountinfo ("\040" for a blank).
std::string DecodeMountField(const std::string& field) {
  std::string out;
  for (size_t i = 0; i < field.size(); ++i) {
    if (field[i] == '\\' && i + 3 < field.size() + 0 && field[i + 1] >= '0' && field[i + 1] <= '7') {
      // Example: "\040" gives 0*64 + 4*8 + 0 = 32, a blank.
      out.push_back(char((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0')));
      i += 3;
    } else {
      out.push_back(field[i]);
    }
  }
  return out;
}

// UUID and label straight from an ext2/3/4 superblock, for systems without
// udev links (containers, minimal VMs). Needs read access to the device.
bool ReadExtSuperblock(const std::string& device, std::string* uuid, std::string* label) {
  int fd = ::open(device.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  unsigned char sb[256];
  // The superblock starts 1024 bytes into the device; unless the two signature bytes at 0x38 and
  // 0x39 match, uuid and label are left untouched.
  bool ok = ::pread(fd, sb, sizeof sb, 1024) == ssize_t(sizeof sb) && sb[0x38] == 0x53 && sb[0x39] == 0xEF;
  ::close(fd);
  if (!ok) return false;
  char text[40];
  const unsigned char* u = sb + 0x68;
  // The 16 UUID bytes at 0x68 are printed in order as lower-case 8-4-4-4-12 hex groups.
  std::snprintf(text, sizeof text, "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", u[0], u[1],
                u[2], u[3], u[4], u[5], u[6], u[7], u[8], u[9], u[10], u[11], u[12], u[13], u[14], u[15]);
  *uuid = text;
  // The label field at 0x78 is 16 bytes and need not be NUL-terminated, hence strnlen.
  const char* l = reinterpret_cast<const char*>(sb + 0x78);
  *label = std::string(l, strnlen(l, 16));
  return true;
}

}  // namespace

OsVersion GetOsVersion() {
  OsVersion v;
  struct utsname u;
  // A release such as "5.4.17-generic" gives major 5, minor 4, build 17; fields sscanf cannot read
  // keep OsVersion's defaults.
  if (::uname(&u) == 0) std::sscanf(u.release, "%d.%d.%d", &v.major, &v.minor, &v.build);
  return v;
}

std::string GetOsName() {
  // /usr/lib/os-release is tried only when /etc/os-release cannot be read or yields an empty name;
  // with neither, "Linux" is returned.
  for (const char* path : {"/etc/os-release", "/usr/lib/os-release"}) {
    std::string text;
    if (!ReadWholeFile(path, &text, nullptr, 1 << 16)) continue;
    std::string out;
    detail::ForEachLine(text, [&](std::string_view raw) {
      std::string_view line = Trim(raw);
      if (line.compare(0, 12, "PRETTY_NAME=") != 0) return true;
      std::string_view value = line.substr(12);
      // Example: PRETTY_NAME="My OS 1" gives My OS 1. Matching single or double quotes are
      // stripped, and a backslash makes the next character literal, so \" gives a quote.
      if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
        value = value.substr(1, value.size() - 2);
      }
      for (size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '\\' && i + 1 < value.size()) ++i;
        out.push_back(value[i]);
      }
      // Returning false stops at the first PRETTY_NAME line even when its value is empty.
      return false;
    });
    if (!out.empty()) return out;
  }
  return "Linux";
}

bool Is64BitOs() {
  struct utsname u;
  // If uname fails, this build's pointer width decides; otherwise any machine string containing
  // "64", such as x86_64 or aarch64, counts as 64-bit.
  if (::uname(&u) != 0) return sizeof(void*) == 8;
  return std::strstr(u.machine, "64") != nullptr;
}

std::string GetComputerName() {
  char host[HOST_NAME_MAX + 1] = {0};
  // Passing one byte less than the zero-filled buffer keeps the name terminated even when
  // gethostname truncates it.
  if (::gethostname(host, sizeof host - 1) != 0) return "localhost";
  return host;
}

std::string GetUserName() {
  struct passwd pw;
  struct passwd* result = nullptr;
  std::vector<char> buf(16384);
  // The passwd entry comes first, then $USER, then the numeric uid as text.
  if (::getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &result) == 0 && result && result->pw_name) {
    return result->pw_name;
  }
  std::string user = detail::GetEnv("USER");
  return user.empty() ? std::to_string(::getuid()) : user;
}

std::vector<NetworkAdapter> GetNetworkAdapters() {
  std::vector<NetworkAdapter> adapters;
  std::map<std::string, size_t> index;
  // Creates each adapter once, keyed by interface name, and reads its sysfs facts on first sight;
  // later calls for the same name, such as one per address family, only return it for adding
  // addresses.
  auto adapterFor = [&](const std::string& name) -> NetworkAdapter& {
    auto it = index.find(name);
    if (it != index.end()) return adapters[it->second];
    index[name] = adapters.size();
    adapters.emplace_back();
    NetworkAdapter& a = adapters.back();
    a.name = name;
    a.description = name;
    std::string sys = "/sys/class/net/" + name;
    // The sysfs type number is stored as is; an unreadable file gives 0.
    a.type = std::atoi(ReadSmall(sys + "/type").c_str());
    struct stat st;
    // Only interfaces with a device link are physical; for them the description becomes the last
    // part of the driver link's target.
    a.physical = ::lstat((sys + "/device").c_str(), &st) == 0;
    if (a.physical) {
      char target[PATH_MAX];
      ssize_t n = ::readlink((sys + "/device/driver").c_str(), target, sizeof target - 1);
      if (n > 0) a.description = detail::BaseName(std::string(target, size_t(n)));
    }
    std::string mac = ReadSmall(sys + "/address");
    unsigned b[6];
    if (std::sscanf(mac.c_str(), "%x:%x:%x:%x:%x:%x", &b[0], &b[1], &b[2], &b[3], &b[4], &b[5]) == 6) {
      // An all-zero address, as loopback reports, leaves mac empty, and so does text that does not
      // parse as six hex bytes.
      bool zero = true;
      for (unsigned x : b) zero = zero && x == 0;
      if (!zero) {
        for (unsigned x : b) a.mac.push_back(std::uint8_t(x));
      }
    }
    a.up = ReadSmall(sys + "/operstate") == "up";
    return a;
  };
  struct ifaddrs* list = nullptr;
  if (::getifaddrs(&list) == 0) {
    for (struct ifaddrs* i = list; i; i = i->ifa_next) {
      if (!i->ifa_name) continue;
      NetworkAdapter& a = adapterFor(i->ifa_name);
      // The adapter is up when operstate says "up" or when an entry has both the up and running
      // flags.
      if (i->ifa_flags & IFF_UP) a.up = a.up || (i->ifa_flags & IFF_RUNNING);
      if (i->ifa_addr && i->ifa_addr->sa_family == AF_INET) {
        char buf[INET_ADDRSTRLEN];
        auto* sin = reinterpret_cast<struct sockaddr_in*>(i->ifa_addr);
        // Only IPv4 addresses are collected, in getifaddrs order; other families only register the
        // adapter.
        if (::inet_ntop(AF_INET, &sin->sin_addr, buf, sizeof buf)) a.ipv4.push_back(buf);
      }
    }
    ::freeifaddrs(list);
  }
  // Interfaces that getifaddrs did not list are added last, in name order, with no addresses.
  for (const auto& name : ListDirectory("/sys/class/net")) adapterFor(name);
  return adapters;
}

std::vector<DiskInfo> GetDisks() {
  std::vector<DiskInfo> disks;
  for (const auto& name : ListDirectory("/sys/block")) {
    std::string sys = "/sys/block/" + name;
    // Loop, ram, device-mapper and other virtual devices have no device link.
    struct stat st;
    // Example: sda with a device link is kept, while loop0, ram0 and zram0 are skipped by name
    // even when they have one.
    if (::stat((sys + "/device").c_str(), &st) != 0) continue;
    if (name.compare(0, 4, "loop") == 0 || name.compare(0, 3, "ram") == 0 || name.compare(0, 4, "zram") == 0) continue;
    DiskInfo d;
    d.device = name;
    d.removable = ReadSmall(sys + "/removable") == "1";
    unsigned major = 0, minor = 0;
    if (ParseDevNumbers(ReadSmall(sys + "/dev"), &major, &minor)) {
      auto props = UdevProperties(major, minor);
      // udev's short serial and model come first, then the sysfs serial files and model attribute;
      // a key udev lacks reads as empty.
      d.serial = props["ID_SERIAL_SHORT"];
      d.model = props["ID_MODEL"];
    }
    if (d.serial.empty()) d.serial = ReadSmall(sys + "/device/serial");
    if (d.serial.empty()) d.serial = ReadSmall(sys + "/serial");
    if (d.model.empty()) d.model = ReadSmall(sys + "/device/model");
    disks.push_back(std::move(d));
  }
  return disks;
}

CpuSignature GetCpuSignature() {
  CpuSignature sig;
#if defined(__x86_64__) || defined(__i386__)
  unsigned a, b, c, d;
  // Leaf 0 returns the vendor text in EBX, EDX, ECX order, so d is copied before c; leaf 1 is
  // stored raw. On other architectures the signature keeps its defaults.
  if (__get_cpuid(0, &a, &b, &c, &d)) {
    sig.leaf0[0] = a;
    sig.leaf0[1] = b;
    sig.leaf0[2] = c;
    sig.leaf0[3] = d;
    char vendor[13];
    std::memcpy(vendor, &b, 4);
    std::memcpy(vendor + 4, &d, 4);
    std::memcpy(vendor + 8, &c, 4);
    vendor[12] = 0;
    sig.vendor = vendor;
  }
  if (__get_cpuid(1, &a, &b, &c, &d)) {
    sig.leaf1[0] = a;
    sig.leaf1[1] = b;
    sig.leaf1[2] = c;
    sig.leaf1[3] = d;
  }
#endif
  return sig;
}

bool GetVolumeInfo(const std::string& path, VolumeInfo* info) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return false;
  // The device number of the path's file system is matched against the major:minor field of each
  // mountinfo line.
  unsigned major = ::major(st.st_dev), minor = ::minor(st.st_dev);
  char resolved[PATH_MAX];
  // realpath resolves symlinks so that the prefix test below sees the real location; if it fails,
  // the path is used as given.
  std::string real = ::realpath(path.c_str(), resolved) ? resolved : path;
  std::string text;
  if (!ReadWholeFile("/proc/self/mountinfo", &text, nullptr, 16 << 20)) return false;
  // Fields: id parent major:minor root mount-point options ... - fstype source super-options
  bool found = false;
  detail::ForEachLine(text, [&](std::string_view line) {
    std::vector<std::string> fields;
    size_t p = 0;
    while (p < line.size()) {
      size_t q = line.find(' ', p);
      if (q == std::string_view::npos) q = line.size();
      fields.emplace_back(line.substr(p, q - p));
      p = q + 1;
    }
    auto dash = std::find(fields.begin(), fields.end(), "-");
    // A usable line has at least five fields and a "-" separator followed by both fstype and
    // source.
    if (fields.size() < 5 || dash == fields.end() || dash + 2 >= fields.end()) return true;
    unsigned ma, mi;
    if (!ParseDevNumbers(fields[2], &ma, &mi) || ma != major || mi != minor) return true;
    // Of the mounts of this device, the deepest one holding the path; the last (on top) among equals.
    std::string mountPoint = DecodeMountField(fields[4]);
    // Example: for /home/a/x, the mount points /, /home and /home/a hold the path but /ho does
    // not, because the next character must be '/' or the end.
    bool holds = mountPoint == "/" || (real.compare(0, mountPoint.size(), mountPoint) == 0 &&
                                       (real.size() == mountPoint.size() || real[mountPoint.size()] == '/'));
    if (!holds || (found && mountPoint.size() < info->mountPoint.size())) return true;
    info->mountPoint = mountPoint;
    info->fsType = *(dash + 1);
    info->device = DecodeMountField(*(dash + 2));
    found = true;
    return true;
  });
  if (!found) return false;
  // The UUID and label come first from udev, then from /dev/disk links for a device path, then
  // from an ext superblock when the UUID is still empty, which also replaces any label found so
  // far.
  info->uuid.clear();
  info->label.clear();
  auto props = UdevProperties(major, minor);
  info->uuid = props["ID_FS_UUID"];
  info->label = props["ID_FS_LABEL"];
  if (info->uuid.empty() && !info->device.empty() && info->device[0] == '/') {
    info->uuid = FindLinkTo("/dev/disk/by-uuid", info->device);
  }
  if (info->label.empty() && !info->device.empty() && info->device[0] == '/') {
    info->label = FindLinkTo("/dev/disk/by-label", info->device);
  }
  if (info->uuid.empty() && info->fsType.compare(0, 3, "ext") == 0 && !info->device.empty() && info->device[0] == '/') {
    ReadExtSuperblock(info->device, &info->uuid, &info->label);
  }
  std::string hex;
  // The serial is the first 8 hex digits of the UUID, dashes skipped: "1a2b-3c4d" gives
  // 0x1A2B3C4D; fewer than 8 digits give 0.
  for (char c : info->uuid) {
    if (std::isxdigit(static_cast<unsigned char>(c))) hex.push_back(c);
    if (hex.size() == 8) break;
  }
  info->serial = hex.size() == 8 ? std::uint32_t(std::stoul(hex, nullptr, 16)) : 0;
  return true;
}

bool GetDiskFreeSpace(const std::string& path, std::uint64_t* availableToUser, std::uint64_t* total,
                      std::uint64_t* freeTotal) {
  struct statvfs s;
  if (::statvfs(path.c_str(), &s) != 0) return false;
  // Block counts are in f_frsize units, and f_bsize is used only when it is 0. Example: 1000
  // available blocks of 4096 bytes give 4096000; any output pointer may be null.
  std::uint64_t unit = s.f_frsize ? s.f_frsize : s.f_bsize;
  if (availableToUser) *availableToUser = std::uint64_t(s.f_bavail) * unit;
  if (total) *total = std::uint64_t(s.f_blocks) * unit;
  if (freeTotal) *freeTotal = std::uint64_t(s.f_bfree) * unit;
  return true;
}

std::string SystemErrorText(int code) {
  char buf[256];
  // This is the GNU strerror_r, which returns a pointer to buf or to a static text; line breaks
  // become blanks and the result is trimmed.
  const char* text = ::strerror_r(code, buf, sizeof buf);
  std::string out = text ? text : "";
  for (char& c : out) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  return std::string(Trim(out));
}

}  // namespace platform
