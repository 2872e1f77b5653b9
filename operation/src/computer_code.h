// The machine's computer code: MD5 of the first fixed disk's model and serial,
// the chosen network adapter's MAC text and the processor text.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/sysinfo.h"

namespace operation {

class OperationLog;

struct DiskEntry {
  std::string serial;
  std::string model;
};

// Applies the entry rules in order: an entry whose serial equals one already
// listed is skipped; an entry is kept when the serial's first character or the
// model's twentieth is a letter or digit; at most 20 entries.
std::vector<DiskEntry> SelectDisks(const std::vector<platform::DiskInfo>& disks);
// "%02X-%02X-%02X-%02X-%02X-%02X" of the first physical Ethernet adapter, else
// of the first adapter in the list (loopback left out); empty without one.
std::string ChooseMacText(const std::vector<platform::NetworkAdapter>& adapters);
// "%08X%08X" of EDX then EAX of processor information leaf 1.
std::string ProcessorText(const platform::CpuSignature& cpu);
std::string ComputerCodeFrom(const std::vector<DiskEntry>& disks, const std::string& mac, const std::string& cpu);

// Asks the platform layer for disks, adapters and processor, logs each part,
// returns the code.
std::string ComputeComputerCode(OperationLog& log);
// "%d.%d" of the system's major and minor version.
std::string ComputeSystemVersion(OperationLog& log);

}  // namespace operation
