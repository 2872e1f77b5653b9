/*
 * Downloads wallpaper pictures on worker threads and reports each outcome through the downloaded
 * signal. Download registers progress for full-preview requests and hands the job to a worker.
 * DownloadWorker checks the file name and fetches the main picture through Fetch, then fetches the
 * other monitors' pictures into a subfolder before emitting success. Fetch streams the body to a
 * numbered part file and renames it into place only when the transfer and the close both succeed.
 * Entries in progress_ exist only for kReqPreviewFull requests, are guarded by progressLock_ and
 * are dropped after the signal fires; stop_ and workers_ let the destructor end and join running
 * transfers.
 */
#include "core/DownloaderModule.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <limits>

#include "core/FileUtil.h"
#include "HttpTransfer.h"
#include "core/PictureUrl.h"
#include "core/Records.h"
#include "core/ProblemReporter.h"
#include "platform/encoding.h"

namespace lumora {

namespace {
// The largest picture file taken from the server; a bigger one is no
// wallpaper (and would fill the cache).
constexpr std::int64_t kMaxPictureBytes = 64LL * 1024 * 1024;
}  // namespace

CDownloaderModule::CDownloaderModule(CCoreModule* core) : core_(core) {}

// running_ is cleared under lock_ first; raising stop_ then makes each worker's HttpGet end its
// transfer within one poll interval, so JoinAll does not wait for whole downloads.
CDownloaderModule::~CDownloaderModule() {
  {
    std::lock_guard<std::recursive_mutex> lock(lock_);
    running_ = false;
  }
  stop_.Raise();
  workers_.JoinAll();
}

void CDownloaderModule::Download(const std::wstring& url, const std::wstring& folder, const std::wstring& fileName,
                                 int id, int requestCode) {
  // Only full previews are tracked. A second request for an id already in progress_ returns
  // without starting a worker and without a signal, so only the first request is answered.
  if (requestCode == kReqPreviewFull) {
    std::lock_guard<std::mutex> lock(progressLock_);
    if (progress_.count(id)) return;
    progress_[id] = DownloadProgress{};
  }
  // When no worker can be started, the entry is removed again and a failure is emitted at once, so
  // IsDownloading never reports a download that will not run.
  if (!workers_.Start([=] { DownloadWorker(url, folder, fileName, id, requestCode); })) {
    DropProgress(id, requestCode);
    Emit(id, url, true, std::wstring(), requestCode);
  }
}

bool CDownloaderModule::IsDownloading(int id) {
  std::lock_guard<std::mutex> lock(progressLock_);
  return progress_.count(id) != 0;
}

// A null progress pointer still answers whether the id is tracked; otherwise the entry is copied
// out under the lock.
bool CDownloaderModule::GetProgress(int id, DownloadProgress* progress) {
  std::lock_guard<std::mutex> lock(progressLock_);
  auto it = progress_.find(id);
  if (it == progress_.end()) return false;
  if (progress) *progress = it->second;
  return true;
}

void CDownloaderModule::DropProgress(int id, int requestCode) {
  // Untracked request codes never made an entry, so there is nothing to erase for them.
  if (requestCode != kReqPreviewFull) return;
  std::lock_guard<std::mutex> lock(progressLock_);
  progress_.erase(id);
}

void CDownloaderModule::DownloadWorker(const std::wstring& url, const std::wstring& folder,
                                       const std::wstring& fileName, int id, int requestCode) {
  {
    std::lock_guard<std::recursive_mutex> lock(lock_);
    running_ = true;
  }
  const bool tracked = requestCode == kReqPreviewFull;
  // The name comes from the server's address: it must stay inside the folder.
  if (!IsSafeFileName(fileName)) {
    DropProgress(id, requestCode);
    Emit(id, url, true, std::wstring(), requestCode);
    return;
  }
  // This is the final cache name; Fetch writes beside it first and renames.
  const std::wstring path = folder + L"/" + fileName;
  if (!Fetch(url, path, id, tracked)) {
    DropProgress(id, requestCode);
    Emit(id, url, true, std::wstring(), requestCode);
    return;
  }
  // The other monitors' pictures of the same wallpaper come with it, into a
  // subfolder of their own; a monitor whose picture fails shows this one.
  const std::vector<std::wstring> others = MonitorPictureUrls(fileName);
  const std::wstring otherFolder = folder + L"/" + kMonitorPicturesFolder;
  if (!others.empty()) {
    std::error_code ec;
    // Created only when there are other pictures; an error here is ignored and shows up only as
    // failed fetches of those pictures.
    std::filesystem::create_directory(platform::WideToUtf8(otherFolder), ec);
  }
  for (const std::wstring& other : others) {
    const std::wstring name = LastSegment(other);
    // Checked between pictures so shutdown starts no new transfer; the success signal for the main
    // picture still fires.
    if (stop_.Raised()) break;
    const std::wstring otherPath = otherFolder + L"/" + name;
    // A picture already cached is not fetched again, and these fetches are untracked, so they
    // never change the progress of id.
    if (IsSafeFileName(name) && !FileExists(otherPath)) Fetch(other, otherPath, id, false);
  }
  // Emitted before the entry is dropped, so a slot that calls IsDownloading during the signal
  // still sees the download.
  Emit(id, url, false, path, requestCode);
  DropProgress(id, requestCode);
}

bool CDownloaderModule::Fetch(const std::wstring& url, const std::wstring& path, int id, bool tracked) {
  const std::string narrowPath = platform::WideToUtf8(path);
  // Written to a temporary name and renamed when complete, so that a reader
  // of the cache never sees half a picture.
  static std::atomic<unsigned> partCounter{0};
  // The process-wide counter gives each fetch its own part file, even two workers writing the same
  // path: picture.jpg.part1 and picture.jpg.part2.
  const std::string partPath = PartialDownloadPath(narrowPath, ++partCounter);
  FILE* file = nullptr;
  int writeError = 0;

  HttpGetOptions options;
  options.connectTimeoutMs = kConnectTimeoutMs;
  options.stop = &stop_;
  std::int64_t received = 0;
  HttpGetResult r = HttpGet(
      platform::WideToUtf8(url), options,
      [&](long status, std::int64_t length) {
        // Refusing here, before any file is opened, ends the transfer for a status outside 2xx, a
        // missing Content-Length (-1) or a size above kMaxPictureBytes.
        if (status < 200 || status > 299 || length < 0 || length > kMaxPictureBytes) return false;
        if (tracked) {
          std::lock_guard<std::mutex> lock(progressLock_);
          auto it = progress_.find(id);
          if (it != progress_.end())
            it->second.total =
                static_cast<std::int32_t>(std::min<std::int64_t>(length, std::numeric_limits<std::int32_t>::max()));
        }
        file = std::fopen(partPath.c_str(), "wb");
        // errno may be zero after a failed fopen; EIO keeps writeError non-zero so the failure is
        // still reported.
        if (!file) writeError = errno ? errno : EIO;
        return file != nullptr;
      },
      [&](const char* data, size_t size) {
        received += static_cast<std::int64_t>(size);
        if (received > kMaxPictureBytes) return false;  // more than the Content-Length promised
        if (tracked) {
          std::lock_guard<std::mutex> lock(progressLock_);
          auto it = progress_.find(id);
          if (it != progress_.end()) it->second.received += static_cast<std::int32_t>(size);
        }
        // A short write ends the transfer, and HttpGet then reports it as not completed.
        if (std::fwrite(data, 1, size, file) == size) return true;
        writeError = errno ? errno : EIO;
        return false;
      });

  // file is null when the response was refused before opening, so nothing was written and there is
  // nothing to close or remove.
  bool ok = r.completed && file != nullptr;
  if (file && std::fclose(file) != 0) {
    // An error already recorded during the transfer is kept rather than replaced by the close
    // error.
    if (ok) writeError = errno ? errno : EIO;
    ok = false;
  }
  std::error_code ec;
  if (ok) {
    // The rename replaces any file of the final name, so a reader of the cache sees either the old
    // picture or the whole new one.
    std::filesystem::rename(partPath, narrowPath, ec);
    if (ec) {
      writeError = ec.value();
      ok = false;
    }
  }
  // The part file is removed on any failure, but only if it was opened.
  if (!ok && file) std::filesystem::remove(partPath, ec);
  // A picture the network delivered and the disk did not take.
  if (writeError)
    CProblemReporter::Instance().Report(
        WriteProblem::Pictures, std::filesystem::path(narrowPath).parent_path().string(), writeError, "a picture into");
  return ok;
}

// Failures carry status 1 and kErrorText with no path; success carries 0 and the final path. lock_
// serialises emissions coming from all workers.
void CDownloaderModule::Emit(int id, const std::wstring& url, bool failed, const std::wstring& path, int requestCode) {
  std::lock_guard<std::recursive_mutex> lock(lock_);
  if (failed) sigDownloaded_(id, url, 1, kErrorText, std::wstring(), requestCode);
  else sigDownloaded_(id, url, 0, std::wstring(), path, requestCode);
}

boost::signals2::connection CDownloaderModule::ConnectDownloaded(const DownloadedSignal::slot_type& slot) {
  return sigDownloaded_.connect(slot);
}

}  // namespace lumora
