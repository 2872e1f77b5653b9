// HTTP client of the library: signed form posts of reports, GETs, and the
// reading of the server's "ret_code". Keeps no per-request state, so requests
// may run on several threads at once.
#pragma once
#include <chrono>
#include <functional>
#include <mutex>
#include <string>

#include "signing.h"

namespace operation {

class OperationLog;

// What a report post carries besides its JSON: the form fields, the server
// time and the signing key, supplied by the library.
class IReportContext {
 public:
  virtual ~IReportContext() = default;
  virtual ReportFields BaseFields() const = 0;  // type, cid, clid, softver, sysver
  virtual std::string ServerTimeText() const = 0;
  virtual std::string CurrentSigningKey() const = 0;
};

// Milliseconds since 1970 in the product's form: seconds * 1000 + tick count mod 1000.
std::string CurrentTimeMillisText();
// Monotonic milliseconds.
std::int64_t TickCount();

// "ret_code" of an answer as an integer: -1 when the body is not a JSON object,
// has no "ret_code", or the code is not a whole number. A non-zero code copies
// "error_msg" into *errorMessage when given.
int ReadRetCode(const std::string& body, std::string* errorMessage = nullptr);

class CHttpComm {
 public:
  static constexpr int kTimeoutSeconds = 15;
  static constexpr size_t kMaxAnswerBytes = 8 * 1024 * 1024;

  CHttpComm(OperationLog& log, const IReportContext& context);

  // Stores the base address ("/" appended unless it ends in "/" or "\").
  void Init(const std::string& host);
  std::string Host() const;

  // Posts the signed report form to base + path. Empty text when json is
  // empty, the server is not reachable, or on any failure.
  std::string PostWebServerData(const std::string& path, const std::string& json, std::string dtime) const;
  // GET of base + path; empty text when not reachable or on failure.
  std::string GetWebServerData(const std::string& path) const;

  // TCP connect to the first IPv4 address of the URL's host and its port.
  static bool Probe(const std::string& url);

 private:
  std::string Request(const std::string& url, const std::string* formBody) const;

  OperationLog& log_;
  const IReportContext& context_;
  mutable std::mutex mutex_;
  std::string host_;
};

}  // namespace operation
