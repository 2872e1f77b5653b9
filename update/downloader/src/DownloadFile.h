// The local file of one download and its byte ranges.
//
// Range mode (the server supports ranges): the file is pre-sized to the
// content length, data land at their range's offset and every write is
// followed by the updated resume trailer, so the file can be resumed after
// any stop. Stream mode: the file is rewritten from its start and data are
// appended. Data are gathered per range up to kWriteBuffer bytes before they
// are written; the trailer only ever counts bytes that are in the file.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "ResumeTrailer.h"

namespace update::downloader {

class DownloadFile {
 public:
  // A range is only split while more than this is left of it.
  static constexpr std::int64_t kSplitThreshold = 0x40000;
  static constexpr std::size_t kWriteBuffer = 128 * 1024;

  DownloadFile() = default;
  ~DownloadFile();  // closes without touching the trailer
  DownloadFile(const DownloadFile&) = delete;
  DownloadFile& operator=(const DownloadFile&) = delete;

  // Opens for reading and writing, creating a missing file. False with errno
  // in *error.
  bool Open(const std::string& path, int* error);
  bool IsOpen() const { return fd_ >= 0; }
  // Current size of the file on disk (-1 when unknown).
  std::int64_t SizeOnDisk() const;

  // Range mode. Reloads the ranges of a trailer written for the same content
  // length (each range's start advanced by what it had received); otherwise
  // one range over the whole file and the file pre-sized. Returns the bytes
  // already in the file through *received.
  bool PrepareRanges(std::int64_t contentLength, std::int64_t* received, int* error);
  // Stream mode: empties the file.
  bool PrepareStream(int* error);
  bool IsRangeMode() const { return rangeMode_; }

  // First range not in use; else splits the range with most bytes left when
  // more than kSplitThreshold are left (the new range takes the upper half).
  // -1 when no range can be had.
  int TakeRange();
  // Both write what the range gathered; false with errno in *error.
  bool ReleaseRange(int index, int* error);
  bool FinishRange(int index, int* error);      // done when all its bytes are in
  std::int64_t RangePosition(int index) const;  // next offset to receive
  std::int64_t RangeEnd(int index) const;
  std::size_t RangeCount() const { return ranges_.size(); }
  // Bytes still missing over all ranges.
  std::int64_t Remaining() const;

  // Takes data for the range's position (never past its end). Returns the
  // bytes taken, or -1 with errno in *error.
  std::int64_t WriteRange(int index, const char* data, std::size_t size, int* error);
  bool Append(const char* data, std::size_t size, int* error);
  // Writes everything gathered so far, then the trailer.
  bool Flush(int* error);

  // Removes the trailer, writes it again when the file is incomplete, sets
  // the modification time when lastModified >= 0, closes the file.
  bool Close(bool complete, std::int64_t lastModified);

 private:
  bool WriteTrailer(int* error);
  bool FlushRangeData(int index, int* error);
  bool WriteAll(const void* data, std::size_t size, std::int64_t offset, int* error);

  int fd_ = -1;
  bool rangeMode_ = false;
  std::int64_t contentLength_ = -1;
  std::int64_t appendOffset_ = 0;
  std::vector<RangeRecord> ranges_;
  std::vector<std::vector<char>> gathered_;  // per range, not yet in the file
  std::vector<char> streamGathered_;
};

}  // namespace update::downloader
