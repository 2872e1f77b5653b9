/*
 * Runs one thread that takes queued files in the order they were added. For each file it asks the
 * server by MD5 whether the server already has it; otherwise it posts the file through curl as a
 * multipart form carrying the caller's identity. Add and PendingCount share the mutex with the
 * thread. pending_ drops only after a file's attempt finishes, so it also counts the file in
 * progress. Each file gets one attempt, and its outcome is only logged.
 */
#include "upload_worker.h"

#include <Poco/URI.h>
#include <curl/curl.h>

#include <chrono>

#include "crypto.h"
#include "http_comm.h"
#include "operation_log.h"
#include "platform/http_client.h"
#include "platform/encoding.h"
#include "record_json.h"

namespace operation {
namespace {

// Reports every byte as handled so curl does not fail the transfer; the answer itself is dropped.
size_t DiscardAnswer(char*, size_t size, size_t count, void*) { return size * count; }

std::string LastComponent(const std::string& path) {
  size_t slash = path.find_last_of("/\\");
  // Both separators count, so "a\\b/c.txt" gives "c.txt", and a path without either is returned as
  // it is.
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

UploadWorker::UploadWorker(const CHttpComm& http, OperationLog& log, IdentityFunction identity)
    : http_(http), log_(log), identity_(std::move(identity)) {}

UploadWorker::~UploadWorker() {
  RequestStop();
  Join();
}

void UploadWorker::Start() {
  static std::once_flag curlInit;
  // The global curl setup runs once per process, even when several workers start.
  std::call_once(curlInit, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  thread_ = std::thread(&UploadWorker::Run, this);
}

void UploadWorker::RequestStop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
}

void UploadWorker::Join() {
  if (thread_.joinable()) thread_.join();
}

int UploadWorker::Add(const UploadFileInfo& file) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    queue_.emplace(next_++, file);
    ++pending_;
  }
  wake_.notify_all();
  // Always returns 0; the file is queued without any check.
  return 0;
}

int UploadWorker::PendingCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return pending_;
}

void UploadWorker::Run() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!stop_) {
    // The predicate guards against spurious wakeups and lets a stop end the wait.
    wake_.wait(lock, [&] { return stop_ || !queue_.empty(); });
    // One upload at a time; the lock is not held during the request, so
    // callers can queue more meanwhile.
    while (!stop_ && !queue_.empty()) {
      auto first = queue_.begin();
      std::uint64_t key = first->first;
      // A copy is taken so that Process can run without the lock and fill in the MD5 without
      // touching the queue.
      UploadFileInfo file = first->second;
      lock.unlock();
      Process(file);
      lock.lock();
      // The entry is erased by key only after the attempt, so it stays counted in pending_ while
      // it runs.
      queue_.erase(key);
      --pending_;
    }
  }
}

void UploadWorker::Process(UploadFileInfo& file) {
  std::string path = FixedToUtf8(file.path, 260);
  std::string md5 = FixedToUtf8(file.md5, 296);
  // An empty MD5 from the caller is computed from the file and written back into the copy.
  if (md5.empty()) {
    md5 = FileMd5Hex(path);
    platform::CopyToFixed(file.md5, 296, platform::Utf8ToUtf16(md5));
  }
  std::string query;
  Poco::URI::encode(md5, "&=+#?/ ", query);
  std::string answer = http_.GetWebServerData("api/file/?filemd5=" + query);
  // ret_code 0 means the server already has the file; any other result, including no answer, goes
  // on to the upload.
  if (ReadRetCode(answer) == 0) {
    log_.Write("UploadWorker::Process already on server md5[%s]", md5.c_str());
    return;
  }
  // If the upload address fails the probe, the file is dropped without a log line.
  if (!CHttpComm::Probe(http_.Host() + "api/upload")) return;
  bool ok = PostMultipart(file, md5);
  log_.Write("UploadWorker::Process path[%s] md5[%s] ret[%d]", path.c_str(), md5.c_str(), ok ? 1 : 0);
}

bool UploadWorker::PostMultipart(const UploadFileInfo& file, const std::string& md5) {
  CURL* curl = curl_easy_init();
  if (!curl) return false;
  UploadIdentity who = identity_();
  std::string path = FixedToUtf8(file.path, 260);
  curl_mime* form = curl_mime_init(curl);
  auto addText = [&](const char* name, const std::string& value) {
    curl_mimepart* part = curl_mime_addpart(form);
    curl_mime_name(part, name);
    curl_mime_data(part, value.data(), value.size());
    curl_mime_type(part, "application/octet-stream");
  };
  addText("cid", who.cid);
  addText("clid", who.clid);
  addText("softver", who.softver);
  addText("sysver", who.sysver);
  addText("filetype", std::to_string(file.fileType));
  addText("filemd5", md5);
  curl_mimepart* filePart = curl_mime_addpart(form);
  curl_mime_name(filePart, "file");
  // A file that cannot be attached leaves ok false, so the request is never performed, but the
  // form is still freed below.
  bool ok = curl_mime_filedata(filePart, path.c_str()) == CURLE_OK;
  curl_mime_filename(filePart, LastComponent(path).c_str());
  curl_mime_type(filePart, "application/octet-stream");

  std::string url = http_.Host() + "api/upload";
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_MIMEPOST, form);
  // NOSIGNAL keeps curl's timeouts from relying on signals, which matters on a worker thread.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, static_cast<long>(CHttpComm::kTimeoutSeconds));
  // A transfer that makes no progress for 15 s is given up; a large file may take longer in all.
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, static_cast<long>(CHttpComm::kTimeoutSeconds));
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, DiscardAnswer);
  platform::ApplyHttpPolicy(curl, url);
  // The request runs only when the file part was set and the URL passes the platform's address
  // check.
  if (ok) ok = platform::HttpAddressAllowed(url) && curl_easy_perform(curl) == CURLE_OK;
  curl_mime_free(form);
  curl_easy_cleanup(curl);
  return ok;
}

}  // namespace operation
