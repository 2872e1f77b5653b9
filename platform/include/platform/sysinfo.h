// System facts: OS version and name, adapters, disks, processor, volume, space.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

struct OsVersion {
  int major = 0;  // kernel major
  int minor = 0;  // kernel minor
  int build = 0;  // kernel patch level
};
OsVersion GetOsVersion();
// PRETTY_NAME of /etc/os-release ("Debian GNU/Linux 12 (bookworm)"), else "Linux".
std::string GetOsName();
bool Is64BitOs();
std::string GetComputerName();
std::string GetUserName();

constexpr int kAdapterTypeEthernet = 1;  // ARPHRD_ETHER

struct NetworkAdapter {
  std::string name;               // "eth0"
  std::string description;        // driver / device name where known, else the name
  std::vector<std::uint8_t> mac;  // empty when the adapter has none
  int type = 0;                   // ARPHRD_* of /sys/class/net/*/type
  bool physical = false;          // has a /sys/class/net/*/device link
  bool up = false;
  std::vector<std::string> ipv4;
};
std::vector<NetworkAdapter> GetNetworkAdapters();

struct DiskInfo {
  std::string device;  // "sda", "nvme0n1", "vda"
  std::string serial;  // udev ID_SERIAL_SHORT or sysfs serial; may be empty
  std::string model;   // udev ID_MODEL or sysfs model; may be empty
  bool removable = false;
};
// Whole disks (no partitions, loops or ram disks), in /sys/block order.
std::vector<DiskInfo> GetDisks();

struct CpuSignature {
  std::uint32_t leaf0[4] = {0, 0, 0, 0};  // eax, ebx, ecx, edx of cpuid leaf 0
  std::uint32_t leaf1[4] = {0, 0, 0, 0};  // eax, ebx, ecx, edx of cpuid leaf 1
  std::string vendor;                     // "GenuineIntel"
};
CpuSignature GetCpuSignature();

struct VolumeInfo {
  std::string device;        // "/dev/vda1"
  std::string mountPoint;    // "/"
  std::string fsType;        // "ext4"
  std::string uuid;          // filesystem UUID, empty when unknown
  std::string label;         // filesystem label, empty when none
  std::uint32_t serial = 0;  // 32-bit serial: the first 8 hex digits of the UUID
};
// The volume holding `path`. False when it cannot be found.
bool GetVolumeInfo(const std::string& path, VolumeInfo* info);

// statvfs: f_bavail for "available to the user". False when the path is unknown.
bool GetDiskFreeSpace(const std::string& path, std::uint64_t* availableToUser, std::uint64_t* total = nullptr,
                      std::uint64_t* freeTotal = nullptr);

// strerror text of an errno value, without line breaks.
std::string SystemErrorText(int code);

}  // namespace platform
