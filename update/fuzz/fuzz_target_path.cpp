// Target folders of data files from an answer: any text either is refused or
// resolves below the program directory or below the folder of the macro
// it begins with; never anywhere through "..".
#include <cstddef>
#include <cstdint>
#include <string>

#include "update_paths.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool once = [] {
    update::SetProgramDirForTesting("/nonexistent/lumora-fuzz");
    return true;
  }();
  (void)once;
  const std::string raw(reinterpret_cast<const char*>(data), size);
  if (raw.find('\0') != std::string::npos || !update::IsSafeTargetPath(raw)) return 0;
  const std::string resolved = update::LexicalPath(update::ResolveProductPath(raw));
  if (update::HasParentStep(resolved)) __builtin_trap();
  if (raw.rfind("${", 0) != 0 && !resolved.empty() && resolved.rfind("/nonexistent/lumora-fuzz/", 0) != 0 &&
      resolved != "/nonexistent/lumora-fuzz")
    __builtin_trap();
  return 0;
}
