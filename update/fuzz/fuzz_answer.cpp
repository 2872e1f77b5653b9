// Answers of the update server: any bytes must parse or fail cleanly.
#include <cstddef>
#include <cstdint>
#include <string>

#include "update_response.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  update::UpdateResponse response;
  std::string error;
  const bool ok =
      update::ParseUpdateResponse(std::string(reinterpret_cast<const char*>(data), size), &response, &error);
  if (!ok && response.state != -1) __builtin_trap();
  update::ValidatePackage(response);
  return 0;
}
