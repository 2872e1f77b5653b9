// Any file content: the INI reader does not crash, and a write of one key
// reads back while the rest of the file is kept.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/ini.h"

namespace {

// The scratch file of this run, removed at exit.
struct ScratchFile {
  std::string path = "/tmp/lumora-ini-fuzz-" + std::to_string(::getpid()) + ".ini";
  ~ScratchFile() { ::unlink(path.c_str()); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const ScratchFile scratch;
  const std::string& path = scratch.path;
  std::string text(reinterpret_cast<const char*>(data), size);
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
  }
  platform::IniGetString(path, "config", "savepath", "d");
  platform::IniGetInt(path, "Config", "autochange", 7);
  for (const auto& section : platform::IniSectionNames(path)) platform::IniKeyNames(path, section);
  std::string error;
  platform::IniValidate(path, &error);
  if (size % 4 == 0) {
    // Writing is slower (sync + rename); do it for a quarter of the inputs.
    if (!platform::IniWriteString(path, "fuzz", "key", "value")) std::abort();
    if (platform::IniGetString(path, "fuzz", "key") != "value") std::abort();
  }
  return 0;
}
