/*
 * Holds the local file of one download. In range mode each byte goes to its final offset and a
 * resume trailer is written just after the content length, so a later PrepareRanges can read it
 * back. In stream mode bytes are appended from offset 0. Incoming data is gathered per range, or
 * in one stream buffer, and written with pwrite when kWriteBuffer is reached, when a range is
 * released or finished, and on Flush or Close. The trailer is rewritten after range data reaches
 * the file, so it never claims bytes that are not yet written. Calls run Open, then PrepareRanges
 * or PrepareStream, then range or append writes, then Close.
 */
#include "DownloadFile.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace update::downloader {
DownloadFile::~DownloadFile() {
  if (fd_ >= 0) ::close(fd_);
}

bool DownloadFile::Open(const std::string& path, int* error) {
  // No O_TRUNC: an existing file keeps its content and trailer so it can be resumed.
  fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd_ < 0) {
    *error = errno;
    return false;
  }
  return true;
}

// -1 when the file is not open or fstat fails.
std::int64_t DownloadFile::SizeOnDisk() const {
  struct stat st {};
  if (fd_ < 0 || ::fstat(fd_, &st) != 0) return -1;
  return st.st_size;
}

bool DownloadFile::PrepareRanges(std::int64_t contentLength, std::int64_t* received, int* error) {
  rangeMode_ = true;
  contentLength_ = contentLength;
  ranges_.clear();
  const std::int64_t size = SizeOnDisk();
  // Reads at most the last kMaxTrailerSize bytes; ResumeRanges decides whether they are a trailer
  // that fits this content length, and if so fills the ranges and `received`.
  const std::int64_t tailSize = std::min<std::int64_t>(size, kMaxTrailerSize);
  if (tailSize > 0) {
    std::uint8_t tail[kMaxTrailerSize];
    if (::pread(fd_, tail, static_cast<size_t>(tailSize), size - tailSize) == tailSize &&
        ResumeRanges(tail, static_cast<size_t>(tailSize), size, contentLength, &ranges_, received)) {
      gathered_.assign(ranges_.size(), {});
      return true;
    }
  }
  // Fresh file (or a trailer of another file): one range over everything.
  if (::ftruncate(fd_, contentLength) != 0) {
    *error = errno;
    return false;
  }
  RangeRecord whole;
  // 1000 bytes give end 999. Zero bytes give end -1, with done and inUse set so TakeRange never
  // hands the range out.
  whole.end = contentLength - 1;
  whole.done = contentLength == 0 ? 1 : 0;
  whole.inUse = whole.done;
  ranges_.push_back(whole);
  gathered_.assign(1, {});
  *received = 0;
  return WriteTrailer(error);
}

bool DownloadFile::PrepareStream(int* error) {
  rangeMode_ = false;
  ranges_.clear();
  gathered_.clear();
  streamGathered_.clear();
  appendOffset_ = 0;
  // A stream cannot continue an earlier attempt: start from an empty file.
  if (::ftruncate(fd_, 0) != 0) {
    *error = errno;
    return false;
  }
  return true;
}

// First hands out any free unfinished range. Otherwise, below kMaxRanges, it splits the range with
// the most bytes left. Example: position 0 and end 999,999 leave 1,000,000 bytes; the new range
// starts at 500,000 and the old one ends at 499,999. With 7 bytes left the old range keeps 4.
// Returns -1 when nothing exceeds kSplitThreshold.
int DownloadFile::TakeRange() {
  for (std::size_t i = 0; i < ranges_.size(); ++i) {
    if (!ranges_[i].inUse && !ranges_[i].done) {
      ranges_[i].inUse = 1;
      return static_cast<int>(i);
    }
  }
  if (ranges_.size() >= kMaxRanges) return -1;
  int widest = -1;
  std::int64_t widestLeft = 0;
  for (std::size_t i = 0; i < ranges_.size(); ++i) {
    if (ranges_[i].done) continue;
    const std::int64_t left = RangeEnd(static_cast<int>(i)) - RangePosition(static_cast<int>(i)) + 1;
    if (left > widestLeft) {
      widest = static_cast<int>(i);
      widestLeft = left;
    }
  }
  if (widest < 0 || widestLeft <= kSplitThreshold) return -1;
  RangeRecord upper;
  upper.inUse = 1;
  // The new range is marked in use for the caller at once; the shortened end reaches the trailer
  // only at the next flush.
  upper.start = RangePosition(widest) + (widestLeft - widestLeft / 2);
  upper.end = ranges_[widest].end;
  ranges_[widest].end = upper.start - 1;
  ranges_.push_back(upper);
  gathered_.emplace_back();
  return static_cast<int>(ranges_.size() - 1);
}

bool DownloadFile::ReleaseRange(int index, int* error) {
  if (index < 0 || static_cast<std::size_t>(index) >= ranges_.size()) return true;
  if (!FlushRangeData(index, error) || !WriteTrailer(error)) return false;
  // Swapping with an empty vector frees the capacity, which clear would keep.
  std::vector<char>().swap(gathered_[index]);
  if (!ranges_[index].done) ranges_[index].inUse = 0;
  return true;
}

