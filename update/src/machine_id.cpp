/*
 * Gathers hardware facts from the platform layer and lays them into a byte buffer in fixed order:
 * adapter addresses, disk serials and models, then processor registers. Each byte is written as
 * decimal text, the volume serial and label are appended, and the result is hashed with MD5.
 */
#include "machine_id.h"

#include <Poco/MD5Engine.h>

#include "platform/encoding.h"
#include "platform/folders.h"
#include "text_util.h"

namespace update {

namespace {

constexpr size_t kBufferSize = 4096;
constexpr size_t kDiskLimit = 1024;
constexpr size_t kAllowedDiskBuffer = 152;
constexpr size_t kSerialField = 20;
constexpr size_t kModelField = 40;
constexpr int kMaxDrives = 4;

// A fixed-width identify field: at most `width` bytes, trailing blanks cut.
void AppendField(std::vector<std::uint8_t>* buffer, const std::string& value, size_t width) {
  // Trailing spaces and NULs are cut, so a serial "AB12" padded with spaces adds only the 4 bytes
  // of AB12.
  std::string field = value.substr(0, width);
  while (!field.empty() && (field.back() == ' ' || field.back() == '\0')) field.pop_back();
  buffer->insert(buffer->end(), field.begin(), field.end());
}

}  // namespace

MachineFacts CollectMachineFacts() {
  MachineFacts facts;
  for (const platform::NetworkAdapter& adapter : platform::GetNetworkAdapters()) {
    if (!adapter.mac.empty()) facts.adapterAddresses.push_back(adapter.mac);
  }
  facts.disks = platform::GetDisks();
  facts.cpu = platform::GetCpuSignature();
  platform::VolumeInfo volume;
  if (platform::GetVolumeInfo(platform::GetKnownFolder(platform::KnownFolder::System), &volume)) {
    facts.volumeKnown = true;
    facts.volumeSerial = volume.serial;
    facts.volumeLabel = volume.label;
  }
  return facts;
}

std::string MachineIdText(const MachineFacts& facts) {
  std::vector<std::uint8_t> buffer;
  for (const auto& mac : facts.adapterAddresses) {
    // Addresses are added whole; the first one that would bring the buffer to 4096 bytes or more
    // ends the list.
    if (buffer.size() + mac.size() >= kBufferSize) break;
    buffer.insert(buffer.end(), mac.begin(), mac.end());
  }
  const size_t diskStart = buffer.size();
  int drive = 0;
  for (const platform::DiskInfo& disk : facts.disks) {
    if (drive++ >= kMaxDrives) break;
    // Only the first four disks count, and this room check covers only the serial's width.
    if (buffer.size() + kSerialField > kDiskLimit) break;
    AppendField(&buffer, disk.serial, kSerialField);
    AppendField(&buffer, disk.model, kModelField);
  }
  // The check counts the adapter bytes too: with two 6-byte addresses and disk fields bringing the
  // total to 160, the disk part is dropped and 40 zero bytes take its place.
  if (buffer.size() > kAllowedDiskBuffer) {
    buffer.resize(diskStart);
    buffer.insert(buffer.end(), 40, 0);
  }
  const std::uint32_t edx = facts.cpu.leaf1[3];
  // Each register goes in as little-endian bytes.
  for (int i = 0; i < 4; ++i) buffer.push_back(static_cast<std::uint8_t>(edx >> (8 * i)));
  // Vendor text: leaf 0's EBX, EDX, ECX.
  const std::uint32_t regs[3] = {facts.cpu.leaf0[1], facts.cpu.leaf0[3], facts.cpu.leaf0[2]};
  for (std::uint32_t r : regs) {
    for (int i = 0; i < 4; ++i) buffer.push_back(static_cast<std::uint8_t>(r >> (8 * i)));
  }
  std::string text;
  text.reserve(buffer.size() * 3 + 64);
  // Bytes become decimal digits with no separator: bytes 10 and 1 give "101".
  for (std::uint8_t b : buffer) text += std::to_string(b);
  if (facts.volumeKnown) {
    text += "--" + std::to_string(facts.volumeSerial) + "--" + facts.volumeLabel.substr(0, 11);
  } else {
    text += "--0--unknow volume name";
  }
  return text;
}

std::string MachineIdFromFacts(const MachineFacts& facts) {
  const std::u16string wide = platform::Utf8ToUtf16(MachineIdText(facts));
  // The digest covers the first half of the UTF-16LE bytes (one byte per character).
  std::string bytes;
  bytes.reserve(wide.size() * 2);
  for (char16_t c : wide) {
    bytes += static_cast<char>(c & 0xFF);
    bytes += static_cast<char>((c >> 8) & 0xFF);
  }
  // Example: the text "12" gives the bytes '1',0,'2',0, and the digest covers only '1',0.
  bytes.resize(wide.size());
  Poco::MD5Engine md5;
  md5.update(bytes.data(), bytes.size());
  return ToUpperAscii(Poco::DigestEngine::digestToHex(md5.digest()));
}

std::string MachineId() { return MachineIdFromFacts(CollectMachineFacts()); }

}  // namespace update
