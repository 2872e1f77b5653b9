// Package manifests ("updatejson.txt"): any bytes must parse or fail cleanly.
#include <cstddef>
#include <cstdint>
#include <string>

#include "update_manifest.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  update::UpdateManifest manifest;
  update::ParseManifest(std::string(reinterpret_cast<const char*>(data), size), &manifest);
  return 0;
}
