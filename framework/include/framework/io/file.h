// File helpers. Failures leave their code and text in `error` when one is given.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace System {
namespace Pattern {
class IError;
}
namespace IO {

class File {
 public:
  // True for an existing regular file (not a directory).
  static bool Exists(const std::wstring& path);
  // A missing source is refused with "\"source file is not exist\" && Exists(sourceFileName)"
  // (code 2). Without `overwrite` an existing target is refused (code 80).
  static bool Copy(const std::wstring& sourceFileName, const std::wstring& destFileName, bool overwrite = false,
                   Pattern::IError* error = nullptr);
  // True when the file is gone afterwards (a missing file counts as deleted).
  static bool Delete(const std::wstring& path, Pattern::IError* error = nullptr);
  static bool Move(const std::wstring& sourceFileName, const std::wstring& destFileName,
                   Pattern::IError* error = nullptr);
  // Size in bytes, or -1.
  static std::int64_t GetSize(const std::wstring& path);

  static bool ReadAllBytes(const std::wstring& path, std::vector<std::uint8_t>* bytes,
                           Pattern::IError* error = nullptr);
  // The file read as UTF-8 (a UTF-8 byte order mark is skipped).
  static bool ReadAllText(const std::wstring& path, std::wstring* text, Pattern::IError* error = nullptr);
  // Writes the text as UTF-8, replacing the file.
  static bool WriteAllText(const std::wstring& path, const std::wstring& text, Pattern::IError* error = nullptr);
  static bool WriteAllBytes(const std::wstring& path, const void* data, std::size_t length,
                            Pattern::IError* error = nullptr);
};

class Directory {
 public:
  static bool Exists(const std::wstring& path);
  // Creates the directory with every missing parent. True when it exists afterwards.
  static bool CreateDirectory(const std::wstring& path, Pattern::IError* error = nullptr);
  // Removes the directory; `recursive` removes its contents first.
  static bool Delete(const std::wstring& path, bool recursive = false, Pattern::IError* error = nullptr);
  // Full paths of the files (or sub-directories) directly inside `path`, sorted.
  static std::vector<std::wstring> GetFiles(const std::wstring& path);
  static std::vector<std::wstring> GetDirectories(const std::wstring& path);
};

}  // namespace IO
}  // namespace System
