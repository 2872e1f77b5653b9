// Every connection walks its states from Queued to Closed, and the log shows
// each change once, with the place that made it: plain, redirected, missing,
// resumed and refused downloads.
#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <regex>
#include <string>
#include <vector>

#include "DownloadFile.h"
#include "download_harness.h"
#include "TestServers.h"

using namespace downloadertest;

namespace {

// Globals are needed because the sink is a bare function pointer with no context argument; the
// mutex guards against the download thread logging while the test reads.
std::mutex g_mutex;
std::vector<std::string> g_lines;

void Collect(bool, const char*, int, const char* text) {
  std::lock_guard<std::mutex> lock(g_mutex);
  // Only the text is kept; the flag, source name and line arguments are ignored.
  g_lines.emplace_back(text);
}

// Catches the downloader's log lines while it lives.
class LogCatcher {
 public:
  LogCatcher() {
    std::lock_guard<std::mutex> lock(g_mutex);
    // Clearing under the lock before installing the sink keeps an earlier case's lines out of this
    // one.
    g_lines.clear();
    CToolsDownload::SetLogSink(&Collect);
  }
  // Removing the sink stops later downloads from writing into g_lines once this case is over.
  ~LogCatcher() { CToolsDownload::SetLogSink(nullptr); }
  std::vector<std::string> Lines() const {
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_lines;
  }
};

// A partly downloaded file: the first `have` bytes of `source` and a trailer.
void WritePartialFile(const std::string& source, const std::string& path, std::int64_t have) {
  const std::string data = ReadFile(source);
  DownloadFile file;
  int error = 0;
  std::int64_t received = 0;
  // A failing ASSERT here returns only from this helper; the calling test goes on.
  ASSERT_TRUE(file.Open(path, &error)) << error;
  // The ranges are prepared for the whole source size, and the first range gets `have` bytes from
  // offset 0.
  ASSERT_TRUE(file.PrepareRanges(static_cast<std::int64_t>(data.size()), &received, &error)) << error;
  const int range = file.TakeRange();
  ASSERT_EQ(file.WriteRange(range, data.data(), static_cast<std::size_t>(have), &error), have);
  ASSERT_TRUE(file.ReleaseRange(range, &error)) << error;
  // Closing with false and -1 leaves the file partial, with its trailer, as the resume case
  // expects.
  ASSERT_TRUE(file.Close(false, -1));
}

TEST(ConnectionStates, EachChangeIsLoggedOnceFromQueuedToClosed) {
  ScratchDir scratch("dlstates");
  const std::string root = scratch / "www";
  // The files directory must exist before WriteRandomFile writes into it.
  ASSERT_EQ(std::system(("mkdir -p '" + root + "/files'").c_str()), 0);
  ASSERT_TRUE(WriteRandomFile(root + "/files/f200.bin", 200 * 1024, 7));
  ASSERT_TRUE(WriteRandomFile(root + "/files/moved-target.bin", 300 * 1024, 8));
  NginxServer nginx(scratch.path(), root);
  ASSERT_TRUE(nginx.ok()) << "nginx did not start";
  // A port with no server gives a refused connection, which the refused case relies on.
  const std::string nobody = "http://127.0.0.1:" + std::to_string(FreePort()) + "/f200.bin";

  using Path = std::vector<std::string>;
  const Path plain{"Queued", "Requesting", "Receiving", "RangeDone", "Closed"};
  // In the refused case, maxRetries 1 gives a single Waiting before the second Requesting; the
  // resumed case expects a Restarting, then a fresh Queued.
  struct Case {
    const char* what;
    std::string url;
    int connections;
    int maxRetries;
    std::int64_t resumeFrom;  // > 0: a partial file of that many bytes is there already
    DownloadState final;
    Path first;  // states of connection 1
    int connectionsOpened;
  } cases[] = {
      {"without ranges: one answer to the end", nginx.Url("/norange/f200.bin"), 1, -1, 0, DownloadState::Complete,
       plain, 1},
      {"redirect, then a range answer from the target", nginx.Url("/moved"), 2, -1, 0, DownloadState::Complete, plain,
       2},
      {"missing file: the first answer drops it",
       nginx.Url("/files/none.bin"),
       1,
       -1,
       0,
       DownloadState::Error,
       {"Queued", "Requesting", "Dropping", "Closed"},
       1},
      {"resumed file: the answer from 0 is asked again from the cut",
       nginx.Url("/files/f200.bin"),
       1,
       -1,
       50000,
       DownloadState::Complete,
       {"Queued", "Requesting", "Restarting", "Queued", "Requesting", "Receiving", "RangeDone", "Closed"},
       1},
      {"refused twice: waits, asks again, gives up",
       nobody,
       1,
       1,
       0,
       DownloadState::Error,
       {"Queued", "Requesting", "Waiting", "Queued", "Requesting", "Closed"},
       1},
  };
  // Captures the connection id, the old state, the new state and the source line; regex_match
  // requires the whole line to fit.
  const std::regex change(R"(connection (\d+): state (\w+) -> (\w+) \(DownloadSession\.cpp:(\d+)\))");
  // Any line that mentions WaitLoop must match this exact form, or the check at the top of the
  // loop fails.
  const std::regex waitLoop("<下载模块> WaitLoop : ThreadState_[A-Za-z]+\\.");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir out("dlstates-out");
    const std::string target = out / "file.bin";
    // The partial file is written before the catcher exists, so lines logged while writing it are
    // not collected.
    if (c.resumeFrom > 0) WritePartialFile(root + "/files/f200.bin", target, c.resumeFrom);
    LogCatcher catcher;
    CToolsDownload download;
    StateLog log;
    DownloadOptions options(c.connections);
    options.maxRetries = c.maxRetries;
    ASSERT_TRUE(RunDownload(download, log, c.url, target, options));
    EXPECT_EQ(download.GetFinalState(), c.final);

    std::map<int, Path> paths;  // connection -> its states, in order
    for (const std::string& line : catcher.Lines()) {
      if (line.find("WaitLoop") != std::string::npos) {
        EXPECT_TRUE(std::regex_match(line, waitLoop)) << line;
      }
      std::smatch m;
      if (!std::regex_match(line, m, change)) continue;
      Path& path = paths[std::stoi(m[1])];
      // The first change of a connection seeds its path with the old state, so that change is
      // checked like every later one.
      if (path.empty()) path.push_back(m[2]);
      // Each change must start from the state the previous change ended in, and must never change
      // a state into itself.
      EXPECT_EQ(path.back(), m[2]) << "a change from another state than the last one: " << line;
      EXPECT_NE(m[2], m[3]) << line;
      path.push_back(m[3]);
    }
    // A wrong connection count ends the whole test here, before the per-case path checks below.
    ASSERT_EQ(static_cast<int>(paths.size()), c.connectionsOpened);
    // paths[1] inserts an empty path when connection 1 never logged, so the comparison fails
    // rather than crashes.
    EXPECT_EQ(paths[1], c.first);
    for (const auto& [id, path] : paths) {
      EXPECT_EQ(path.front(), "Queued") << "connection " << id;
      EXPECT_EQ(path.back(), "Closed") << "connection " << id;
    }
  }
}

}  // namespace
