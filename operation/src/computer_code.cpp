/*
 * Builds the machine's computer code from three platform readings. SelectDisks filters the disk
 * list, ChooseMacText formats one adapter's MAC, and ProcessorText formats the processor
 * signature. ComputerCodeFrom then hashes their concatenation with MD5. ComputeComputerCode runs
 * these steps in that order and logs each part, while ComputeSystemVersion formats the OS version.
 * Nothing is kept between calls, so each call reads the platform afresh.
 */
#include "computer_code.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "crypto.h"
#include "operation_log.h"

namespace operation {
namespace {

constexpr int kArphrdLoopback = 772;

std::string TrimRight(std::string text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
  return text;
}

bool IsAlnum(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }

}  // namespace

std::vector<DiskEntry> SelectDisks(const std::vector<platform::DiskInfo>& disks) {
  std::vector<DiskEntry> entries;
  for (const auto& disk : disks) {
    // The cap is checked before any filtering, so at most 20 entries are returned however long the
    // input is.
    if (entries.size() >= 20) break;
    if (disk.removable) continue;  // only fixed disks
    // Each field is cut to 1023 bytes and then trimmed, and the duplicate test below compares
    // these trimmed serials.
    DiskEntry entry{TrimRight(disk.serial.substr(0, 1023)), TrimRight(disk.model.substr(0, 1023))};
    bool seen =
        std::any_of(entries.begin(), entries.end(), [&](const DiskEntry& e) { return e.serial == entry.serial; });
    if (seen) continue;
    // Both checks read the raw, untrimmed strings, so a model shorter than 20 bytes can only pass
    // through its serial.
    bool serialOk = !disk.serial.empty() && IsAlnum(disk.serial[0]);
    bool modelOk = disk.model.size() >= 20 && IsAlnum(disk.model[19]);
    if (serialOk || modelOk) entries.push_back(entry);
  }
  return entries;
}

std::string ChooseMacText(const std::vector<platform::NetworkAdapter>& adapters) {
  const platform::NetworkAdapter* chosen = nullptr;
  for (const auto& adapter : adapters) {
    if (adapter.physical && adapter.type == platform::kAdapterTypeEthernet && adapter.mac.size() == 6) {
      chosen = &adapter;
      break;
    }
  }
  // Fallback: the first adapter of any type whose type differs from kArphrdLoopback. Its MAC may
  // be shorter than six bytes, in which case the text below is empty.
  if (!chosen) {
    for (const auto& adapter : adapters) {
      if (adapter.type != kArphrdLoopback) {
        chosen = &adapter;
        break;
      }
    }
  }
  if (!chosen || chosen->mac.size() < 6) return {};
  char text[32];
  const auto& m = chosen->mac;
  // Six bytes print as 17 characters, such as 00-1A-2B-3C-4D-5E, well inside the 32-byte buffer.
  std::snprintf(text, sizeof text, "%02X-%02X-%02X-%02X-%02X-%02X", m[0], m[1], m[2], m[3], m[4], m[5]);
  return text;
}

std::string ProcessorText(const platform::CpuSignature& cpu) {
  char text[32];
  // Two 32-bit words become 16 uppercase hex digits, with the fourth element of leaf1 first and
  // then the first element.
  std::snprintf(text, sizeof text, "%08X%08X", cpu.leaf1[3], cpu.leaf1[0]);
  return text;
}

std::string ComputerCodeFrom(const std::vector<DiskEntry>& disks, const std::string& mac, const std::string& cpu) {
  std::string text;
  // Only the first selected disk counts, model before serial. With no disks the hash covers just
  // mac + cpu.
  if (!disks.empty()) text = disks.front().model + disks.front().serial;
  return Md5Hex(text + mac + cpu);
}

std::string ComputeComputerCode(OperationLog& log) {
  std::vector<DiskEntry> disks = SelectDisks(platform::GetDisks());
  for (size_t i = 0; i < disks.size(); ++i)
    log.Write("Dis===[%d]:SerialNumber[%s]ModelNumber[%s]", static_cast<int>(i + 1), disks[i].serial.c_str(),
              disks[i].model.c_str());
  std::string mac = ChooseMacText(platform::GetNetworkAdapters());
  log.Write("Mac===Mac[%s]", mac.c_str());
  std::string cpu = ProcessorText(platform::GetCpuSignature());
  log.Write("Cpu===Cpu[%s]", cpu.c_str());
  std::string code = ComputerCodeFrom(disks, mac, cpu);
  log.Write("ComputerCode[%s]", code.c_str());
  return code;
}

std::string ComputeSystemVersion(OperationLog& log) {
  platform::OsVersion version = platform::GetOsVersion();
  log.Write("System Ver[%d,%d]", version.major, version.minor);
  // For example, major 10 and minor 0 give "10.0".
  return std::to_string(version.major) + "." + std::to_string(version.minor);
}

}  // namespace operation
