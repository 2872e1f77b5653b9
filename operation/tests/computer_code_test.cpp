// Computer code rules: disk entries, MAC choice, processor text, the code itself;
// and the reading of server answers.
#include <gtest/gtest.h>

#include "computer_code.h"
#include "crypto.h"
#include "http_comm.h"
#include "operation_log.h"

using namespace operation;

namespace {

platform::DiskInfo Disk(const std::string& serial, const std::string& model, bool removable = false) {
  platform::DiskInfo d;
  d.serial = serial;
  d.model = model;
  d.removable = removable;
  return d;
}

TEST(ComputerCode, DiskEntryRules) {
  std::string modelWithSpaceAt20 = "ABCDEFGHIJKLMNOPQRS TUV";  // 20th character is a space
  std::string modelWithLetterAt20 = "ABCDEFGHIJKLMNOPQRSTUV";
  // Expected: the repeated serial keeps its first model, and the removable disk, the empty disk
  // and the model with a space as its 20th character are left out. This leaves S1 and " S3" in
  // input order.
  auto entries = SelectDisks({
      Disk("S1", "first"),
      Disk("S1", "same serial from a second source"),
      Disk(" S2", modelWithSpaceAt20),   // not listed
      Disk(" S3", modelWithLetterAt20),  // listed by its model
      Disk("USB1", "stick", true),       // removable: not a fixed disk
      Disk("", ""),
  });
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].serial, "S1");
  EXPECT_EQ(entries[0].model, "first");
  EXPECT_EQ(entries[1].serial, " S3");

  std::vector<platform::DiskInfo> many;
  for (int i = 0; i < 30; ++i) many.push_back(Disk("D" + std::to_string(i), "m"));
  // Thirty fixed disks with distinct serials are cut to twenty entries.
  EXPECT_EQ(SelectDisks(many).size(), 20u);
}

platform::NetworkAdapter Adapter(const std::string& name, std::vector<std::uint8_t> mac, int type, bool physical) {
  platform::NetworkAdapter a;
  a.name = name;
  a.description = name;
  a.mac = std::move(mac);
  a.type = type;
  a.physical = physical;
  return a;
}

TEST(ComputerCode, MacChoice) {
  auto lo = Adapter("lo", {0, 0, 0, 0, 0, 0}, 772, false);
  auto virt = Adapter("docker0", {0x02, 0x42, 0xac, 0x11, 0, 2}, 1, false);
  auto phys = Adapter("enp3s0", {0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e}, 1, true);
  auto wifi = Adapter("wlan0", {0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff}, 801, true);
  // The expected texts give the format: upper-case hex bytes joined by hyphens.
  EXPECT_EQ(ChooseMacText({lo, virt, phys}), "00-1A-2B-3C-4D-5E")
      << "physical Ethernet wins over a virtual one listed first";
  EXPECT_EQ(ChooseMacText({lo, virt, wifi}), "02-42-AC-11-00-02") << "else the first adapter (loopback left out)";
  // A loopback adapter alone, or no adapter at all, gives an empty text.
  EXPECT_EQ(ChooseMacText({lo}), "");
  EXPECT_EQ(ChooseMacText({}), "");
}

TEST(ComputerCode, ProcessorTextAndCode) {
  platform::CpuSignature cpu;
  cpu.leaf1[0] = 0x000806EC;  // eax
  cpu.leaf1[3] = 0xBFEBFBFF;  // edx
  // The processor text is edx and then eax of leaf 1, each written as eight upper-case hex digits.
  EXPECT_EQ(ProcessorText(cpu), "BFEBFBFF000806EC");
  std::vector<DiskEntry> disks{{"SER", "MODEL"}, {"OTHER", "X"}};
  // The code is the MD5 of the first disk's model and serial, then the MAC text, then the
  // processor text; the second disk adds nothing.
  EXPECT_EQ(ComputerCodeFrom(disks, "00-1A-2B-3C-4D-5E", "BFEBFBFF000806EC"),
            Md5Hex("MODELSER00-1A-2B-3C-4D-5EBFEBFBFF000806EC"));
  // With no disks and no MAC, only the processor text is hashed.
  EXPECT_EQ(ComputerCodeFrom({}, "", "BFEBFBFF000806EC"), Md5Hex("BFEBFBFF000806EC"));
}

TEST(ComputerCode, SameCodeOnEveryRun) {
  // The log is given a directory that does not exist; the test checks only the returned code.
  OperationLog log("/nonexistent-program-dir");
  std::string first = ComputeComputerCode(log);
  // The code is 32 lowercase hex digits, and a second call on the same machine must return the
  // same code.
  EXPECT_EQ(first.size(), 32u);
  EXPECT_EQ(first.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_EQ(ComputeComputerCode(log), first);
}

TEST(Answers, RetCodeReading) {
  // Expected: an integer ret_code is read, whether given as a number or as a string. A
  // non-integer, null, a missing key, a non-object, a cut-off body or non-JSON text gives -1.
  const std::pair<std::string, int> cases[] = {
      {R"({"ret_code":0})", 0},
      {R"({"ret_code":"0","data":{}})", 0},
      {R"({"ret_code":403,"error_msg":"no"})", 403},
      {R"({"ret_code":"-5"})", -5},
      {R"({"ret_code":"abc"})", -1},
      {R"({"ret_code":1.5})", -1},
      {R"({"ret_code":null})", -1},
      {R"({"other":0})", -1},
      {R"([0])", -1},
      {R"({"ret_code":0)", -1},
      {"", -1},
      {"<html>502</html>", -1},
      {std::string("{\"ret_code\":\0", 13), -1},
  };
  for (const auto& [body, code] : cases) EXPECT_EQ(ReadRetCode(body), code) << body;
  std::string message;
  // The optional second argument receives the answer's error_msg.
  EXPECT_EQ(ReadRetCode(R"({"ret_code":7,"error_msg":"bad signature"})", &message), 7);
  EXPECT_EQ(message, "bad signature");
}

}  // namespace
