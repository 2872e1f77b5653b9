/*
 * Checks and reads the header of a data file. Open requires a regular file of at least 72 bytes
 * that begins with "EVNT", and the little-endian data offset at byte 64 plus the data size at byte
 * 68 must equal the file size exactly. It then stores the four 16-bit version parts starting at
 * byte 14. The file stays held until Close or destruction, and a reader takes only one file at a
 * time. On any failure Open prints to stderr and keeps nothing open; Version and FileVersion
 * format the parts as dotted text.
 */
#include "data_file_reader.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace update {

namespace {

// Reads little-endian byte by byte, so the result is the same on any host byte order.
std::uint16_t Le16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
std::uint32_t Le32(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

}  // namespace

CDataFileReader::~CDataFileReader() { Close(); }

void CDataFileReader::Close() {
  if (file_) std::fclose(file_);
  file_ = nullptr;
}

bool CDataFileReader::Open(const std::string& path) {
  if (file_) {
    std::fprintf(stderr, "这个对象已经打开了一个文件，无法在一个已打开文件的对象上再次打开一个文件。\n");
    return false;
  }
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) {
    std::fprintf(stderr, "打开文件[%s]时发生错误%d\n", path.c_str(), errno);
    return false;
  }
  struct stat st {};
  // The size is checked before reading, so a short file fails here rather than in fread.
  if (fstat(fileno(f), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < static_cast<off_t>(kHeaderSize)) {
    std::fprintf(stderr, "获取文件[%s]大小时发生错误:文件大小小于头部大小。\n", path.c_str());
    std::fclose(f);
    return false;
  }
  unsigned char header[kHeaderSize];
  const size_t got = std::fread(header, 1, kHeaderSize, f);
  if (got != kHeaderSize) {
    std::fprintf(stderr, "读取文件[%s]的文件头时发生错误：读取的实际大小不等于文件头大小。\n", path.c_str());
    std::fclose(f);
    return false;
  }
  if (std::memcmp(header, "EVNT", 4) != 0) {
    std::fprintf(stderr, "读取文件[%s]的文件头时发生错误：错误的文件头标志\n", path.c_str());
    std::fclose(f);
    return false;
  }
  const std::uint16_t offset = Le16(header + 64);
  const std::uint32_t size = Le32(header + 68);
  const std::uint64_t fileSize = static_cast<std::uint64_t>(st.st_size);
  if (offset > fileSize) {
    std::fprintf(stderr, "读取文件[%s]的文件头时发生错误：错误的数据偏移\n", path.c_str());
    std::fclose(f);
    return false;
  }
  // The sum is computed in 64 bits so a size near 2^32 cannot wrap. Example: offset 72 and size
  // 1000 require a file of exactly 1072 bytes.
  if (fileSize != static_cast<std::uint64_t>(offset) + size) {
    std::fprintf(stderr, "读取文件[%s]的文件头时发生错误：错误的数据文件大小！\n", path.c_str());
    std::fclose(f);
    return false;
  }
  // The parts are read from bytes 14, 16, 18 and 20.
  for (int i = 0; i < 4; ++i) version_[i] = Le16(header + 14 + 2 * i);
  dataOffset_ = offset;
  dataSize_ = size;
  file_ = f;
  return true;
}

std::string CDataFileReader::Version() const {
  return std::to_string(version_[0]) + "." + std::to_string(version_[1]) + "." + std::to_string(version_[2]) + "." +
         std::to_string(version_[3]);
}

std::string CDataFileReader::FileVersion(const std::string& path) {
  CDataFileReader reader;
  // Every kind of failure gives an empty string, so callers cannot tell which check failed.
  if (!reader.Open(path)) return std::string();
  return reader.Version();
}

}  // namespace update
