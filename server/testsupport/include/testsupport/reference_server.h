// Starts the repository's reference server (lumora-server) for a test, on a
// free loopback port with the test control surface on, and stops it again.
//
//   lumora::testing::ReferenceServer server;          // started
//   std::string base = server.BaseUrl();              // "http://127.0.0.1:PORT/"
//   server.FailNext("api/operation", 1, 403);         // next post answers ret_code 403
//   std::string items = server.Received("api/operation");  // JSON array text
//
// Needs LUMORA_BIN_DIR (set by CTest) to find the program; the data folder is a
// fresh folder below LUMORA_TEST_DATA (pictures are shared between servers).
// Release folders given to SetRelease must lie below LUMORA_TEST_DATA or the
// temporary folder (or the data folder, or ReferenceServerOptions::releaseRoot).
#pragma once
#include <string>
#include <sys/types.h>
#include <vector>

namespace lumora::testing {

struct ReferenceServerOptions {
  std::string configFile;              // --config FILE, empty for none
  std::vector<std::string> extraArgs;  // more command-line arguments
  std::string dataDir;                 // empty: a fresh folder below LUMORA_TEST_DATA
  std::string releaseRoot;             // --release-root; empty: LUMORA_TEST_DATA and the temp folder
  bool start = true;                   // start in the constructor
  // false: no report rate limits or upload quotas (tests send fast from one
  // address); true: those of the config file or the server's defaults.
  bool serverLimits = false;
  // false: without the control surface (no token; the control helpers throw).
  bool testControl = true;
};

struct HttpAnswer {
  int status = 0;
  std::string body;
  std::string contentType;
};

class ReferenceServer {
 public:
  ReferenceServer();
  explicit ReferenceServer(ReferenceServerOptions options);
  ~ReferenceServer();
  ReferenceServer(const ReferenceServer&) = delete;
  ReferenceServer& operator=(const ReferenceServer&) = delete;

  // Starts the server; after a Stop it comes back on the same port. Throws
  // std::runtime_error when it does not announce its address within 60 s.
  void Start();
  // SIGTERM and wait; returns the exit status (0 for a clean stop), -1 when not running.
  int Stop();
  bool Running() const { return pid_ > 0; }
  pid_t Pid() const { return pid_; }

  int Port() const { return port_; }
  std::string BaseUrl() const;  // "http://127.0.0.1:PORT/"
  const std::string& DataDir() const { return dataDir_; }
  // The control token the server printed at start (sent by the helpers below
  // as the X-Lumora-Control-Token header).
  const std::string& ControlToken() const { return token_; }

  // --- control surface (throw std::runtime_error when the server refuses) ---
  // What the statistics API received, as the JSON array text of entries
  // {"endpoint","fields":{form fields},"ret_code","signature_ok","json","deciphered"}.
  // endpoint filters ("api/operation", "api/userSuggest", "api/file", "api/upload"); empty for all.
  std::string Received(const std::string& endpoint = "", bool clear = false);
  // The next count answers of paths starting with endpoint (e.g. "api/operation",
  // "api/getwallpaper", "Update2", "pictures/", "*" for all; -1 = until reset) carry
  // ret_code/errno/state.error_code retCode with HTTP 200 ...
  void FailNext(const std::string& endpoint, int count, int retCode);
  // ... or answer with this HTTP status and a JSON error body ...
  void FailNextWithStatus(const std::string& endpoint, int count, int httpStatus);
  // ... or answer with this exact body (e.g. "not json", "{}") ...
  void AnswerNextWith(const std::string& endpoint, int count, const std::string& body, int httpStatus = 200);
  // ... or announce a body and close the connection half-way through it.
  void TruncateNext(const std::string& endpoint, int count);
  // The next count answers of endpoint come ms late.
  void DelayNext(const std::string& endpoint, int count, int ms);
  // Close the listening socket for ms (connections are refused), then listen again.
  void RefuseConnections(int ms);
  // Drop armed faults and the received log.
  void ResetControl();
  // Replace the update release (the JSON text of a release file; relative
  // paths are taken from dir).
  void SetRelease(const std::string& releaseJson, const std::string& dir = ".");

  // Plain HTTP helpers against this server (path without the leading '/');
  // requests to "_control/..." carry the control token.
  HttpAnswer Get(const std::string& pathAndQuery) const;
  HttpAnswer Post(const std::string& pathAndQuery, const std::string& body,
                  const std::string& contentType = "application/x-www-form-urlencoded") const;

 private:
  void Control(const std::string& action, const std::string& query, const std::string& body = "");

  ReferenceServerOptions options_;
  std::string dataDir_;
  std::string picturesDir_;
  std::string token_;
  pid_t pid_ = -1;
  int port_ = 0;
};

}  // namespace lumora::testing
