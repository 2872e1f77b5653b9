// Fuzzes the reader of the ad server's answer: any bytes give a configuration,
// "empty" or "invalid", never a crash, and only usable addresses come out.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "adservice/ADConfig.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string answer(reinterpret_cast<const char*>(data), size);
  orinad::ADConfiguration config;
  if (orinad::ParseADConfiguration(answer, &config) != orinad::ParseResult::Config) return 0;
  if (config.ss < 0 || config.ti < 0 || config.adt < 0) std::abort();
  for (const std::wstring& url : config.urls) {
    if (url.empty() || url.size() > orinad::kMaxAdUrlLength) std::abort();
    if (url.rfind(L"http://", 0) != 0 && url.rfind(L"https://", 0) != 0) std::abort();
  }
  return 0;
}
