// Any server answer must parse into records or an error text, never a crash.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/CatalogueParser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string body(reinterpret_cast<const char*>(data), size);
  auto page = lumora::ParseWallpaperPageBody(body);
  if (page.ok && page.total < 1) __builtin_trap();  // a page is only emitted with a total of at least 1
  auto classes = lumora::ParseClassListBody(body);
  (void)classes;
  std::wstring word;
  for (unsigned char c : body) word += static_cast<wchar_t>(c < 0x80 ? c : 0x4E00 + c);
  std::string url;
  lumora::BuildWallpaperUrl("http://127.0.0.1:8480/", 3, word, size % 2 ? 7 : -1, 0, 10, &url);
  return 0;
}
