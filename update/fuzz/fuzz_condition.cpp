// Conditions of data files, evaluated against an imaginary set of files.
#include <cstddef>
#include <cstdint>
#include <string>

#include "update_condition.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  update::ConditionProbe probe;
  probe.expand = [](const std::string& p) { return p; };
  probe.exists = [](const std::string& p) { return !p.empty() && (p.size() % 3) != 0; };
  probe.md5 = [](const std::string& p) {
    return p.size() % 2 ? std::string("D41D8CD98F00B204E9800998ECF8427E") : std::string();
  };
  probe.version = [](const std::string& p) { return p.size() % 5 ? std::string("1.0.0.2") : std::string(); };
  update::EvaluateCondition(text, probe);
  const size_t half = text.size() / 2;
  update::CompareVersions(text.substr(0, half), text.substr(half));
  return 0;
}
