// The resume trailer comes from a file on disk that anything may have
// damaged; the answer headers come from any server. Neither may crash the
// downloader or yield ranges outside the file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "DownloadConnection.h"
#include "ResumeTrailer.h"
#include "UrlTools.h"

using namespace update::downloader;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 8) return 0;
  std::int64_t contentLength = 0;
  std::memcpy(&contentLength, data, 8);
  data += 8;
  size -= 8;
  std::vector<RangeRecord> ranges;
  std::int64_t received = 0;
  const std::size_t tail = size < kMaxTrailerSize ? size : kMaxTrailerSize;
  // The file size a trailer of `tail` bytes would match, and the input's own size.
  const auto matching = static_cast<std::int64_t>(static_cast<std::uint64_t>(contentLength) + tail);
  for (const std::int64_t fileSize : {matching, static_cast<std::int64_t>(size)}) {
    if (ResumeRanges(data + size - tail, tail, fileSize, contentLength, &ranges, &received)) {
      if (received < 0 || received > contentLength) std::abort();
      for (const auto& r : ranges)
        if (!r.done && (r.start < 0 || r.end >= contentLength || r.start > r.end)) std::abort();
    }
  }
  const std::string text(reinterpret_cast<const char*>(data), size);
  ResponseHeaders headers;
  headers.Parse(text.data(), text.size());
  DispositionFileName(text);
  IsDownloadableUrl(text);
  const std::string name = FileNameFromUrl(text);
  if (name == "." || name == ".." || name.find('/') != std::string::npos) std::abort();
  return 0;
}
