/*
 * Implements the CToolsDownload facade over a DownloadShared block. Setters write the next run's
 * inputs; Start copies them to runInputs and runs a DownloadSession on a new thread; the getters
 * read the figures that session publishes. Impl holds the shared state, the thread, and a running
 * flag the thread clears when its session ends. Calls that would join the thread are refused or
 * skipped on the download thread itself, i.e. from the callback, because a thread cannot join
 * itself. Start, Reset, WaitAndClose and the destructor join a finished thread before going on.
 */
#include "downloader/ToolsDownload.h"

#include <atomic>
#include <chrono>
#include <curl/curl.h>
#include <mutex>
#include <thread>

#include "DownloadLog.h"
#include "DownloadSession.h"
#include "DownloadShared.h"
#include "UrlTools.h"
#include "platform/encoding.h"

namespace update::downloader {

void SetLogSink(CToolsDownload::LogSink sink);

namespace {
constexpr const char* kLogUnit = "ToolsDownload.cpp";

// call_once runs the process-wide libcurl init a single time, even when several downloads start at
// once.
void InitCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}
}  // namespace

// The macro list expands to one case per state, returning its name; a value outside the list gives
// "?".
const char* DownloadStateName(DownloadState state) {
  switch (state) {
#define LUMORA_DOWNLOAD_STATE_NAME(name, value, text) \
  case DownloadState::name: return #name;
    LUMORA_DOWNLOAD_STATES(LUMORA_DOWNLOAD_STATE_NAME)
#undef LUMORA_DOWNLOAD_STATE_NAME
  }
  return "?";
}

bool IsFinalDownloadState(DownloadState state) {
  return state == DownloadState::Complete || state == DownloadState::Error || state == DownloadState::UserCancel;
}

struct CToolsDownload::Impl {
  DownloadShared shared;
  std::thread thread;
  std::atomic<bool> running{false};

  // True only on the download thread, which is where the callback runs; a thread that was never
  // started is not joinable, so this is false.
  bool OnOwnThread() const { return thread.joinable() && thread.get_id() == std::this_thread::get_id(); }
  void Join() {
    // Joining from the download thread itself would throw, so that case is skipped.
    if (thread.joinable() && !OnOwnThread()) thread.join();
  }
};

CToolsDownload::CToolsDownload() : impl_(new Impl) {}

CToolsDownload::~CToolsDownload() {
  // Stopping and joining here keeps the thread from outliving the Impl it points to.
  impl_->shared.RequestStop();
  impl_->Join();
}

void CToolsDownload::Reset() {
  // From the callback, joining would wait on its own thread, so Reset does nothing there.
  if (impl_->OnOwnThread()) return;  // not from the callback
  if (impl_->running.load()) impl_->shared.RequestStop();
  impl_->Join();
  impl_->shared.ResetAll();
}

void CToolsDownload::SetUrl(const std::string& url) { impl_->shared.inputs.url = url; }
void CToolsDownload::SetUrl(std::u16string_view url) { SetUrl(platform::Utf16ToUtf8(url)); }
void CToolsDownload::SetLocalPath(const std::string& path) { impl_->shared.inputs.localPath = path; }
void CToolsDownload::SetLocalPath(std::u16string_view path) { SetLocalPath(platform::Utf16ToUtf8(path)); }
void CToolsDownload::SetConnectionCount(int count) { impl_->shared.inputs.connectionCount = count; }
void CToolsDownload::SetCallback(Callback callback, void* userData) { impl_->shared.SetCallback(callback, userData); }
void CToolsDownload::SetRetryDelay(int milliseconds) {
  // A negative delay becomes 0; a negative count below means unlimited retries.
  impl_->shared.inputs.retryDelayMs = milliseconds < 0 ? 0 : milliseconds;
}
void CToolsDownload::SetMaxRetries(int count) {
  impl_->shared.inputs.maxRetries = count < 0 ? kUnlimitedRetries : count;
}

bool CToolsDownload::Start() {
  if (impl_->running.load() || impl_->OnOwnThread()) return false;
  // The old thread must be joined before `thread` is reassigned, because assigning to a joinable
  // std::thread calls std::terminate.
  impl_->Join();  // a finished run not yet closed
  const std::string url = StripMetalinkSuffix(impl_->shared.inputs.url);
  if (!IsDownloadableUrl(url)) {
    DL_ERROR("<下载模块>下载不是合法的URL");
    return false;
  }
  InitCurlOnce();
  // Figures are cleared before running turns true and before the thread starts, so no getter shows
  // the previous run's values during this one.
  impl_->shared.ResetRun();
  impl_->shared.runInputs = impl_->shared.inputs;
  impl_->shared.runInputs.url = url;
  impl_->running.store(true);
  // A raw pointer is enough because the destructor joins before the Impl is freed.
  Impl* impl = impl_.get();
  impl_->thread = std::thread([impl] {
    {
      // The session's own scope ends before running is cleared, so IsRunning false means the
      // session is fully gone.
      DownloadSession session(impl->shared);
      session.Run();
    }
    impl->running.store(false);
  });
  return true;
}

// Only a request: the thread ends later, and WaitAndClose waits for it.
void CToolsDownload::Cancel() { impl_->shared.RequestStop(); }

void CToolsDownload::WaitAndClose() {
  if (impl_->OnOwnThread()) return;
  impl_->Join();
  std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

bool CToolsDownload::IsRunning() const { return impl_->running.load(); }

// This is the last state that passed Deliver's order check, not the last one a session asked for.
DownloadState CToolsDownload::GetState() const { return impl_->shared.LastDelivered(); }
DownloadState CToolsDownload::GetFinalState() const {
  return static_cast<DownloadState>(impl_->shared.finalState.load());
}
std::int64_t CToolsDownload::GetContentLength() const { return impl_->shared.contentLength.load(); }
std::int64_t CToolsDownload::GetReceivedSize() const { return impl_->shared.received.load(); }
std::int64_t CToolsDownload::GetSpeed() const { return impl_->shared.speed.load(); }
std::int64_t CToolsDownload::GetElapsedSeconds() const { return impl_->shared.elapsedSeconds.load(); }
std::int64_t CToolsDownload::GetRemainingSeconds() const { return impl_->shared.remainingSeconds.load(); }
int CToolsDownload::GetHttpStatus() const { return impl_->shared.httpStatus.load(); }
DownloadErrorReason CToolsDownload::GetErrorReason() const {
  return static_cast<DownloadErrorReason>(impl_->shared.errorReason.load());
}
int CToolsDownload::GetLastError() const { return impl_->shared.lastError.load(); }
std::int64_t CToolsDownload::GetLastModified() const { return impl_->shared.lastModified.load(); }
bool CToolsDownload::IsRangeSupported() const { return impl_->shared.rangeSupported.load(); }
int CToolsDownload::GetRangeCount() const { return impl_->shared.rangeCount.load(); }
std::string CToolsDownload::GetContentDispositionName() const { return impl_->shared.DispositionName(); }
std::map<std::string, std::int64_t> CToolsDownload::GetServerBytes() const { return impl_->shared.ServerBytes(); }

std::string CToolsDownload::FileNameFromUrl(const std::string& url) { return downloader::FileNameFromUrl(url); }
void CToolsDownload::SetLogSink(LogSink sink) { downloader::SetLogSink(sink); }

}  // namespace update::downloader
