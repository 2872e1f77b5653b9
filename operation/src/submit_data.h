// Server information: the server's time, version tag and key, obtained once
// from "api/systemkt" before any report is sent.
#pragma once
#include <cstdint>
#include <mutex>
#include <string>

namespace operation {

class CHttpComm;
class OperationLog;

struct ServerInfo {
  std::int64_t serverTime = 0;  // the server's "st"
  std::int64_t tickAtSync = 0;  // TickCount() when the answer arrived
  std::string versionTag;       // "ver"
  std::string serverKey;        // "sk"
};

class CSubmitData {
 public:
  CSubmitData(const CHttpComm& http, OperationLog& log) : http_(http), log_(log) {}

  // 0 success; -1 no answer or no "ret_code"; the server's non-zero
  // "ret_code"; 1001 no usable "st"; 1000 the answer could not be read.
  // A success is always logged, a failure only with `logFailure`.
  int GetServiceInfo(const std::string& softver, bool logFailure = true);

  ServerInfo Info() const;
  // Server time now: "st" + ticks elapsed since the answer.
  std::string GetServiceTime() const;

 private:
  const CHttpComm& http_;
  OperationLog& log_;
  mutable std::mutex mutex_;
  ServerInfo info_;
};

}  // namespace operation
