// Faults the control surface arms for tests: the next answers of an endpoint
// fail with a ret_code, an HTTP status or a given body, come late, or are cut off.
#pragma once
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace lumora::server {

struct Fault {
  std::string endpoint;  // path prefix without the leading '/', "*" for every path
  int remaining = 1;     // answers affected; -1 until cleared
  int delayMs = 0;       // wait before answering
  int status = 0;        // HTTP status of the failing answer; 0 keeps 200
  bool hasRetCode = false;
  int retCode = 0;  // written as ret_code, errno and state.error_code
  bool hasBody = false;
  std::string body;       // answered verbatim
  bool truncate = false;  // announce a body and close the connection half-way
};

class FaultInjector {
 public:
  void Add(const Fault& fault);
  void Clear();
  // The first armed fault matching the path (without leading '/'); counts it down.
  std::optional<Fault> Take(const std::string& path);
  size_t Armed() const;

 private:
  mutable std::mutex mutex_;
  std::vector<Fault> faults_;
};

}  // namespace lumora::server
