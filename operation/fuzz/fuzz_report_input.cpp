// Fuzzes what reaches the statistics library from outside: server answers
// (ret_code reading) and node arrays handed to DllSetTermOperation (turned into
// JSON). Each 8 input bytes make one node, so short inputs already build trees.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "http_comm.h"
#include "record_json.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  std::string message;
  operation::ReadRetCode(text, &message);

  operation::NodeList nodes;
  for (std::size_t at = 0; at + 8 <= size && nodes.size() < 128; at += 8) {
    const std::uint8_t* b = data + at;
    _tagTermOperationNode node;
    std::memset(&node, 0, sizeof node);
    node.isContainer = b[0] & 1;
    node.isArray = (b[0] >> 1) & 1;
    node.flags = (b[0] >> 2) & 1;
    node.index = b[1] % 4;
    node.id = b[2] % 16;
    node.parentId = b[3] % 16;
    node.keyNumber = b[4] % 3 == 0 ? 0 : b[4];
    node.keyName[0] = static_cast<char16_t>(b[5] | (b[6] << 8));
    node.value[0] = static_cast<char16_t>(b[6] | (b[7] << 8));
    node.value[1] = static_cast<char16_t>(b[5]);
    nodes.push_back(node);
  }
  if (!nodes.empty()) {
    Poco::JSON::Array::Ptr records = new Poco::JSON::Array;
    records->add(operation::RecordToJson(nodes, (size & 1) ? "0123456789abcdef0123456789abcdef" : ""));
    operation::ReportBody(records);
  }
  return 0;
}