bool DownloadFile::FinishRange(int index, int* error) {
  if (index < 0 || static_cast<std::size_t>(index) >= ranges_.size()) return true;
  // The data first: the trailer may only call a range done once its bytes are in the file.
  if (!FlushRangeData(index, error)) return false;
  std::vector<char>().swap(gathered_[index]);  // only ranges being received hold a buffer
  RangeRecord& r = ranges_[index];
  // Done only when every byte up to end is in; otherwise it becomes free for another connection.
  if (RangePosition(index) > r.end) r.done = 1;
  else r.inUse = 0;  // cut short: another connection may take the rest
  return WriteTrailer(error);
}

std::int64_t DownloadFile::RangePosition(int index) const {
  // Counts gathered bytes that are not yet written, so a split never fetches them twice.
  return ranges_[index].start + ranges_[index].received + static_cast<std::int64_t>(gathered_[index].size());
}

std::int64_t DownloadFile::RangeEnd(int index) const { return ranges_[index].end; }

std::int64_t DownloadFile::Remaining() const {
  std::int64_t left = 0;
  for (std::size_t i = 0; i < ranges_.size(); ++i) {
    // A done range sits at end + 1 and adds 0; negative values are skipped.
    const std::int64_t n = ranges_[i].end - RangePosition(static_cast<int>(i)) + 1;
    if (n > 0) left += n;
  }
  return left;
}

std::int64_t DownloadFile::WriteRange(int index, const char* data, std::size_t size, int* error) {
  const std::int64_t room = RangeEnd(index) - RangePosition(index) + 1;
  if (room <= 0) return 0;
  // Clips to the range: with 100 bytes of room and 32,768 offered, 100 are taken and returned.
  // Returns 0 when the range is full and -1 when a write fails.
  const std::size_t n = static_cast<std::int64_t>(size) > room ? static_cast<std::size_t>(room) : size;
  std::vector<char>& gathered = gathered_[index];
  if (gathered.capacity() < kWriteBuffer) gathered.reserve(kWriteBuffer);
  gathered.insert(gathered.end(), data, data + n);
  if (gathered.size() >= kWriteBuffer && (!FlushRangeData(index, error) || !WriteTrailer(error))) return -1;
  return static_cast<std::int64_t>(n);
}

bool DownloadFile::Append(const char* data, std::size_t size, int* error) {
  if (streamGathered_.capacity() < kWriteBuffer) streamGathered_.reserve(kWriteBuffer);
  streamGathered_.insert(streamGathered_.end(), data, data + size);
  // True while the buffer stays below kWriteBuffer; otherwise the result of Flush.
  return streamGathered_.size() < kWriteBuffer || Flush(error);
}

bool DownloadFile::Flush(int* error) {
  if (fd_ < 0) return true;
  if (!rangeMode_) {
    if (!WriteAll(streamGathered_.data(), streamGathered_.size(), appendOffset_, error)) return false;
    appendOffset_ += static_cast<std::int64_t>(streamGathered_.size());
    streamGathered_.clear();
    return true;
  }
  bool any = false;
  for (std::size_t i = 0; i < ranges_.size(); ++i) {
    any |= !gathered_[i].empty();
    if (!FlushRangeData(static_cast<int>(i), error)) return false;
  }
  // The trailer is rewritten only when some range data was actually written.
  return !any || WriteTrailer(error);
}

bool DownloadFile::FlushRangeData(int index, int* error) {
  std::vector<char>& gathered = gathered_[index];
  if (gathered.empty()) return true;
  RangeRecord& r = ranges_[index];
  // Writes at start + received; moving the bytes into `received` leaves RangePosition unchanged.
  if (!WriteAll(gathered.data(), gathered.size(), r.start + r.received, error)) return false;
  r.received += static_cast<std::int64_t>(gathered.size());
  gathered.clear();
  return true;
}

bool DownloadFile::Close(bool complete, std::int64_t lastModified) {
  if (fd_ < 0) return true;
  int error = 0;
  bool ok = Flush(&error);
  if (rangeMode_) {
    // Each step runs even after an earlier one failed, and `ok` collects the failures. Truncating
    // drops the trailer; an incomplete file gets it back.
    ok = ::ftruncate(fd_, contentLength_) == 0 && ok;
    if (!complete) ok = WriteTrailer(&error) && ok;
  }
  // Sets the modification time to the server's Last-Modified and leaves the access time alone; a
  // failure here does not change the result.
  if (lastModified >= 0) {
    struct timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = static_cast<time_t>(lastModified);
    times[1].tv_nsec = 0;
    ::futimens(fd_, times);
  }
  if (::close(fd_) != 0) ok = false;
  fd_ = -1;
  return ok;
}

bool DownloadFile::WriteTrailer(int* error) {
  std::uint8_t trailer[kMaxTrailerSize];
  // The trailer always starts at the content length, right after the content area.
  const std::size_t size = EncodeTrailer(ranges_, trailer);
  return WriteAll(trailer, size, contentLength_, error);
}

bool DownloadFile::WriteAll(const void* data, std::size_t size, std::int64_t offset, int* error) {
  const char* p = static_cast<const char*>(data);
  // Loops over short writes and retries calls interrupted by a signal.
  while (size > 0) {
    const ssize_t n = ::pwrite(fd_, p, size, offset);
    if (n < 0) {
      if (errno == EINTR) continue;
      *error = errno;
      return false;
    }
    p += n;
    size -= static_cast<std::size_t>(n);
    offset += n;
  }
  return true;
}

}  // namespace update::downloader
