// The program's text log. A message is written only when its level shares a
// bit with the mask (default 255). Output, title, time stamp and files are
// settings of the owned LogHelper.
//
//   System::IO::TextLog log;
//   log.SetSaveType(System::IO::LS_DebugOutput);
//   log.SetTimeStamp(false);
//   log.SetTitle(L"Statistics:");
//   log.Info(L"statistics.SoftInstall=>%d", result);
//
// Formats are printf-style (framework/text/format.h), wide or UTF-8.
#pragma once
#include <atomic>
#include <cstddef>
#include <string>

#include "framework/io/helper/loghelper.h"
#include "framework/text/format.h"

namespace System {
namespace IO {

enum LogLevel : unsigned {
  LL_Trace = 1,
  LL_Info = 2,     // progress information
  LL_Warning = 4,  // bad input
  LL_Error = 8,
  LL_Debug = 16,
};

class TextLog {
 public:
  static constexpr unsigned kDefaultMask = 255;

  TextLog() = default;
  TextLog(int saveType, const std::wstring& filePath) : helper_(saveType, filePath) {}
  virtual ~TextLog() = default;
  TextLog(const TextLog&) = delete;
  TextLog& operator=(const TextLog&) = delete;

  bool Enabled(unsigned level) const { return (level & mask_.load()) != 0; }

  // Formatted write; nothing for a null format or a masked level.
  template <typename Char, typename... Args>
  void Write(unsigned level, const Char* format, const Args&... args) {
    if (format == nullptr || !Enabled(level)) return;
    WriteText(level, Format(format, args...));
  }
  // The text as it is (no formatting).
  virtual void WriteText(unsigned level, const std::wstring& text);
  void WriteText(unsigned level, const std::string& utf8);
  void WriteText(unsigned level, const wchar_t* text) {
    if (text) WriteText(level, std::wstring(text));
  }
  void WriteText(unsigned level, const char* utf8) {
    if (utf8) WriteText(level, std::string(utf8));
  }
  // Raw bytes to the log file; LS_File_Immediate only.
  virtual void WriteBytes(unsigned level, const void* data, std::size_t length);

  // Level 2.
  template <typename Char, typename... Args>
  void Info(const Char* format, const Args&... args) {
    Write(LL_Info, format, args...);
  }
  template <typename T>
  void InfoText(const T& text) {
    WriteText(LL_Info, text);
  }
  void InfoBytes(const void* data, std::size_t length) { WriteBytes(LL_Info, data, length); }
  // Level 8.
  template <typename Char, typename... Args>
  void Error(const Char* format, const Args&... args) {
    Write(LL_Error, format, args...);
  }
  template <typename T>
  void ErrorText(const T& text) {
    WriteText(LL_Error, text);
  }
  void ErrorBytes(const void* data, std::size_t length) { WriteBytes(LL_Error, data, length); }
  // Level 4.
  template <typename Char, typename... Args>
  void Warning(const Char* format, const Args&... args) {
    Write(LL_Warning, format, args...);
  }
  template <typename T>
  void WarningText(const T& text) {
    WriteText(LL_Warning, text);
  }
  void WarningBytes(const void* data, std::size_t length) { WriteBytes(LL_Warning, data, length); }
  // Level 16.
  template <typename Char, typename... Args>
  void Debug(const Char* format, const Args&... args) {
    Write(LL_Debug, format, args...);
  }
  template <typename T>
  void DebugText(const T& text) {
    WriteText(LL_Debug, text);
  }
  void DebugBytes(const void* data, std::size_t length) { WriteBytes(LL_Debug, data, length); }

  // LS_File_LastOut: writes the kept lines to the file. No effect otherwise.
  virtual void Flush();
  // Deletes the log file or files.
  virtual void Clear();

  void SetMask(unsigned mask) { mask_ = mask; }
  unsigned Mask() const { return mask_; }

  void SetTimeStamp(bool on) { helper_.SetTimeStamp(on); }
  void SetTitle(const std::wstring& title) { helper_.SetTitle(title); }
  void SetNewLine(bool on) { helper_.SetNewLine(on); }
  void SetConditionalOutput(bool on) { helper_.SetConditionalOutput(on); }
  void SetFreshFile(bool on) { helper_.SetFreshFile(on); }
  void SetNumberedFiles(bool on) { helper_.SetNumberedFiles(on); }
  void SetSizeLimit(unsigned bytes) { helper_.SetSizeLimit(bytes); }
  void SetFileIndex(int index) { helper_.SetFileIndex(index); }
  void SetFileName(const std::wstring& name) { helper_.SetFileName(name); }
  void SetFolder(const std::wstring& folder) { helper_.SetFolder(folder); }
  void SetExtension(const std::wstring& ext) { helper_.SetExtension(ext); }
  void SetSaveType(int type) { helper_.SetSaveType(type); }
  void SetFilePath(const std::wstring& path) { helper_.SetFilePath(path); }

  LogHelper& Helper() { return helper_; }
  const LogHelper& Helper() const { return helper_; }

 private:
  LogHelper helper_;
  std::atomic<unsigned> mask_{kDefaultMask};
};

}  // namespace IO
}  // namespace System
