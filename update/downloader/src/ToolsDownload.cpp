// Placeholder so the interface builds; the engine follows.
#include "downloader/ToolsDownload.h"

struct CToolsDownload::Impl {};
CToolsDownload::CToolsDownload() : impl_(new Impl) {}
CToolsDownload::~CToolsDownload() = default;
void CToolsDownload::Reset() {}
void CToolsDownload::SetUrl(const std::string&) {}
void CToolsDownload::SetUrl(std::u16string_view) {}
void CToolsDownload::SetLocalPath(const std::string&) {}
void CToolsDownload::SetLocalPath(std::u16string_view) {}
void CToolsDownload::SetConnectionCount(int) {}
void CToolsDownload::SetCallback(Callback, void*) {}
void CToolsDownload::SetRetryDelay(int) {}
void CToolsDownload::SetMaxRetries(int) {}
bool CToolsDownload::Start() { return false; }
void CToolsDownload::Cancel() {}
void CToolsDownload::WaitAndClose() {}
bool CToolsDownload::IsRunning() const { return false; }
DownloadState CToolsDownload::GetState() const { return DownloadState::NotRunning; }
DownloadState CToolsDownload::GetFinalState() const { return DownloadState::Error; }
std::int64_t CToolsDownload::GetContentLength() const { return -1; }
std::int64_t CToolsDownload::GetReceivedSize() const { return 0; }
std::int64_t CToolsDownload::GetSpeed() const { return 0; }
std::int64_t CToolsDownload::GetElapsedSeconds() const { return 0; }
std::int64_t CToolsDownload::GetRemainingSeconds() const { return 0; }
int CToolsDownload::GetHttpStatus() const { return 0; }
DownloadErrorReason CToolsDownload::GetErrorReason() const { return DownloadErrorReason::None; }
int CToolsDownload::GetLastError() const { return 0; }
std::int64_t CToolsDownload::GetLastModified() const { return -1; }
bool CToolsDownload::IsRangeSupported() const { return false; }
int CToolsDownload::GetRangeCount() const { return 0; }
std::string CToolsDownload::GetContentDispositionName() const { return {}; }
std::map<std::string, std::int64_t> CToolsDownload::GetServerBytes() const { return {}; }
std::string CToolsDownload::FileNameFromUrl(const std::string&) { return {}; }
void CToolsDownload::SetLogSink(LogSink) {}
const char* DownloadStateName(DownloadState) { return "?"; }
bool IsFinalDownloadState(DownloadState) { return false; }
