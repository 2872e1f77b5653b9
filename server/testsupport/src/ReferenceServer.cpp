/*
 * Runs the lumora-server program as a child process for a test and drives it over HTTP. The
 * constructor chooses a per-instance data folder and a pictures folder shared by every instance,
 * then calls Start if asked. Start builds the command line, spawns the program with its stdout
 * piped back, and reads the announced address and control token. Stop sends SIGTERM and waits,
 * then kills after 20 s. The first Start passes port 0 and keeps the port the server announces, so
 * later Starts reuse it. Each control helper builds a query for Control, which sends the token and
 * throws on any non-200 answer.
 */
#include "testsupport/reference_server.h"

#include <Poco/Net/HTTPClientSession.h>
#include <Poco/Net/HTTPRequest.h>
#include <Poco/Net/HTTPResponse.h>
#include <Poco/Net/NetException.h>
#include <Poco/StreamCopier.h>
#include <Poco/URI.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <thread>

// The spawned server gets this process's environment through environ.
extern char** environ;

namespace lumora::testing {
namespace {

// Start expects these prefixes as the first two lines the server writes to stdout.
constexpr const char* kAddressLine = "lumora-server listening on http://127.0.0.1:";
constexpr const char* kTokenLine = "lumora-server control token ";
constexpr const char* kTokenHeader = "X-Lumora-Control-Token";
constexpr int kStartTimeoutMs = 60000;

// Creates each prefix of the path at every '/', like mkdir -p, and ignores failures such as a
// folder that already exists. For "/a/b", the empty prefix before the first '/' is skipped, then
// "/a" and "/a/b" are made.
void MakeDirs(const std::string& path) {
  std::string partial;
  for (size_t i = 0; i <= path.size(); ++i) {
    if ((i == path.size() || path[i] == '/') && !partial.empty()) ::mkdir(partial.c_str(), 0755);
    if (i < path.size()) partial += path[i];
  }
}

// An unset or empty variable gives the fallback.
std::string Env(const char* name, const std::string& fallback) {
  const char* v = std::getenv(name);
  return v && *v ? v : fallback;
}

// Besides Poco's usual escaping, the query separators, '/', '%', ';' and space are escaped, so a
// value such as a JSON body can't break up the query.
std::string Encode(const std::string& text) {
  std::string out;
  Poco::URI::encode(text, "&=+?#/%; ", out);
  return out;
}

// Reads one line from fd within the time-out; false on time-out or end of file.
bool ReadLine(int fd, std::string& line, int timeoutMs) {
  // Reads one byte at a time so nothing past the newline is taken from the pipe; the token line
  // stays there for the next call. The newline is not stored. End of file means the child closed
  // stdout or exited.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  line.clear();
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd p{fd, POLLIN, 0};
    int rc = ::poll(&p, 1, static_cast<int>(left.count()));
    if (rc < 0 && errno == EINTR) continue;
    if (rc <= 0) return false;
    char c;
    ssize_t n = ::read(fd, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    if (c == '\n') return true;
    line += c;
  }
}

}  // namespace

ReferenceServer::ReferenceServer() : ReferenceServer(ReferenceServerOptions{}) {}

ReferenceServer::ReferenceServer(ReferenceServerOptions options) : options_(std::move(options)) {
  // Shared by every instance in the process, so two servers started together, as in the
  // shared-database test, get different data folders.
  static std::atomic<unsigned> counter{0};
  const std::string root = Env("LUMORA_TEST_DATA", "/tmp/lumora-test-data") + "/lumora-server";
  picturesDir_ = root + "/pictures";
  dataDir_ = options_.dataDir.empty() ? root + "/run-" + std::to_string(::getpid()) + "-" + std::to_string(counter++)
                                      : options_.dataDir;
  MakeDirs(dataDir_);
  MakeDirs(picturesDir_);
  if (options_.start) Start();
}

ReferenceServer::~ReferenceServer() { Stop(); }

std::string ReferenceServer::BaseUrl() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

void ReferenceServer::Start() {
  // Calling Start on a running server does nothing.
  if (pid_ > 0) return;
  const char* binDir = std::getenv("LUMORA_BIN_DIR");
  if (!binDir || !*binDir) throw std::runtime_error("LUMORA_BIN_DIR is not set");
  const std::string program = std::string(binDir) + "/lumora-server";

  std::vector<std::string> args = {
      program, "--port", std::to_string(port_), "--data", dataDir_, "--pictures", picturesDir_, "--host", "127.0.0.1"};
  if (options_.testControl) {
    args.push_back("--test-control");
    // Tests keep their release folders below LUMORA_TEST_DATA or in the temporary folder.
    std::vector<std::string> roots = {options_.releaseRoot};
    if (options_.releaseRoot.empty())
      roots = {Env("LUMORA_TEST_DATA", ""), std::filesystem::temp_directory_path().string()};
    for (const std::string& root : roots) {
      if (root.empty()) continue;
      args.push_back("--release-root");
      args.push_back(root);
    }
  }
  if (!options_.configFile.empty()) {
    args.push_back("--config");
    args.push_back(options_.configFile);
  }
  // Tests send from one address and one cid as fast as they like; a test
  // about the limits sets its own (later settings win).
  for (const char* unlimited : {"limits.reports_per_second_per_address=0", "limits.reports_per_second_per_cid=0",
                                "limits.upload_quota_per_client=0", "limits.upload_quota_total=0"}) {
    // With serverLimits set, the loop stops before adding any of the four settings.
    if (options_.serverLimits) break;
    args.push_back("--set");
    args.push_back(unlimited);
  }
  // extraArgs come last, so their --set values override the unlimited ones above.
  args.insert(args.end(), options_.extraArgs.begin(), options_.extraArgs.end());
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  // posix_spawn needs a null-terminated argv.
  argv.push_back(nullptr);

  int fds[2];
  // O_CLOEXEC keeps both pipe ends out of the child. The dup2 onto stdout gives the child its own
  // copy without that flag.
  if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  pid_t pid = -1;
  int rc = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  if (rc != 0) {
    ::close(fds[0]);
    // posix_spawn returns the error number instead of setting errno, hence strerror(rc).
    throw std::runtime_error("cannot start " + program + ": " + std::strerror(rc));
  }
  // pid_ is set before reading, so Stop on the failure path can end the child.
  pid_ = pid;
  std::string line, tokenLine;
  bool ok = ReadLine(fds[0], line, kStartTimeoutMs) &&
            (!options_.testControl || ReadLine(fds[0], tokenLine, kStartTimeoutMs));
  ::close(fds[0]);
  if (!ok || line.compare(0, std::strlen(kAddressLine), kAddressLine) != 0 ||
      (options_.testControl && tokenLine.compare(0, std::strlen(kTokenLine), kTokenLine) != 0)) {
    Stop();
    throw std::runtime_error("lumora-server did not announce its address and token (got \"" + line + "\")");
  }
  port_ = std::atoi(line.c_str() + std::strlen(kAddressLine));
  // The token is the rest of the second line after its prefix.
  if (options_.testControl) token_ = tokenLine.substr(std::strlen(kTokenLine));
}

int ReferenceServer::Stop() {
  if (pid_ <= 0) return -1;
  ::kill(pid_, SIGTERM);
  int status = 0;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  for (;;) {
    // Polls every 10 ms. EINTR loops again, and any other waitpid error ends the wait.
    pid_t done = ::waitpid(pid_, &status, WNOHANG);
    if (done == pid_ || (done < 0 && errno != EINTR)) break;
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  pid_ = -1;
  // Returns the exit code, or 128 plus the signal number; after the SIGKILL above that is 137.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

HttpAnswer ReferenceServer::Post(const std::string& pathAndQuery, const std::string& body,
                                 const std::string& contentType) const {
  Poco::Net::HTTPClientSession session("127.0.0.1", static_cast<Poco::UInt16>(port_));
  session.setTimeout(Poco::Timespan(30, 0));
  // Get passes the text "GET" as the content type to ask for a GET without a body.
  const bool post = contentType != "GET";
  Poco::Net::HTTPRequest request(post ? "POST" : "GET", "/" + pathAndQuery, Poco::Net::HTTPMessage::HTTP_1_1);
  // Only _control/ paths carry the control token.
  if (pathAndQuery.rfind("_control/", 0) == 0) request.set(kTokenHeader, token_);
  if (post) {
    request.setContentType(contentType);
    request.setContentLength64(static_cast<Poco::Int64>(body.size()));
    session.sendRequest(request) << body;
  } else {
    session.sendRequest(request);
  }
  Poco::Net::HTTPResponse response;
  std::istream& in = session.receiveResponse(response);
  HttpAnswer answer;
  answer.status = response.getStatus();
  answer.contentType = response.getContentType();
  Poco::StreamCopier::copyToString(in, answer.body);
  return answer;
}

HttpAnswer ReferenceServer::Get(const std::string& pathAndQuery) const { return Post(pathAndQuery, "", "GET"); }

void ReferenceServer::Control(const std::string& action, const std::string& query, const std::string& body) {
  // Without a body the control call is a GET; with one it is a JSON POST.
  HttpAnswer a = body.empty() ? Get("_control/" + action + "?" + query)
                              : Post("_control/" + action + "?" + query, body, "application/json");
  if (a.status != 200) throw std::runtime_error("control " + action + " refused: " + a.body);
}

std::string ReferenceServer::Received(const std::string& endpoint, bool clear) {
  // clear=1 asks the server to empty the log after this read.
  HttpAnswer a = Get("_control/received?endpoint=" + Encode(endpoint) + (clear ? "&clear=1" : ""));
  if (a.status != 200) throw std::runtime_error("control received refused: " + a.body);
  // The answer is {"count":N,"items":[...],"ret_code":0}; hand back the array.
  size_t items = a.body.find("\"items\":");
  size_t end = a.body.rfind(",\"ret_code\"");
  if (items == std::string::npos || end == std::string::npos || end < items) return "[]";
  return a.body.substr(items + 8, end - items - 8);
}

void ReferenceServer::FailNext(const std::string& endpoint, int count, int retCode) {
  Control("fail",
          "endpoint=" + Encode(endpoint) + "&count=" + std::to_string(count) + "&ret_code=" + std::to_string(retCode));
}

void ReferenceServer::FailNextWithStatus(const std::string& endpoint, int count, int httpStatus) {
  Control("fail",
          "endpoint=" + Encode(endpoint) + "&count=" + std::to_string(count) + "&status=" + std::to_string(httpStatus));
}

void ReferenceServer::AnswerNextWith(const std::string& endpoint, int count, const std::string& body, int httpStatus) {
  Control("fail", "endpoint=" + Encode(endpoint) + "&count=" + std::to_string(count) + "&body=" + Encode(body) +
                      (httpStatus != 200 ? "&status=" + std::to_string(httpStatus) : ""));
}

void ReferenceServer::TruncateNext(const std::string& endpoint, int count) {
  Control("fail", "endpoint=" + Encode(endpoint) + "&count=" + std::to_string(count) + "&mode=truncate");
}

void ReferenceServer::DelayNext(const std::string& endpoint, int count, int ms) {
  Control("delay", "endpoint=" + Encode(endpoint) + "&count=" + std::to_string(count) + "&ms=" + std::to_string(ms));
}

void ReferenceServer::RefuseConnections(int ms) {
  Control("refuse", "ms=" + std::to_string(ms));
  // Wait until the listening socket is really closed.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  // Polls for up to 5 s until a connection is refused. If the deadline passes, it returns without
  // throwing.
  while (std::chrono::steady_clock::now() < deadline) {
    try {
      Get("");
    } catch (const Poco::Net::ConnectionRefusedException&) {
      return;
    } catch (const std::exception&) {
      // Cut while the server stops listening; try again.
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

void ReferenceServer::ResetControl() { Control("reset", ""); }

void ReferenceServer::SetRelease(const std::string& releaseJson, const std::string& dir) {
  Control("release", "dir=" + Encode(dir), releaseJson);
}

}  // namespace lumora::testing
