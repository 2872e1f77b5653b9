// Formatting and output of the text log: builds each line (time stamp, title,
// message, line feed) and sends it to the chosen output. Files are UTF-8.
#pragma once
#include <cstddef>
#include <mutex>
#include <string>

namespace System {
namespace IO {

enum LogSaveType {
  LS_File_Immediate = 0,        // each line is appended to the log file at once
  LS_File_LastOut = 1,          // lines are kept in memory and written by Flush
  LS_DebugOutput = 2,           // debugger output
  LS_DebugOutputIfEnabled = 3,  // debugger output while conditional output is on
  LS_Console = 4,               // standard output
  LS_ConsoleIfEnabled = 5,      // standard output while conditional output is on
};

class LogHelper {
 public:
  static constexpr unsigned kDefaultSizeLimit = 0x500000;

  LogHelper() = default;
  LogHelper(int saveType, const std::wstring& filePath) : saveType_(saveType), filePath_(filePath) {}
  LogHelper(const LogHelper&) = delete;
  LogHelper& operator=(const LogHelper&) = delete;

  // Builds the line for `message` and sends it to the output.
  void WriteLine(const std::wstring& message);
  // Appends raw bytes to the log file (file output kinds only).
  void WriteBytes(const void* data, std::size_t length);
  // LS_File_LastOut: writes the kept lines to the file and empties them.
  void Flush();
  // Deletes the log file (or every numbered file up to the current index).
  void Clear();

  // The line `message` becomes: [time stamp " - "][title]message["\n"].
  std::wstring BuildLine(const std::wstring& message) const;
  // The path of the file the next line goes to (built on first use).
  std::wstring CurrentFilePath();

  void SetTimeStamp(bool on) { timeStamp_ = on; }
  bool TimeStamp() const { return timeStamp_; }
  void SetTitle(const std::wstring& title) { title_ = title; }
  const std::wstring& Title() const { return title_; }
  void SetNewLine(bool on) { newLine_ = on; }
  bool NewLine() const { return newLine_; }
  void SetConditionalOutput(bool on) { conditionalOutput_ = on; }
  bool ConditionalOutput() const { return conditionalOutput_; }
  void SetFreshFile(bool on) { freshFile_ = on; }
  bool FreshFile() const { return freshFile_; }
  void SetNumberedFiles(bool on) { numberedFiles_ = on; }
  bool NumberedFiles() const { return numberedFiles_; }
  void SetSizeLimit(unsigned bytes) { sizeLimit_ = bytes; }
  unsigned SizeLimit() const { return sizeLimit_; }
  void SetFileIndex(int index) { fileIndex_ = index < 0 ? 0 : index; }
  int FileIndex() const { return fileIndex_; }
  // Name of the log file; may carry an extension. Resets a built path.
  void SetFileName(const std::wstring& name) {
    fileName_ = name;
    ResetPath();
  }
  const std::wstring& FileName() const { return fileName_; }
  // Folder of the log file, absolute or relative to $XDG_STATE_HOME/lumora/log.
  void SetFolder(const std::wstring& folder) {
    folder_ = folder;
    ResetPath();
  }
  const std::wstring& Folder() const { return folder_; }
  // Extension used when the file name has none (with its dot, ".g" by default).
  void SetExtension(const std::wstring& ext) {
    extension_ = ext;
    ResetPath();
  }
  const std::wstring& Extension() const { return extension_; }
  void SetSaveType(int type) { saveType_ = type; }
  int SaveType() const { return saveType_; }
  // Full path of the log file; empty builds it from folder, name and extension.
  void SetFilePath(const std::wstring& path);
  int LineCount() const { return lineCount_; }

 private:
  void ResetPath();
  // Under lock_: the base path (without index), built once.
  std::wstring BasePathLocked();
  // Under lock_: the file for the next write (numbered choice, fresh file).
  std::string TargetFileLocked();
  void AppendToFileLocked(const std::string& bytes);

  bool timeStamp_ = true;
  std::wstring title_;
  bool newLine_ = true;
  bool conditionalOutput_ = true;
  bool freshFile_ = true;
  bool numberedFiles_ = false;
  unsigned sizeLimit_ = kDefaultSizeLimit;
  int fileIndex_ = 0;
  std::wstring fileName_;
  std::wstring folder_;
  std::wstring extension_ = L".g";
  int saveType_ = LS_File_Immediate;
  std::wstring filePath_;
  bool pathGiven_ = false;  // the path was set whole, not built
  int lineCount_ = 0;
  std::wstring pending_;
  std::mutex lock_;
};

}  // namespace IO
}  // namespace System
