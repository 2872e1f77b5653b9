// Reader of the product's data files: a 72-byte "EVNT" header (version in
// four 16-bit parts, data offset and size) followed by the enciphered data.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

namespace update {

class CDataFileReader {
 public:
  static constexpr size_t kHeaderSize = 72;

  CDataFileReader() = default;
  ~CDataFileReader();
  CDataFileReader(const CDataFileReader&) = delete;
  CDataFileReader& operator=(const CDataFileReader&) = delete;

  // Opens the file and checks its header; false (with a console message)
  // when the file is not a data file or this reader already holds one.
  bool Open(const std::string& path);
  void Close();
  bool IsOpen() const { return file_ != nullptr; }

  // "a.b.c.d" from the header's four version parts.
  std::string Version() const;
  std::uint16_t VersionPart(int index) const { return version_[index]; }
  std::uint16_t DataOffset() const { return dataOffset_; }
  std::uint32_t DataSize() const { return dataSize_; }

  // The version of a data file, "" when it is not one.
  static std::string FileVersion(const std::string& path);

 private:
  std::FILE* file_ = nullptr;
  std::uint16_t version_[4] = {0, 0, 0, 0};
  std::uint16_t dataOffset_ = 0;
  std::uint32_t dataSize_ = 0;
};

}  // namespace update
