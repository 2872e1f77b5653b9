// File helpers of the update engine.
#pragma once
#include <cstdint>
#include <string>

namespace update {

bool FileExists(const std::string& path);  // a regular file (or link to one)
bool DirectoryExists(const std::string& path);
bool CreateDirectories(const std::string& path);
std::int64_t FileSize(const std::string& path);  // -1 when missing
// MD5 as 32 upper-case hex digits, "" when the file cannot be read (*error = errno).
std::string FileMd5(const std::string& path, int* error = nullptr);
// Deletes a file; when that fails, renames it to "<path>.tmp" and deletes
// that. Nothing to do for an empty path or a folder.
void RemoveFile(const std::string& path);
// Permission bits (07777) of a file, -1 when it cannot be read.
int FileMode(const std::string& path);
// Copies src over dest (dest replaced atomically through a temporary file,
// never written through a link). The copy has src's permission bits, or
// `mode` when that is 0 or more, masked with 0755.
bool CopyFileOver(const std::string& src, const std::string& dest, int* error = nullptr, int mode = -1);
bool RenameFile(const std::string& from, const std::string& to, int* error = nullptr);
void RemoveTree(const std::string& path);

}  // namespace update
