/*
 * Gives the downloader tests scratch folders, free loopback ports, reproducible random files, file
 * checks and child process control. It also has classes that run real servers as children.
 * NginxServer, TlsFront and FtpServer each take a port from FreePort and write any config into
 * their folder. They then start the server with Spawn and wait with WaitForPort until it accepts,
 * keeping a pid of -1 when it does not; their destructors end it with StopChild. TestCa makes the
 * certificates that a TlsFront is configured with, so it has to exist first.
 */
#include "TestServers.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <netinet/in.h>
#include <random>
#include <spawn.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// Passed to posix_spawnp so that children inherit this process's environment.
extern char** environ;

namespace downloadertest {
namespace {

// The first of the two variables that is set and non-empty wins, else /tmp; ScratchDir's
// destructor compares against this same value so that it never deletes the base itself.
std::string BaseFolder() {
  for (const char* name : {"LUMORA_TEST_DATA", "TMPDIR"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && value[0] != '\0') return value;
  }
  return "/tmp";
}

// Uses the absolute interpreter if it is executable, otherwise leaves finding python3 to the PATH
// search of posix_spawnp.
std::string Python() { return access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3"; }

// Starts a server and waits until it accepts on `port`; -1 when it does not.
pid_t StartServer(const std::vector<std::string>& argv, int port, const std::string& outputPath = "",
                  bool withStderr = false) {
  const pid_t pid = Spawn(argv, outputPath, withStderr);
  // A failed spawn returns its non-positive pid unchanged; only a started child that does not
  // accept within 10 seconds is stopped and reported as -1.
  if (pid <= 0 || WaitForPort(port, 10000)) return pid;
  StopChild(pid);
  return -1;
}

std::string LoopbackUrl(const char* scheme, int port, const std::string& path) {
  return std::string(scheme) + "://127.0.0.1:" + std::to_string(port) + path;
}

// Success means the stream is still good after the write, so a path that cannot be opened gives
// false.
bool WriteText(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
  return static_cast<bool>(out);
}

}  // namespace

// mkdtemp replaces the six X's with a unique suffix, so tag dlsmoke gives something like
// base/dlsmoke-k3Fq9a. If it fails, path_ falls back to the base folder, and the destructor will
// not remove that.
ScratchDir::ScratchDir(const std::string& tag) {
  const std::string base = BaseFolder();
  ::mkdir(base.c_str(), 0755);
  std::string pattern = base + "/" + tag + "-XXXXXX";
  char* made = ::mkdtemp(pattern.data());
  path_ = made != nullptr ? made : base;
  ::chmod(path_.c_str(), 0755);
}

ScratchDir::~ScratchDir() {
  // Leaves an empty path, or the base folder held after a failed mkdtemp, in place.
  if (path_.empty() || path_ == BaseFolder()) return;
  const std::string command = "rm -rf '" + path_ + "'";
  if (std::system(command.c_str()) != 0) std::fprintf(stderr, "could not remove %s\n", path_.c_str());
}

// Binding to port 0 makes the kernel pick a free loopback port, which getsockname reads back. The
// socket is closed before returning. Returns 0 if binding or reading the port back fails.
int FreePort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  socklen_t len = sizeof addr;
  int port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
    port = ntohs(addr.sin_port);
  ::close(fd);
  return port;
}

// Makes a new socket for each connect attempt and tries every 50 ms until one connects or the
// deadline passes; a refused connect means nothing listens yet.
bool WaitForPort(int port, int timeoutMs) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < until) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    const bool up = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    ::close(fd);
    if (up) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

// Fills a 64 KiB block from mt19937 seeded with `seed` and writes as much of it as still fits, so
// the same seed and size always give the same bytes. For example, 300 KiB is four full blocks plus
// 44 KiB of a fifth.
bool WriteRandomFile(const std::string& path, long long size, unsigned seed) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  std::mt19937 random(seed);
  std::vector<char> block(1 << 16);
  for (long long done = 0; done < size;) {
    for (char& c : block) c = static_cast<char>(random());
    const long long n = std::min<long long>(static_cast<long long>(block.size()), size - done);
    out.write(block.data(), n);
    done += n;
  }
  return static_cast<bool>(out);
}

