// The machine id sent as "hw" with every update query: 32 upper-case hex
// digits of an MD5 over the adapters' addresses, disk serials and models,
// the processor signature and the system volume's serial and label.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/sysinfo.h"

namespace update {

struct MachineFacts {
  std::vector<std::vector<std::uint8_t>> adapterAddresses;
  std::vector<platform::DiskInfo> disks;
  platform::CpuSignature cpu;
  bool volumeKnown = false;
  std::uint32_t volumeSerial = 0;
  std::string volumeLabel;
};

MachineFacts CollectMachineFacts();
// The text the digest is taken over (decimal bytes, "--serial--label").
std::string MachineIdText(const MachineFacts& facts);
std::string MachineIdFromFacts(const MachineFacts& facts);
std::string MachineId();

}  // namespace update
