/*
 * Provides file and directory operations over POSIX calls and std::filesystem, taking wide paths
 * that Narrow converts to UTF-8. Mutating calls validate through CheckArg, which resets the
 * optional IError before running Path::CheckPath, and they report failure by filling that IError
 * and returning false. The Exists and GetSize probes return plain values instead. Text reads and
 * writes layer UTF-8 conversion over the byte functions.
 */
#include "framework/io/file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "framework/io/path.h"
#include "framework/pattern/ierror.h"
#include "platform/encoding.h"

namespace fs = std::filesystem;

namespace System {
namespace IO {

namespace {

constexpr int kFileExists = 80;

std::string Narrow(const std::wstring& path) { return platform::WideToUtf8(path); }

bool Fail(Pattern::IError* error, const std::error_code& ec) {
  if (error) error->SetSystemError(ec.value());
  return false;
}

// Called right after the failing call so the system error state still belongs to it.
bool FailErrno(Pattern::IError* error) {
  if (error) error->LastSystemError();
  return false;
}

bool CheckArg(const std::wstring& path, Pattern::IError* error) {
  if (error) error->Reset();
  return Path::CheckPath(path, error);
}

// Stops quietly at the first iteration error and keeps what it has. An entry whose type cannot be
// read counts as not a directory. Full paths are sorted for a stable order.
std::vector<std::wstring> List(const std::wstring& path, bool directories) {
  std::vector<std::wstring> out;
  std::error_code ec;
  for (fs::directory_iterator it(Narrow(path), ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code typeEc;
    if (it->is_directory(typeEc) == directories) out.push_back(platform::Utf8ToWide(it->path().string()));
  }
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace

// stat follows symbolic links, so a link to a regular file counts while directories do not.
bool File::Exists(const std::wstring& path) {
  if (path.empty()) return false;
  struct stat st {};
  return ::stat(Narrow(path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool File::Copy(const std::wstring& sourceFileName, const std::wstring& destFileName, bool overwrite,
                Pattern::IError* error) {
  if (!CheckArg(sourceFileName, error) || !Path::CheckPath(destFileName, error)) return false;
  if (!Exists(sourceFileName)) {
    if (error) error->SetError(2, L"\"source file is not exist\" && Exists(sourceFileName)");
    return false;
  }
  // The overwrite decision is made here, so the copy below may always replace. When overwrite is
  // false, any existing entry blocks the copy.
  if (!overwrite && fs::exists(Narrow(destFileName))) {
    if (error) error->SetError(kFileExists, L"file '%s' already exists", destFileName);
    return false;
  }
  std::error_code ec;
  fs::copy_file(Narrow(sourceFileName), Narrow(destFileName), fs::copy_options::overwrite_existing, ec);
  return ec ? Fail(error, ec) : true;
}

bool File::Delete(const std::wstring& path, Pattern::IError* error) {
  if (!CheckArg(path, error)) return false;
  // A file that is already missing counts as deleted.
  if (::unlink(Narrow(path).c_str()) == 0 || errno == ENOENT) return true;
  return FailErrno(error);
}

bool File::Move(const std::wstring& sourceFileName, const std::wstring& destFileName, Pattern::IError* error) {
  if (!CheckArg(sourceFileName, error) || !Path::CheckPath(destFileName, error)) return false;
  std::error_code ec;
  fs::rename(Narrow(sourceFileName), Narrow(destFileName), ec);
  return ec ? Fail(error, ec) : true;
}

std::int64_t File::GetSize(const std::wstring& path) {
  struct stat st {};
  // -1 marks a missing path or anything that is not a regular file.
  if (::stat(Narrow(path).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  return static_cast<std::int64_t>(st.st_size);
}

bool File::ReadAllBytes(const std::wstring& path, std::vector<std::uint8_t>* bytes, Pattern::IError* error) {
  if (!CheckArg(path, error)) return false;
  // Cleared up front, so a read that fails midway may leave partial content here.
  bytes->clear();
  FILE* file = std::fopen(Narrow(path).c_str(), "rb");
  if (file == nullptr) return FailErrno(error);
  std::uint8_t buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof(buf), file)) > 0) bytes->insert(bytes->end(), buf, buf + n);
  // ferror tells a read error apart from normal end of file, since both stop the loop.
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  if (failed) {
    if (error) error->SetSystemError(EIO);
    return false;
  }
  return true;
}

bool File::ReadAllText(const std::wstring& path, std::wstring* text, Pattern::IError* error) {
  std::vector<std::uint8_t> bytes;
  if (!ReadAllBytes(path, &bytes, error)) return false;
  std::string_view utf8(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  // A leading UTF-8 byte order mark is dropped so it does not become a character.
  if (utf8.size() >= 3 && utf8.substr(0, 3) == "\xEF\xBB\xBF") utf8.remove_prefix(3);
  *text = platform::Utf8ToWide(utf8);
  return true;
}

bool File::WriteAllBytes(const std::wstring& path, const void* data, std::size_t length, Pattern::IError* error) {
  if (!CheckArg(path, error)) return false;
  FILE* file = std::fopen(Narrow(path).c_str(), "wb");
  if (file == nullptr) return FailErrno(error);
  const bool ok = std::fwrite(data, 1, length, file) == length;
  // fclose flushes buffered data, so its failure also counts as a write error.
  const bool closed = std::fclose(file) == 0;
  if (!ok || !closed) {
    if (error) error->SetSystemError(EIO);
    return false;
  }
  return true;
}

bool File::WriteAllText(const std::wstring& path, const std::wstring& text, Pattern::IError* error) {
  // Written as plain UTF-8 without a byte order mark.
  const std::string utf8 = platform::WideToUtf8(text);
  return WriteAllBytes(path, utf8.data(), utf8.size(), error);
}

bool Directory::Exists(const std::wstring& path) {
  if (path.empty()) return false;
  struct stat st {};
  return ::stat(Narrow(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool Directory::CreateDirectory(const std::wstring& path, Pattern::IError* error) {
  if (!CheckArg(path, error)) return false;
  std::error_code ec;
  fs::create_directories(Narrow(path), ec);
  // Success is judged by existence afterwards, so an existing directory succeeds. If a file is in
  // the way and no error code was set, not_a_directory is reported.
  if (Exists(path)) return true;
  return Fail(error, ec ? ec : std::make_error_code(std::errc::not_a_directory));
}

bool Directory::Delete(const std::wstring& path, bool recursive, Pattern::IError* error) {
  if (!CheckArg(path, error)) return false;
  std::error_code ec;
  if (recursive) {
    // A missing path is not an error in either branch; non-recursive removal fails on a non-empty
    // directory.
    fs::remove_all(Narrow(path), ec);
  } else {
    fs::remove(Narrow(path), ec);
  }
  return ec ? Fail(error, ec) : true;
}

std::vector<std::wstring> Directory::GetFiles(const std::wstring& path) { return List(path, false); }

std::vector<std::wstring> Directory::GetDirectories(const std::wstring& path) { return List(path, true); }

}  // namespace IO
}  // namespace System