// -1 when stat fails, for example when the file does not exist.
long long FileSize(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : -1;
}

// Reads the whole file into memory; a file that cannot be opened gives an empty string.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Runs md5sum through a shell and keeps the first word of its first output line, the hex digest;
// gives an empty string if the pipe or the read fails.
std::string Md5OfFile(const std::string& path) {
  const std::string command = "md5sum '" + path + "'";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return {};
  char line[256] = {0};
  const bool got = std::fgets(line, sizeof line, pipe) != nullptr;
  ::pclose(pipe);
  if (!got) return {};
  std::string text(line);
  return text.substr(0, text.find(' '));
}

// Each character of the mark is compared followed by a zero byte, so the file's last 2×(mark
// length) bytes are checked; a shorter file cannot match.
bool EndsWithTrailerMark(const std::string& path) {
  static const char kMark[] = "546865576F726C64-86C36F73-2C25-4a7d-91EA-F5581018A42D";
  const std::string data = ReadFile(path);
  const std::size_t markSize = 2 * (sizeof kMark - 1);
  if (data.size() < markSize) return false;
  for (std::size_t i = 0; i < sizeof kMark - 1; ++i) {
    if (data[data.size() - markSize + 2 * i] != kMark[i] || data[data.size() - markSize + 2 * i + 1] != 0) return false;
  }
  return true;
}

