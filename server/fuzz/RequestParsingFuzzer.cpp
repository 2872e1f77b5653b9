// Feeds arbitrary bytes to the parsers that see request data first: request
// targets, query strings, Range headers and INI text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "FileSender.h"
#include "HttpUtil.h"
#include "IniFile.h"
#include "UpdateApi.h"

using namespace lumora::server;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  try {
    Target t = SplitTarget(text);
    QueryParams q = ParseQuery(t.query);
    (void)ParseIntParam(q, "start", 0);
  } catch (const HttpError&) {
  }
  std::vector<ByteRange> ranges;
  for (uint64_t fileSize : {uint64_t{0}, uint64_t{1}, uint64_t{1000}}) {
    if (ParseRangeHeader(text, fileSize, ranges) == RangeResult::Partial) {
      for (const ByteRange& r : ranges)
        if (r.first > r.last || r.last >= fileSize) __builtin_trap();
    }
  }
  (void)IniFile::Parse(text);
  int cmp = 0;
  (void)CompareVersions(text, "1.0.0.1", cmp);
  return 0;
}
