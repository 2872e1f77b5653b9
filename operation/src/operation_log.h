// The library's own log: "log/Operation.log" in the program directory (only
// when that folder exists) and the debugger output.
#pragma once
#include <mutex>
#include <string>

namespace operation {

// Local time now as "%04d-%02d-%02d %02d:%02d:%02d".
std::string LocalTimeText();

class OperationLog {
 public:
  explicit OperationLog(std::string programDirectory);

  // printf-style; the message is cut at 2048 bytes.
  void Write(const char* format, ...) __attribute__((format(printf, 2, 3)));
  const std::string& FilePath() const { return path_; }

 private:
  std::string path_;
  std::mutex mutex_;
};

}  // namespace operation