// In the child, stdout is opened on outputPath with truncation, and stderr is joined to it only
// when an output path is given; without one, both are inherited. argv must hold at least the
// program name, which posix_spawnp looks up in PATH, and any spawn failure gives -1.
pid_t Spawn(const std::vector<std::string>& argv, const std::string& outputPath, bool withStderr) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!outputPath.empty())
    posix_spawn_file_actions_addopen(&actions, 1, outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (!outputPath.empty() && withStderr) posix_spawn_file_actions_adddup2(&actions, 1, 2);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// Gives the child graceMs to exit after SIGTERM, checking every 20 ms with a non-blocking waitpid
// that also reaps it. After that it sends SIGKILL and waits so that no zombie remains. A pid of 0
// or less is ignored.
void StopChild(pid_t pid, int graceMs) {
  if (pid <= 0) return;
  ::kill(pid, SIGTERM);
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(graceMs);
  while (std::chrono::steady_clock::now() < until) {
    if (::waitpid(pid, nullptr, WNOHANG) == pid) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
}

// The port is chosen before the config is written because the listen line embeds it; if the config
// cannot be written, pid_ stays -1 and ok() is false.
NginxServer::NginxServer(const std::string& folder, const std::string& root, const std::string& slowRate)
    : folder_(folder) {
  port_ = FreePort();
  ::mkdir((folder_ + "/temp").c_str(), 0755);
  const std::string files = root + "/files/";
  std::ostringstream conf;
  if (::geteuid() == 0) conf << "user root;\n";  // the scratch folders are not readable by nobody
  conf << "daemon off;\nworker_processes 1;\npid " << folder_ << "/nginx.pid;\n"
       << "error_log " << folder_ << "/error.log;\n"
       << "events { worker_connections 256; }\n"
       << "http {\n"
       << "  default_type application/octet-stream;\n"
       << "  log_format plain '$uri|$http_range|$status|$body_bytes_sent';\n"
       << "  access_log " << folder_ << "/access.log plain;\n"
       << "  client_body_temp_path " << folder_ << "/temp/body;\n"
       << "  proxy_temp_path " << folder_ << "/temp/proxy;\n"
       << "  fastcgi_temp_path " << folder_ << "/temp/fastcgi;\n"
       << "  uwsgi_temp_path " << folder_ << "/temp/uwsgi;\n"
       << "  scgi_temp_path " << folder_ << "/temp/scgi;\n"
       << "  sendfile on;\n"
       << "  server {\n"
       << "    listen 127.0.0.1:" << port_ << ";\n"
       << "    root " << root << ";\n"
       << "    location /files/ { }\n"
       << "    location /norange/ { alias " << files << "; max_ranges 0; }\n"
       << "    location /slow/ { alias " << files << "; limit_rate " << slowRate << "; }\n"
       << "    location /slownorange/ { alias " << files << "; max_ranges 0; limit_rate " << slowRate << "; }\n"
       << "    location /disposition/ { alias " << files
       << "; add_header Content-Disposition 'attachment; filename=\"new%20name.zip\"'; }\n"
       << "    location = /moved { return 302 /files/moved-target.bin; }\n"
       << "  }\n"
       << "}\n";
  const std::string confPath = folder_ + "/nginx.conf";
  if (!WriteText(confPath, conf.str())) return;
  // -p sets nginx's prefix to the folder and -e moves its error log there; with daemon off, nginx
  // stays in the foreground, so the spawned pid is the one StopChild ends.
  pid_ = StartServer({"nginx", "-p", folder_, "-e", folder_ + "/error.log", "-c", confPath}, port_);
}

NginxServer::~NginxServer() { StopChild(pid_); }

std::string NginxServer::Url(const std::string& path) const { return LoopbackUrl("http", port_, path); }

// rfind at position 0 is a prefix test; for example, "/slow/big.bin|" keeps lines for exactly that
// URI and not for /slow/big.bin2.
std::vector<std::string> NginxServer::AccessLog(const std::string& uriPrefix) const {
  std::vector<std::string> lines;
  std::istringstream in(ReadFile(folder_ + "/access.log"));
  for (std::string line; std::getline(in, line);)
    if (line.rfind(uriPrefix, 0) == 0) lines.push_back(line);
  return lines;
}

// pyftpdlib's stderr joins its stdout in logPath; ok() holds only if it accepted on the port
// during the wait.
FtpServer::FtpServer(const std::string& root, const std::string& logPath) {
  port_ = FreePort();
  pid_ = StartServer({Python(), "-m", "pyftpdlib", "-i", "127.0.0.1", "-p", std::to_string(port_), "-d", root}, port_,
                     logPath, true);
}

FtpServer::~FtpServer() { StopChild(pid_); }

std::string FtpServer::Url(const std::string& path) const { return LoopbackUrl("ftp", port_, path); }

namespace {
// Output is thrown away; only a zero exit status counts as success.
bool Quiet(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }
}  // namespace

// The && chain runs each step only while every earlier one succeeded, so ok_ is true only if every
// openssl call and file write worked. Both CAs are self-signed P-256 keys, and one request from
// server.key backs all three server certificates.
TestCa::TestCa(const std::string& dir) : dir_(dir) {
  const std::string in = "cd '" + dir_ + "' && openssl ";
  const std::string ec = " -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes";
  ok_ = Quiet(in + "req -x509" + ec + " -keyout ca.key -out ca.pem -days 2 -subj /CN=Lumora-Test-CA") &&
        Quiet(in + "req -x509" + ec + " -keyout other.key -out other.pem -days 2 -subj /CN=Other-CA") &&
        Quiet(in + "req" + ec + " -keyout server.key -out server.csr -subj /CN=127.0.0.1");
  ok_ = ok_ && WriteText(dir_ + "/good.ext", "subjectAltName=IP:127.0.0.1,DNS:localhost\n") &&
        WriteText(dir_ + "/wrong.ext", "subjectAltName=DNS:wrong.example\n") && WriteText(dir_ + "/index.txt", "") &&
        WriteText(dir_ + "/serial", "1000\n") &&
        WriteText(dir_ + "/ca.cnf", "[ca]\ndefault_ca = tca\n[tca]\ndatabase = " + dir_ +
                                        "/index.txt\nnew_certs_dir = " + dir_ + "\nserial = " + dir_ +
                                        "/serial\ndefault_md = sha256\npolicy = pol\n" +
                                        "[pol]\ncommonName = supplied\n");
  // good.pem and wrong.pem differ only in their subjectAltName file. expired.pem is issued by
  // `openssl ca`, which uses the index and serial files written above, with a fixed validity
  // window that has already ended.
  const std::string sign = in + "x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 2";
  ok_ = ok_ && Quiet(sign + " -extfile good.ext -out good.pem") && Quiet(sign + " -extfile wrong.ext -out wrong.pem") &&
        Quiet(in + "ca -batch -config ca.cnf -cert ca.pem -keyfile ca.key -in server.csr" +
              " -startdate 20200101000000Z -enddate 20200102000000Z -extfile good.ext -out expired.pem");
}

// All three TLS servers run in one nginx process; each gets its own free port, stored in ports_
// under its certificate name while the config is built.
TlsFront::TlsFront(const std::string& dir, const TestCa& ca, int backendPort) : dir_(dir) {
  ::mkdir((dir_ + "/temp").c_str(), 0755);
  std::ostringstream conf;
  if (::geteuid() == 0) conf << "user root;\n";
  conf << "daemon off;\nworker_processes 1;\npid " << dir_ << "/nginx.pid;\nerror_log " << dir_ << "/error.log;\n"
       << "events { worker_connections 64; }\nhttp {\n  access_log off;\n"
       << "  client_body_temp_path " << dir_ << "/temp/body;\n  proxy_temp_path " << dir_ << "/temp/proxy;\n"
       << "  fastcgi_temp_path " << dir_ << "/temp/fcgi;\n  uwsgi_temp_path " << dir_ << "/temp/uwsgi;\n"
       << "  scgi_temp_path " << dir_ << "/temp/scgi;\n";
  const std::string backend = "http://127.0.0.1:" + std::to_string(backendPort);
  for (const char* cert : {"good", "wrong", "expired"}) {
    const int port = FreePort();
    ports_[cert] = port;
    // sub_filter rewrites backend URLs in JSON answers to this server's https address; clearing
    // Accept-Encoding makes the backend send uncompressed bodies that sub_filter can edit.
    conf << "  server {\n    listen 127.0.0.1:" << port << " ssl;\n"
         << "    ssl_certificate " << ca.Dir() << "/" << cert << ".pem;\n"
         << "    ssl_certificate_key " << ca.Dir() << "/server.key;\n"
         << "    location = /to-http { return 302 " << backend
         << "/Update2?hw=1&ver=1.0.0.0&channel=default&os=6.1; }\n"
         << "    location / {\n      proxy_pass " << backend << ";\n"
         << "      proxy_set_header Accept-Encoding \"\";\n"
         << "      sub_filter '" << backend << "/' 'https://127.0.0.1:" << port << "/';\n"
         << "      sub_filter_once off;\n      sub_filter_types application/json;\n    }\n  }\n";
  }
  conf << "}\n";
  if (!WriteText(dir_ + "/nginx.conf", conf.str())) return;
  // Spawns nginx directly rather than through StartServer, which waits for only one port; here
  // three ports are waited for below.
  pid_ = Spawn({"nginx", "-p", dir_, "-e", dir_ + "/error.log", "-c", dir_ + "/nginx.conf"});
  for (const auto& [name, port] : ports_) {
    // Ports are checked in turn. The first one that never accepts stops nginx and sets pid_ to -1,
    // and the remaining ports are then skipped because pid_ is no longer positive.
    if (pid_ > 0 && !WaitForPort(port, 10000)) {
      StopChild(pid_);
      pid_ = -1;
    }
  }
}

TlsFront::~TlsFront() { StopChild(pid_); }

// ports_.at throws std::out_of_range for any name other than good, wrong or expired; a path that
// starts with a slash yields a double slash.
std::string TlsFront::Url(const std::string& cert, const std::string& path) const {
  return "https://127.0.0.1:" + std::to_string(ports_.at(cert)) + "/" + path;
}

}  // namespace downloadertest
