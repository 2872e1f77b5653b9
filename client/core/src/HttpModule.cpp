/*
 * Fetches the class list and pages of wallpapers from the catalogue server on worker threads and
 * hands the parsed results to subscribers through signals. Each request builds its address from
 * baseUrl_, starts a worker, and ends in at most one signal: the class list, the wallpaper page or
 * the request error. Shutdown through stop_ ends a request without any signal. Every emission
 * holds lock_, and the destructor raises stop_ before joining the workers.
 */
#include "core/HttpModule.h"

#include "core/CatalogueParser.h"
#include "HttpTransfer.h"
#include "platform/debug.h"
#include "platform/encoding.h"

namespace lumora {

namespace {
// A catalogue answer is tens of kilobytes; one far beyond is no answer.
constexpr std::size_t kMaxAnswerBytes = 4 * 1024 * 1024;
}  // namespace

CHttpModule::CHttpModule(CCoreModule* core, std::string baseUrl) : core_(core), baseUrl_(std::move(baseUrl)) {
  // A trailing slash is added so relative paths such as api/getallclass join directly: a base
  // ending in /base becomes /base/.
  if (baseUrl_.empty() || baseUrl_.back() != '/') baseUrl_ += '/';
}

CHttpModule::~CHttpModule() {
  {
    std::lock_guard<std::recursive_mutex> lock(lock_);
    running_ = false;
  }
  stop_.Raise();
  workers_.JoinAll();
}

void CHttpModule::RequestAllClass() {
  std::string url = baseUrl_ + "api/getallclass";
  // If no worker starts, the error is emitted at once on the calling thread.
  if (!workers_.Start([this, url] { FetchClassList(url, kReqClassList); }))
    EmitError(platform::Utf8ToWide(url), kReqClassList);
}

void CHttpModule::RequestWallpapers(int classId, const std::wstring& word, int requestCode, int subClassId, int start,
                                    int count) {
  std::string url;
  if (!BuildWallpaperUrl(baseUrl_, classId, word, subClassId, start, count, &url)) {
    platform::DebugOutputF("Lumora:address too long, request refused (%zu characters)", url.size());
    EmitError(platform::Utf8ToWide(url), requestCode);
    return;
  }
  if (!workers_.Start([=] { FetchPage(url, requestCode, classId, subClassId, start); }))
    EmitError(platform::Utf8ToWide(url), requestCode);
}

void CHttpModule::FetchClassList(const std::string& url, int requestCode) {
  HttpGetOptions options;
  options.connectTimeoutMs = kClassListConnectTimeoutMs;
  options.stop = &stop_;
  std::string body;
  // Only an unreachable server is retried; any answer with a status ends the loop, either as an
  // error or as a body to parse.
  for (;;) {
    if (stop_.Raised()) return;
    HttpGetResult r = HttpGetAnswer(url, options, kMaxAnswerBytes, &body);
    // Shutdown ends the request silently, without an error signal.
    if (r.stopped || stop_.Raised()) return;
    if (r.tooLarge) {
      platform::DebugOutputF("Lumora:%s: %s", url.c_str(), r.error.c_str());
      EmitError(platform::Utf8ToWide(url), requestCode);
      return;
    }
    if (!r.responded) {
      // The server cannot be reached: try again in 3 s until shutdown.
      if (stop_.WaitFor(kClassListRetryMs)) return;
      continue;
    }
    // Anything but 200 fails the class list, unlike a wallpaper page, whose body goes to the
    // parser whatever the status.
    if (r.status != 200 || !r.completed) {
      if (!r.error.empty()) platform::DebugOutputF("Lumora:%s: %s", url.c_str(), r.error.c_str());
      EmitError(platform::Utf8ToWide(url), requestCode);
      return;
    }
    break;
  }
  ParseClassList(body, requestCode);
}

void CHttpModule::FetchPage(const std::string& url, int requestCode, int classId, int subClassId, int start) {
  {
    std::lock_guard<std::recursive_mutex> lock(lock_);
    // Checked under lock_, so a worker that starts after shutdown began neither marks the module
    // running nor fetches.
    if (stop_.Raised()) return;
    running_ = true;
  }
  HttpGetOptions options;
  options.connectTimeoutMs = kConnectTimeoutMs;
  options.stop = &stop_;
  std::string body;
  HttpGetResult r = HttpGetAnswer(url, options, kMaxAnswerBytes, &body);
  // A stopped request emits nothing.
  if (r.stopped) return;
  // Why a request failed (a certificate refused, an answer over the bound) goes to the log.
  if (!r.completed && !r.error.empty()) platform::DebugOutputF("Lumora:%s: %s", url.c_str(), r.error.c_str());
  if (!r.completed) {
    EmitError(platform::Utf8ToWide(url), requestCode);
    return;
  }
  // The body of any status goes to the parser.
  ParseWallpaperPage(classId, subClassId, start, body, requestCode);
}

void CHttpModule::ParseClassList(const std::string& body, int requestCode) {
  ClassListResult parsed = ParseClassListBody(body);
  if (!parsed.ok) {
    EmitError(parsed.error, requestCode);
    return;
  }
  // The list goes to the slots as a raw pointer and is deleted here only when no slot is connected
  // to take it.
  auto* list = new std::vector<lumora_class_struct>(std::move(parsed.classes));
  std::lock_guard<std::recursive_mutex> lock(lock_);
  if (sigClassList_.empty()) {
    delete list;  // nobody to take it
    return;
  }
  sigClassList_(list);
}

void CHttpModule::ParseWallpaperPage(int classId, int subClassId, int start, const std::string& body, int requestCode) {
  WallpaperPageResult parsed = ParseWallpaperPageBody(body);
  if (!parsed.ok) {
    EmitError(parsed.error, requestCode);
    return;
  }
  std::lock_guard<std::recursive_mutex> lock(lock_);
  // The records travel with the total and the request's class, subclass and start, so a slot can
  // tell which page answered.
  sigWallpaperPage_(std::move(parsed.records), parsed.total, start, classId, subClassId, requestCode);
}

void CHttpModule::EmitError(const std::wstring& text, int requestCode) {
  std::lock_guard<std::recursive_mutex> lock(lock_);
  sigRequestError_(text, requestCode);
}

boost::signals2::connection CHttpModule::ConnectClassList(const ClassListSignal::slot_type& slot) {
  return sigClassList_.connect(slot);
}
boost::signals2::connection CHttpModule::ConnectWallpaperPage(const WallpaperPageSignal::slot_type& slot) {
  return sigWallpaperPage_.connect(slot);
}
boost::signals2::connection CHttpModule::ConnectRequestError(const RequestErrorSignal::slot_type& slot) {
  return sigRequestError_.connect(slot);
}

}  // namespace lumora
