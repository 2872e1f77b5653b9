/*
 * Sends log lines to a file, the debug output or stdout as saveType_ selects. WriteLine builds a
 * line from an optional timestamp, title_ and newline, then appends it at once, buffers it in
 * pending_ until Flush, or prints it. BasePathLocked resolves the file lazily and caches it in
 * filePath_, and TargetFileLocked picks a numbered file when numberedFiles_ is set. The *Locked
 * helpers expect lock_ held by the caller.
 */
#include "framework/io/helper/loghelper.h"

#include <sys/stat.h>
#include <time.h>

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "platform/debug.h"
#include "platform/encoding.h"
#include "platform/folders.h"
#include "platform/private_file.h"
#include "platform/product_files.h"

namespace fs = std::filesystem;

namespace System {
namespace IO {

namespace {

// Two-digit year, month, day and time followed by " - ", which is 20 characters and fits buf.
std::wstring LocalTimeStamp() {
  time_t now = time(nullptr);
  struct tm tmv {};
  localtime_r(&now, &tmv);
  wchar_t buf[32];
  std::swprintf(buf, sizeof(buf) / sizeof(buf[0]), L"%02d/%02d/%02d %02d:%02d:%02d - ", tmv.tm_year % 100,
                tmv.tm_mon + 1, tmv.tm_mday, tmv.tm_hour, tmv.tm_min, tmv.tm_sec);
  return buf;
}

bool FileSize(const std::string& path, unsigned long long* size) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return false;
  *size = static_cast<unsigned long long>(st.st_size);
  return true;
}

}  // namespace

void LogHelper::SetFilePath(const std::wstring& path) {
  std::lock_guard<std::mutex> guard(lock_);
  filePath_ = path;
  pathGiven_ = !path.empty();
}

// Drops only a computed path, so the next write rebuilds it; a path given through SetFilePath is
// kept.
void LogHelper::ResetPath() {
  std::lock_guard<std::mutex> guard(lock_);
  if (!pathGiven_) filePath_.clear();
}

std::wstring LogHelper::BuildLine(const std::wstring& message) const {
  std::wstring line;
  if (timeStamp_) line = LocalTimeStamp();
  line += title_;
  line += message;
  if (newLine_) line += L'\n';
  return line;
}

// The name comes from fileName_ or else the program's name, and the extension from fileName_ or
// else extension_. Folder creation errors are ignored and show up later as a failed open.
std::wstring LogHelper::BasePathLocked() {
  if (!filePath_.empty()) return filePath_;
  // Logs are the user's state: a relative folder is taken below
  // $XDG_STATE_HOME/lumora/log, never below the program directory.
  const fs::path logDir = platform::ProductLogFolder();
  fs::path folder = logDir;
  if (!folder_.empty()) {
    fs::path configured(platform::WideToUtf8(folder_));
    folder = configured.is_absolute() ? configured : logDir / configured;
  }
  std::string name;
  std::string ext;
  if (!fileName_.empty()) {
    const fs::path file(platform::WideToUtf8(fileName_));
    name = file.stem().string();
    ext = file.extension().string();
  } else {
    name = fs::path(platform::ProgramPath()).stem().string();
  }
  if (ext.empty()) ext = platform::WideToUtf8(extension_);
  std::error_code ec;
  fs::create_directories(folder, ec);
  filePath_ = platform::Utf8ToWide((folder / (name + ext)).string());
  return filePath_;
}

std::string LogHelper::TargetFileLocked() {
  const std::string base = platform::WideToUtf8(BasePathLocked());
  if (numberedFiles_) {
    const fs::path basePath(base);
    const std::string stem = basePath.stem().string();
    const std::string ext = basePath.extension().string();
    // fileIndex_ persists, so the search resumes at the current file: with base app.log, once
    // app0.log reaches sizeLimit_ writes move to app1.log.
    for (;; ++fileIndex_) {
      const std::string candidate = (basePath.parent_path() / (stem + std::to_string(fileIndex_) + ext)).string();
      unsigned long long size = 0;
      if (!FileSize(candidate, &size) || size < sizeLimit_) return candidate;
    }
  }
  // In fresh-file mode the old file is removed before this object's first successful append.
  if (freshFile_ && lineCount_ == 0) ::remove(base.c_str());
  return base;
}

void LogHelper::AppendToFileLocked(const std::string& bytes) {
  const std::string path = TargetFileLocked();
  FILE* file = platform::OpenPrivateForAppend(path);
  if (file == nullptr) return;  // the line is dropped
  std::fwrite(bytes.data(), 1, bytes.size(), file);
  std::fclose(file);
  // Counts appends, not lines; each WriteBytes or Flush adds one.
  ++lineCount_;
}

void LogHelper::WriteLine(const std::wstring& message) {
  // Built outside the lock; only the file targets take lock_.
  const std::wstring line = BuildLine(message);
  switch (saveType_) {
    case LS_File_Immediate: {
      std::lock_guard<std::mutex> guard(lock_);
      AppendToFileLocked(platform::WideToUtf8(line));
      break;
    }
    case LS_File_LastOut: {
      std::lock_guard<std::mutex> guard(lock_);
      pending_ += line;
      break;
    }
    case LS_DebugOutputIfEnabled:
      // The IfEnabled variants fall through to their plain case only when conditionalOutput_ is
      // set.
      if (!conditionalOutput_) break;
      [[fallthrough]];
    case LS_DebugOutput: platform::DebugOutput(std::string_view(platform::WideToUtf8(line))); break;
    case LS_ConsoleIfEnabled:
      if (!conditionalOutput_) break;
      [[fallthrough]];
    case LS_Console: {
      const std::string text = platform::WideToUtf8(line);
      std::fwrite(text.data(), 1, text.size(), stdout);
      std::fflush(stdout);
      break;
    }
    default: break;
  }
}

void LogHelper::WriteBytes(const void* data, std::size_t length) {
  // Raw bytes go only to the immediate file, with no timestamp, title or newline.
  if (data == nullptr || saveType_ != LS_File_Immediate) return;
  std::lock_guard<std::mutex> guard(lock_);
  AppendToFileLocked(std::string(static_cast<const char*>(data), length));
}

void LogHelper::Flush() {
  if (saveType_ != LS_File_LastOut) return;
  std::lock_guard<std::mutex> guard(lock_);
  if (pending_.empty()) return;
  AppendToFileLocked(platform::WideToUtf8(pending_));
  pending_.clear();
}

void LogHelper::Clear() {
  std::lock_guard<std::mutex> guard(lock_);
  if (saveType_ == LS_File_LastOut) pending_.clear();
  if (saveType_ != LS_File_Immediate && saveType_ != LS_File_LastOut) return;
  const fs::path base(platform::WideToUtf8(BasePathLocked()));
  if (numberedFiles_) {
    const std::string stem = base.stem().string();
    const std::string ext = base.extension().string();
    // Removes each numbered file from the current index down to 0, then restarts numbering.
    for (int i = fileIndex_; i >= 0; --i) {
      ::remove((base.parent_path() / (stem + std::to_string(i) + ext)).c_str());
    }
    fileIndex_ = 0;
  } else {
    ::remove(base.c_str());
  }
}

std::wstring LogHelper::CurrentFilePath() {
  std::lock_guard<std::mutex> guard(lock_);
  const fs::path base(platform::WideToUtf8(BasePathLocked()));
  // Names the current numbered file even if it has not been created yet.
  if (!numberedFiles_) return platform::Utf8ToWide(base.string());
  return platform::Utf8ToWide(
      (base.parent_path() / (base.stem().string() + std::to_string(fileIndex_) + base.extension().string())).string());
}

}  // namespace IO
}  // namespace System
