// Fuzzes what reaches the statistics library from outside: node arrays handed
// to DllSetTermOperation (turned into JSON) and server answers (ret_code and
// server information).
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

  const std::size_t count = std::min<std::size_t>(size / sizeof(_tagTermOperationNode), 64);
  if (count > 0) {
    operation::NodeList nodes(count);
    std::memcpy(nodes.data(), data, count * sizeof(_tagTermOperationNode));
    Poco::JSON::Array::Ptr records = new Poco::JSON::Array;
    records->add(operation::RecordToJson(nodes, "0123456789abcdef0123456789abcdef"));
    operation::ReportBody(records);
  }
  return 0;
}
