// CToolsDownload: downloads one http, https or ftp URL into one local file on
// a worker thread of its own (libcurl multi interface).
//
// - Up to ten parallel byte-range connections when the server supports
//   ranges; a range is split only while more than 256 KiB of it are left.
// - While the file is incomplete a resume trailer follows its content area,
//   so a later run with the same local path resumes where this one stopped.
// - Redirects are followed, a 404 marks the URL bad, failed connections are
//   retried every 10 s, FTP resumes with REST.
// - Progress goes to one callback as the states below, in order.
//
// Usage: Reset, set URL / local path / connection count / callback, Start;
// the callback sees the final state (Complete, Error or UserCancel) last;
// then WaitAndClose. Cancel may be called from any thread.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

// Download states: X(name, value, description). One list for the enum and the
// names so the two cannot drift apart.
#define LUMORA_DOWNLOAD_STATES(X)                                                \
  X(NotRunning, 0, "not running")                                                \
  X(ConnectingToServer, 1, "connecting to the server")                           \
  X(ConnectedToServer, 2, "first answer received: size and range support known") \
  X(CreatingFile, 3, "creating the local file")                                  \
  X(FileCreated, 4, "local file created or opened")                              \
  X(StartReceiving, 5, "start of receiving")                                     \
  X(Receiving, 6, "receiving (progress, repeats at most once a second)")         \
  X(Complete, 7, "whole file received (final)")                                  \
  X(Error, 8, "failed (final)")                                                  \
  X(UserCancel, 9, "cancelled by the caller (final)")

namespace update::downloader {

enum class DownloadState : int {
#define LUMORA_DOWNLOAD_STATE_ENUM(name, value, text) name = value,
  LUMORA_DOWNLOAD_STATES(LUMORA_DOWNLOAD_STATE_ENUM)
#undef LUMORA_DOWNLOAD_STATE_ENUM
};

// "ConnectingToServer", ... ; "?" for a value outside 0-9.
const char* DownloadStateName(DownloadState state);
bool IsFinalDownloadState(DownloadState state);

// Why a download failed, as far as the downloader knows it.
enum class DownloadErrorReason : int {
  None = 0,
  FileNotFound = 1,      // the server answered 404 (FTP: 550)
  DiskFull = 2,          // free space of the target's volume below the content length
  CannotCreateFile = 3,  // the local file could not be created or written; see GetLastError()
};

class CToolsDownload {
 public:
  // Called on the download thread. A zero result stops the download and no
  // further state is delivered. The callback may call Cancel, SetCallback and
  // the getters; it must not call Reset, Start or WaitAndClose, nor destroy
  // the downloader.
  using Callback = int (*)(DownloadState state, void* userData);
  // Receives every log line of every downloader in the process; `text` is the
  // message without the "[file(line)] " prefix, which the sink adds.
  using LogSink = void (*)(bool isError, const char* file, int line, const char* text);

  static constexpr int kMaxConnections = 10;
  static constexpr int kDefaultConnections = 5;
  static constexpr int kDefaultRetryDelayMs = 10000;
  static constexpr int kUnlimitedRetries = -1;
  static constexpr std::size_t kMaxUrlLength = 2083;

  CToolsDownload();
  ~CToolsDownload();  // cancels and joins a running download
  CToolsDownload(const CToolsDownload&) = delete;
  CToolsDownload& operator=(const CToolsDownload&) = delete;

  // Clears every input, figure and range and joins a finished download thread
  // (cancelling one that still runs). Notifications are enabled again.
  void Reset();

  // Inputs; take effect at the next Start. Texts are UTF-8 (or UTF-16).
  void SetUrl(const std::string& url);
  void SetUrl(std::u16string_view url);
  void SetLocalPath(const std::string& path);
  void SetLocalPath(std::u16string_view path);
  void SetConnectionCount(int count);  // 5 after construction / Reset; at most 10 are used
  void SetCallback(Callback callback, void* userData);
  // Retry policy of failed connections: delay and how many retries in all
  // (kUnlimitedRetries, the default, retries until cancelled).
  void SetRetryDelay(int milliseconds);
  void SetMaxRetries(int count);

  // False when a download is already running or the URL is not a valid http,
  // https or ftp URL; otherwise starts the download thread.
  bool Start();
  // Asks the download to stop; it ends with UserCancel within 500 ms.
  void Cancel();
  // Waits for the download thread without limit and releases it.
  void WaitAndClose();
  bool IsRunning() const;

  // Figures; any thread may read them at any time.
  DownloadState GetState() const;         // last state delivered to the callback
  DownloadState GetFinalState() const;    // Error until the whole file is received
  std::int64_t GetContentLength() const;  // -1 unknown
  std::int64_t GetReceivedSize() const;
  std::int64_t GetSpeed() const;  // bytes per second, 0 while unknown
  std::int64_t GetElapsedSeconds() const;
  std::int64_t GetRemainingSeconds() const;  // 0 while unknown
  int GetHttpStatus() const;
  DownloadErrorReason GetErrorReason() const;
  int GetLastError() const;              // errno of the last failed file operation
  std::int64_t GetLastModified() const;  // server's Last-Modified (Unix time), -1 unknown
  bool IsRangeSupported() const;
  int GetRangeCount() const;                                   // byte ranges the file is split into
  std::string GetContentDispositionName() const;               // URL-decoded "filename=" of the answer
  std::map<std::string, std::int64_t> GetServerBytes() const;  // server address -> bytes

  // File name of a download URL: the text after its last '/' or '\'. Empty
  // when that text is empty, "." or ".." (such a name must be refused).
  static std::string FileNameFromUrl(const std::string& url);
  static void SetLogSink(LogSink sink);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace update::downloader
