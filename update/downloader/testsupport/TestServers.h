// Real servers for the downloader's tests and benchmark, started on free
// loopback ports in a scratch folder and stopped by their destructors:
// nginx (HTTP, with and without ranges, rate-limited, redirect, 404) and
// pyftpdlib (FTP).
#pragma once
#include <map>
#include <string>
#include <sys/types.h>
#include <vector>

namespace downloadertest {

// A fresh folder below $LUMORA_TEST_DATA (or $TMPDIR), removed by the destructor.
class ScratchDir {
 public:
  explicit ScratchDir(const std::string& tag);
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// A loopback TCP port nobody listens on right now.
int FreePort();
// Waits until something accepts on 127.0.0.1:port.
bool WaitForPort(int port, int timeoutMs);

// Writes `size` pseudo-random bytes (seeded) to `path`.
bool WriteRandomFile(const std::string& path, long long size, unsigned seed);
long long FileSize(const std::string& path);
std::string ReadFile(const std::string& path);
// MD5 of a file as lower-case hex (md5sum), empty on failure.
std::string Md5OfFile(const std::string& path);
// True when the file ends with the resume trailer's mark.
bool EndsWithTrailerMark(const std::string& path);

// nginx serving `root`:
//   /files/        plain static files (ranges supported)
//   /norange/      the same files, range support off (no Accept-Ranges)
//   /slow/         the same files at `slowRate` bytes/s per connection
//   /slownorange/  the same, without ranges
//   /disposition/  the same files with a Content-Disposition header
//   /moved         302 to /files/moved-target.bin
// Access log lines: "uri|range|status|bytes".
class NginxServer {
 public:
  NginxServer(const std::string& folder, const std::string& root, const std::string& slowRate = "256k");
  ~NginxServer();
  NginxServer(const NginxServer&) = delete;
  NginxServer& operator=(const NginxServer&) = delete;
  bool ok() const { return pid_ > 0; }
  int port() const { return port_; }
  std::string Url(const std::string& path) const;
  // Access log entries whose URI starts with `uriPrefix`. nginx writes a line
  // when a request ends, so callers wait for the download to end first.
  std::vector<std::string> AccessLog(const std::string& uriPrefix) const;

 private:
  std::string folder_;
  int port_ = 0;
  pid_t pid_ = -1;
};

// A throwaway CA made with openssl in `dir` ("ca.pem"), with certificates
// for 127.0.0.1 ("good.pem"), for another host name ("wrong.pem") and an
// expired one ("expired.pem"), all of the key "server.key"; and a second CA
// ("other.pem") that signed none of them.
class TestCa {
 public:
  explicit TestCa(const std::string& dir);
  bool ok() const { return ok_; }
  std::string Ca() const { return dir_ + "/ca.pem"; }
  std::string OtherCa() const { return dir_ + "/other.pem"; }
  std::string Dir() const { return dir_; }

 private:
  std::string dir_;
  bool ok_ = false;
};

// nginx with one TLS server per certificate of `ca` ("good", "wrong",
// "expired") in front of a plain HTTP server on 127.0.0.1:backendPort;
// answers name the front's https address instead of the backend's, and
// "/to-http" redirects to the backend's plain http.
class TlsFront {
 public:
  TlsFront(const std::string& dir, const TestCa& ca, int backendPort);
  ~TlsFront();
  TlsFront(const TlsFront&) = delete;
  TlsFront& operator=(const TlsFront&) = delete;
  bool ok() const { return pid_ > 0; }
  std::string Url(const std::string& cert, const std::string& path = "") const;

 private:
  std::string dir_;
  std::map<std::string, int> ports_;
  pid_t pid_ = -1;
};

// python3 -m pyftpdlib serving `root` read-only to anonymous users.
class FtpServer {
 public:
  // Its log goes to `logPath`.
  FtpServer(const std::string& root, const std::string& logPath);
  ~FtpServer();
  FtpServer(const FtpServer&) = delete;
  FtpServer& operator=(const FtpServer&) = delete;
  bool ok() const { return pid_ > 0; }
  std::string Url(const std::string& path) const;

 private:
  int port_ = 0;
  pid_t pid_ = -1;
};

// Starts `argv` with stdout (and with `withStderr` stderr too) to
// `outputPath` (empty: inherited); returns the pid.
pid_t Spawn(const std::vector<std::string>& argv, const std::string& outputPath = "", bool withStderr = false);
// Ends a child started here: SIGTERM, then SIGKILL after `graceMs`.
void StopChild(pid_t pid, int graceMs = 3000);

}  // namespace downloadertest
