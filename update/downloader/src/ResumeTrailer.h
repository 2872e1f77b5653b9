// The resume trailer that follows the content area of an incomplete file:
//   uint32 n | n range records of 32 bytes | uint32 L = 4 + 32n | 106-byte mark
// all little-endian; the mark is a fixed UTF-16LE text without terminator.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace update::downloader {

// One byte range of the file; also its on-disk record.
struct RangeRecord {
  std::int32_t inUse = 0;     // taken by a connection (or finished)
  std::int32_t done = 0;      // every byte of it is in the file
  std::int64_t start = 0;     // first offset
  std::int64_t end = 0;       // last offset, inclusive
  std::int64_t received = 0;  // bytes written from `start` on
};
static_assert(sizeof(RangeRecord) == 32, "the range record is 32 bytes on disk");

constexpr std::size_t kMaxRanges = 10;
constexpr std::size_t kTrailerMarkSize = 106;
constexpr std::size_t kMaxTrailerSize = 4 + 32 * kMaxRanges + 4 + kTrailerMarkSize;

std::size_t TrailerSize(std::size_t rangeCount);
// Writes the trailer for `ranges` (at most kMaxRanges) into `out`
// (kMaxTrailerSize bytes); returns its size.
std::size_t EncodeTrailer(const std::vector<RangeRecord>& ranges, std::uint8_t* out);
// Looks for a trailer at the end of `tail` (the last bytes of a file, up to
// kMaxTrailerSize). True with the ranges and the trailer's size when the mark,
// L and n agree.
bool DecodeTrailer(const std::uint8_t* tail, std::size_t tailSize, std::vector<RangeRecord>* ranges,
                   std::size_t* trailerSize);

// The ranges to go on with when a file of `fileSize` bytes ends with a trailer
// (in `tail`, its last bytes) written for `contentLength` bytes of content:
// each range starts after what it had received, finished ranges are done.
// False when the trailer does not describe this file (other length, ranges
// outside the content or overlapping): the download then starts over.
bool ResumeRanges(const std::uint8_t* tail, std::size_t tailSize, std::int64_t fileSize, std::int64_t contentLength,
                  std::vector<RangeRecord>* ranges, std::int64_t* received);

}  // namespace update::downloader
