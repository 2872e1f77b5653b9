/*
 * Writes and reads the resume trailer that follows the content of an incomplete file, and checks a
 * decoded trailer against that file before its ranges are taken up again. Integers are stored byte
 * by byte, least significant first, whatever the host order is. The mark is the ASCII text widened
 * to UTF-16LE with zero high bytes. DecodeTrailer works backwards from the file's end: mark, then
 * L, then n, then the records. ResumeRanges adds checks of the ranges against contentLength and
 * fileSize, then turns each range into what is still missing.
 */
#include "ResumeTrailer.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace update::downloader {
namespace {

constexpr char kMarkText[] = "546865576F726C64-86C36F73-2C25-4a7d-91EA-F5581018A42D";
// Each character takes two bytes on disk, so the text must be exactly half of kTrailerMarkSize.
static_assert(sizeof(kMarkText) - 1 == kTrailerMarkSize / 2, "mark is 53 UTF-16 units");

void PutU32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
void PutU64(std::uint8_t* p, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
std::uint32_t GetU32(const std::uint8_t* p) {
  std::uint32_t v = 0;
  // Reading from the highest byte down leaves p[0] as the least significant byte.
  for (int i = 3; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}
std::uint64_t GetU64(const std::uint8_t* p) {
  std::uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

void PutMark(std::uint8_t* p) {
  for (std::size_t i = 0; i < kTrailerMarkSize / 2; ++i) {
    p[2 * i] = static_cast<std::uint8_t>(kMarkText[i]);
    p[2 * i + 1] = 0;
  }
}

}  // namespace

// Example: TrailerSize(1) = 4 + 32 + 4 + 106 = 146, and TrailerSize(10) = 474, which is
// kMaxTrailerSize.
std::size_t TrailerSize(std::size_t rangeCount) { return 4 + 32 * rangeCount + 4 + kTrailerMarkSize; }

std::size_t EncodeTrailer(const std::vector<RangeRecord>& ranges, std::uint8_t* out) {
  // Ranges past kMaxRanges are not written, and both n and L count only the written ones.
  const std::size_t n = ranges.size() < kMaxRanges ? ranges.size() : kMaxRanges;
  std::uint8_t* p = out;
  PutU32(p, static_cast<std::uint32_t>(n));
  p += 4;
  for (std::size_t i = 0; i < n; ++i) {
    const RangeRecord& r = ranges[i];
    PutU32(p, static_cast<std::uint32_t>(r.inUse));
    PutU32(p + 4, static_cast<std::uint32_t>(r.done));
    PutU64(p + 8, static_cast<std::uint64_t>(r.start));
    PutU64(p + 16, static_cast<std::uint64_t>(r.end));
    PutU64(p + 24, static_cast<std::uint64_t>(r.received));
    p += 32;
  }
  // L covers the count and the records, so a reader starting at the end can find the start; for n
  // = 2, L = 68.
  PutU32(p, static_cast<std::uint32_t>(4 + 32 * n));
  p += 4;
  PutMark(p);
  return TrailerSize(n);
}

bool DecodeTrailer(const std::uint8_t* tail, std::size_t tailSize, std::vector<RangeRecord>* ranges,
                   std::size_t* trailerSize) {
  // TrailerSize(0) = 114 bytes is the least that can hold a count, an L and a mark.
  if (tailSize < TrailerSize(0)) return false;
  std::uint8_t mark[kTrailerMarkSize];
  PutMark(mark);
  if (std::memcmp(tail + tailSize - kTrailerMarkSize, mark, kTrailerMarkSize) != 0) return false;
  const std::uint32_t l = GetU32(tail + tailSize - kTrailerMarkSize - 4);
  // L must be 4 plus a whole number of records; L = 68 gives n = 2, while L = 70 is rejected.
  if (l < 4 || (l - 4) % 32 != 0) return false;
  const std::size_t n = (l - 4) / 32;
  if (n == 0 || n > kMaxRanges) return false;
  const std::size_t size = TrailerSize(n);
  if (size > tailSize) return false;
  const std::uint8_t* p = tail + tailSize - size;
  // The count at the front must agree with the one derived from L, a second check that this really
  // is a trailer.
  if (GetU32(p) != n) return false;
  p += 4;
  // All checks come before this, so on false the caller's vector is never touched.
  ranges->clear();
  for (std::size_t i = 0; i < n; ++i, p += 32) {
    RangeRecord r;
    r.inUse = static_cast<std::int32_t>(GetU32(p));
    r.done = static_cast<std::int32_t>(GetU32(p + 4));
    r.start = static_cast<std::int64_t>(GetU64(p + 8));
    r.end = static_cast<std::int64_t>(GetU64(p + 16));
    r.received = static_cast<std::int64_t>(GetU64(p + 24));
    ranges->push_back(r);
  }
  *trailerSize = size;
  return true;
}

bool ResumeRanges(const std::uint8_t* tail, std::size_t tailSize, std::int64_t fileSize, std::int64_t contentLength,
                  std::vector<RangeRecord>* ranges, std::int64_t* received) {
  std::vector<RangeRecord> loaded;
  std::size_t trailerSize = 0;
  // The upper bound leaves room to add the trailer size to contentLength without overflow; the
  // file must be exactly content plus trailer.
  if (contentLength < 0 || contentLength > std::numeric_limits<std::int64_t>::max() - 1024 ||
      !DecodeTrailer(tail, tailSize, &loaded, &trailerSize) ||
      fileSize != contentLength + static_cast<std::int64_t>(trailerSize))
    return false;
  for (const RangeRecord& r : loaded) {
    // An end of start - 1 is an empty range; received may not exceed the range's length.
    if (r.start < 0 || r.end < r.start - 1 || r.end >= contentLength || r.received < 0 ||
        r.received > r.end - r.start + 1)
      return false;
  }
  std::vector<RangeRecord> byStart = loaded;
  std::sort(byStart.begin(), byStart.end(),
            [](const RangeRecord& a, const RangeRecord& b) { return a.start < b.start; });
  for (std::size_t i = 1; i < byStart.size(); ++i)
    if (byStart[i].start <= byStart[i - 1].end) return false;
  std::int64_t missing = 0;
  for (RangeRecord& r : loaded) {
    // Example: start 0, end 99, received 40 gives start 40 and 60 missing; received 100 gives
    // start 100 > 99, so the range is done.
    r.start += r.received;  // what each range received is already in the file
    r.received = 0;
    r.done = r.start > r.end ? 1 : 0;
    // Finished ranges stay marked in use and unfinished ones are free again, since no connection
    // holds them after a restart.
    r.inUse = r.done;
    if (!r.done) missing += r.end - r.start + 1;
  }
  *ranges = std::move(loaded);
  *received = contentLength - missing;
  return true;
}

}  // namespace update::downloader
