/*
 * Runs one download on libcurl's multi interface. Run creates the multi handle and registers a
 * waker, then Loop repeatedly adds queued connections, performs transfers, handles finished ones,
 * drops marked ones, updates progress figures, fires due retries and polls. The write and header
 * callbacks check each answer and store received data, setting a ConnectionState on the
 * connection; when its transfer ends, HandleDone uses that state to drop, retry, restart or move
 * the connection to another range. The first whole-file answer chooses range or stream mode and
 * prepares the DownloadFile. ended_ and final_ decide when Loop stops, and Run delivers final_
 * after everything is closed.
 */
#include "DownloadSession.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "DownloadLog.h"
#include "UrlTools.h"
#include "platform/sysinfo.h"

namespace update::downloader {
namespace {

constexpr const char* kLogUnit = "DownloadSession.cpp";
// The longest poll wait; NextWaitMs shortens it when a retry falls due sooner.
constexpr long kWaitMs = 500;
constexpr auto kProgressInterval = std::chrono::milliseconds(1000);
constexpr auto kSampleInterval = std::chrono::milliseconds(500);
// Speed is averaged over the last six samples, about three seconds at the 500 ms sampling
// interval.
constexpr std::size_t kSpeedSamples = 6;

// rfind starting at position 0 can only match at the start, e.g. "application/metalink+xml;
// charset=utf-8" matches.
bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// "bytes S-E/T" -> S and T.
bool ParseContentRange(const std::string& value, std::int64_t* first, std::int64_t* total) {
  long long s = -1, e = -1, t = -1;
  // All three numbers must parse; the end value is read but not used. "bytes 100-199/1000" gives
  // first 100 and total 1000.
  if (std::sscanf(value.c_str(), "bytes %lld-%lld/%lld", &s, &e, &t) != 3) return false;
  *first = s;
  *total = t;
  return true;
}

// "/tmp/a.bin" gives "/tmp", "/a.bin" gives "/", and "a.bin" gives ".".
std::string ParentFolder(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

}  // namespace

DownloadSession::DownloadSession(DownloadShared& shared)
    : shared_(shared), in_(shared.runInputs), url_(shared.runInputs.url) {
  ftp_ = UrlScheme(url_) == "ftp";
  // A requested count of 0 becomes 1; anything above kMaxConnections is cut down to
  // kMaxConnections.
  wantedConnections_ = std::clamp(in_.connectionCount, 1, CToolsDownload::kMaxConnections);
}

DownloadSession::~DownloadSession() { CloseAll(); }

// curl_multi_wakeup ends a curl_multi_poll that is in progress, so a stop request does not wait
// out the poll timeout.
void DownloadSession::Wake(void* context) { curl_multi_wakeup(static_cast<DownloadSession*>(context)->multi_); }

bool DownloadSession::Notify(DownloadState state) {
  if (shared_.Deliver(state)) return true;
  ended_ = true;  // the callback asked to stop
  return false;
}

void DownloadSession::Run() {
  multi_ = curl_multi_init();
  if (multi_ != nullptr) {
    // The waker is registered before Loop starts and cleared before curl_multi_cleanup, so it
    // never points at a freed multi handle.
    shared_.SetWaker(&DownloadSession::Wake, this);
    if (Notify(DownloadState::ConnectingToServer)) Loop();
  } else {
    DL_ERROR("<下载模块>curl_multi_init失败了。");
  }
  // Transfers are removed before the file is closed, so no callback writes into a closed file;
  // Close leaves a resume trailer unless the state is Complete.
  CloseAll();
  if (fileReady_ && !file_.Close(final_ == DownloadState::Complete, lastModified_))
    DL_ERROR("<下载模块>关闭文件失败了。");
  shared_.SetWaker(nullptr, nullptr);
  if (multi_ != nullptr) curl_multi_cleanup(multi_);
  multi_ = nullptr;
  // finalState is stored before the final Deliver, so the callback can read it; Deliver's answer
  // no longer matters here.
  shared_.finalState.store(static_cast<int>(final_));
  shared_.Deliver(final_);
}

void DownloadSession::Loop() {
  start_ = Clock::now();
  lastSample_ = start_;
  if (NewConnection() == nullptr) {
    DL_ERROR("<下载模块>CreateConnection失败了。");
    return;
  }
  DL_INFO("<下载模块>CreateConnection成功。");
  // The first connection asks for the whole file; its answer is checked by CheckFirstResponse.
  StartRequest(*connections_.front());
  for (;;) {
    if (shared_.StopRequested()) {
      // A stop that comes after completion keeps Complete.
      if (final_ != DownloadState::Complete) final_ = DownloadState::UserCancel;
      DL_INFO("Return by user cancel.");
      return;
    }
    // Adding queued connections before perform starts them in this same pass.
    AddQueued();
    int running = 0;
    if (curl_multi_perform(multi_, &running) != CURLM_OK) {
      DL_ERROR("Return by wait failed.ReceivedSize:%lld\n", static_cast<long long>(received_));
      return;
    }
    CollectDone();
    if (Over()) return;
    DropMarked();
    if (connections_.empty()) {
      // In range mode, all connections gone with bytes still missing is an error; otherwise final_
      // stays as it was.
      if (rangeMode_ && received_ < contentLength_) final_ = DownloadState::Error;
      DL_INFO("Return by all thread exit. ReceivedSize:%lld, ContentLength:%lld.\n", static_cast<long long>(received_),
              static_cast<long long>(contentLength_));
      return;
    }
    const Clock::time_point now = Clock::now();
    UpdateFigures(now);
    // Keeps repeating Receiving about once a second even while no data arrive, but only after
    // Receiving was the last state delivered.
    if (shared_.LastDelivered() == DownloadState::Receiving && now - lastProgress_ > kProgressInterval) {
      lastProgress_ = now;
      if (!Notify(DownloadState::Receiving)) return;
    }
    FireRetries(now);
    // With connections still queued, the poll is skipped so the next pass adds them at once.
    if (!InState(ConnectionState::Queued).empty()) continue;
    int events = 0;
    if (curl_multi_poll(multi_, nullptr, 0, static_cast<int>(NextWaitMs(now)), &events) != CURLM_OK) {
      DL_ERROR("Return by wait failed.ReceivedSize:%lld\n", static_cast<long long>(received_));
      return;
    }
  }
}

DownloadConnection* DownloadSession::NewConnection() {
  connections_.push_back(std::make_unique<DownloadConnection>());
  // Ids count up from 1 and are never reused.
  connections_.back()->id = ++connectionsOpened_;
  return connections_.back().get();
}

// The result is a copy of pointers, so callers can Drop connections (which erases them from
// connections_) while iterating over it.
std::vector<DownloadConnection*> DownloadSession::InState(ConnectionState state) const {
  std::vector<DownloadConnection*> found;
  for (const auto& c : connections_)
    if (c->state() == state) found.push_back(c.get());
  return found;
}

void DownloadSession::StartRequest(DownloadConnection& c) {
  // -1 asks for the whole file; otherwise the request starts at the range's next missing offset,
  // so a retry resumes where the range stopped.
  const std::int64_t from = c.WholeFile() ? -1 : file_.RangePosition(c.range);
  c.Prepare(url_, from, ftp_, &DownloadSession::OnWrite, &DownloadSession::OnHeader, this);
  DL_SET_STATE(c, ConnectionState::Queued);
}

void DownloadSession::AddQueued() {
  for (DownloadConnection* c : InState(ConnectionState::Queued)) {
    // A connection whose handle cannot be added is dropped, which gives its range back.
    if (c->easy() == nullptr || curl_multi_add_handle(multi_, c->easy()) != CURLM_OK) {
      DL_ERROR("<下载模块>无法开始请求。");
      Drop(*c);
      continue;
    }
    DL_SET_STATE(*c, ConnectionState::Requesting);
  }
}

void DownloadSession::CollectDone() {
  // Messages are gathered first and handled afterwards, because handling removes handles from and
  // starts new requests on the multi handle.
  std::vector<std::pair<DownloadConnection*, CURLcode>> done;
  int left = 0;
  while (CURLMsg* msg = curl_multi_info_read(multi_, &left)) {
    if (msg->msg != CURLMSG_DONE) continue;
    DownloadConnection* c = nullptr;
    // The easy handle's private pointer is read back as the connection; messages without one are
    // skipped.
    curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, reinterpret_cast<char**>(&c));
    if (c != nullptr) done.emplace_back(c, msg->data.result);
  }
  for (auto& [c, result] : done) {
    // Once the download has ended, the remaining messages are left unhandled; CloseAll takes those
    // connections down.
    if (Over() || shared_.StopRequested()) return;
    HandleDone(*c, result);
  }
}

// The context here is the connection, not the session; returning the full size lets libcurl go on.
std::size_t DownloadSession::OnHeader(char* data, std::size_t size, std::size_t count, void* context) {
  static_cast<DownloadConnection*>(context)->headers.Parse(data, size * count);
  return size * count;
}

std::size_t DownloadSession::OnWrite(char* data, std::size_t size, std::size_t count, void* context) {
  auto* c = static_cast<DownloadConnection*>(context);
  auto* self = static_cast<DownloadSession*>(c->owner);
  // Returning less than size*count makes libcurl abort the transfer; HandleDone then acts on the
  // connection's state.
  if (self->Over() || self->shared_.StopRequested() || c->state() == ConnectionState::Dropping) return 0;
  // The answer is checked when its first body bytes arrive, since all its headers are in by then.
  if (c->state() == ConnectionState::Requesting && !self->CheckResponse(*c)) return 0;
  return self->Receive(*c, data, size * count);
}

void DownloadSession::NoteServer(DownloadConnection& c) {
  char* ip = nullptr;
  // The address is kept so received bytes can be counted per server.
  if (curl_easy_getinfo(c.easy(), CURLINFO_PRIMARY_IP, &ip) == CURLE_OK && ip != nullptr) c.serverAddress = ip;
}

void DownloadSession::NotFound() {
  // urlBad_ stops every later retry of every connection.
  urlBad_ = true;
  shared_.errorReason.store(static_cast<int>(DownloadErrorReason::FileNotFound));
}

// True when the body that follows goes to the file (the connection is then
// Receiving); false stops the transfer, and the connection's state says what
// follows, unless the download itself ended.
bool DownloadSession::CheckResponse(DownloadConnection& c) {
  return c.WholeFile() ? CheckFirstResponse(c) : CheckRangedResponse(c);
}

bool DownloadSession::CheckFirstResponse(DownloadConnection& c) {
  // The redirect target is taken before the status check, so later connections skip the redirect
  // even when this answer is refused.
  FollowRedirect(c);
  NoteServer(c);
  if (!CheckStatus(c)) return false;
  TakeLength(c);
  if (!CheckContentType(c)) return false;
  // Only the first accepted answer prepares the file; a later whole-file answer in stream mode
  // empties it and starts over.
  if (!fileReady_) {
    ChooseRangeMode(c);
    if (!PrepareFile(c)) return false;
  } else if (!rangeMode_ && !RestartStream()) {
    return false;
  }
  return rangeMode_ ? StartRanges(c) : StartStream(c);
}

void DownloadSession::FollowRedirect(DownloadConnection& c) {
  char* effective = nullptr;
  if (curl_easy_getinfo(c.easy(), CURLINFO_EFFECTIVE_URL, &effective) == CURLE_OK && effective != nullptr &&
      effective[0] != '\0' && url_ != effective) {
    url_ = effective;  // further connections go straight to the redirect target
    ftp_ = UrlScheme(url_) == "ftp";
  }
}

bool DownloadSession::CheckStatus(DownloadConnection& c) {
  if (ftp_) return true;
  long status = 0;
  curl_easy_getinfo(c.easy(), CURLINFO_RESPONSE_CODE, &status);
  shared_.httpStatus.store(static_cast<int>(status));
  if (status == 404) {
    NotFound();
    DL_ERROR("<下载模块>服务器上没有这个文件(404)：%s", UrlForLog(url_).c_str());
    DL_SET_STATE(c, ConnectionState::Dropping);
    return false;
  }
  // Any status other than 200 and 404, including a 206, is retried.
  if (status != 200) {
    DL_ERROR("<下载模块>服务器返回了状态%ld，稍后重试。", status);
    DL_SET_STATE(c, ConnectionState::Retrying);
    return false;
  }
  return true;
}

// Content length (kept from the first answer that tells it), the name the
// server suggests and the file's date.
void DownloadSession::TakeLength(DownloadConnection& c) {
  CURL* e = c.easy();
  curl_off_t length = -1;
  curl_easy_getinfo(e, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
  if (c.headers.encoded) length = -1;  // the size of the encoded body, not of the file
  if (contentLength_ < 0 && length >= 0) {
    contentLength_ = length;
    shared_.contentLength.store(contentLength_);
  }
  const std::string name = DispositionFileName(c.headers.contentDisposition);
  if (!name.empty()) shared_.SetDispositionName(name);
  curl_off_t modified = -1;
  // Only the first date the server provides is kept; libcurl reports -1 when none was given.
  if (lastModified_ < 0 && curl_easy_getinfo(e, CURLINFO_FILETIME_T, &modified) == CURLE_OK && modified >= 0) {
    lastModified_ = modified;
    shared_.lastModified.store(modified);
  }
}

bool DownloadSession::CheckContentType(DownloadConnection& c) {
  if (!StartsWith(c.headers.contentType, "application/metalink+xml")) return true;
  DL_ERROR("<下载模块>服务器返回了Metalink文档，不支持。");
  // ended_ stops the download with final_ still Error.
  ended_ = true;
  DL_SET_STATE(c, ConnectionState::Dropping);
  return false;
}

void DownloadSession::ChooseRangeMode(DownloadConnection& c) {
  long version = 0;
  curl_easy_getinfo(c.easy(), CURLINFO_HTTP_VERSION, &version);
  // Range mode needs a known length and, for FTP, an accepted REST; for HTTP, an HTTP/1.1 answer
  // with Accept-Ranges and no content encoding. An HTTP/2 answer therefore stays in stream mode.
  rangeMode_ =
      contentLength_ >= 0 && (ftp_ ? c.headers.restAccepted
                                   : version == CURL_HTTP_VERSION_1_1 && c.headers.acceptRanges && !c.headers.encoded);
  shared_.rangeSupported.store(rangeMode_);
}

bool DownloadSession::PrepareFile(DownloadConnection& c) {
  if (!Notify(DownloadState::ConnectedToServer) || !Notify(DownloadState::CreatingFile)) return false;
  if (!OpenFile()) {
    DL_SET_STATE(c, ConnectionState::Dropping);
    return false;
  }
  fileReady_ = true;
  return Notify(DownloadState::FileCreated);
}

bool DownloadSession::OpenFile() {
  int error = 0;
  if (!file_.Open(in_.localPath, &error)) {
    DL_ERROR("<下载模块>无法创建文件%s：%d", in_.localPath.c_str(), error);
    FailFile(DownloadErrorReason::CannotCreateFile, error);
    return false;
  }
  if (contentLength_ >= 0) {
    // A resumed file already holds part of the space it needs.
    const std::int64_t needed = contentLength_ - std::max<std::int64_t>(0, file_.SizeOnDisk());
    std::uint64_t available = 0;
    // The check only applies when free space can be read; free space equal to the need counts as
    // too little.
    if (needed > 0 && platform::GetDiskFreeSpace(ParentFolder(in_.localPath), &available) &&
        available <= static_cast<std::uint64_t>(needed)) {
      DL_ERROR("<下载模块>磁盘空间不足，需要%lld字节。", static_cast<long long>(needed));
      FailFile(DownloadErrorReason::DiskFull, ENOSPC);
      return false;
    }
  }
  // PrepareRanges writes the bytes a resumed file already holds into received_, so the count
  // starts from there.
  const bool ok = rangeMode_ ? file_.PrepareRanges(contentLength_, &received_, &error) : file_.PrepareStream(&error);
  if (!ok) {
    FailFile(DownloadErrorReason::CannotCreateFile, error);
    return false;
  }
  shared_.received.store(received_);
  shared_.rangeCount.store(static_cast<int>(file_.RangeCount()));
  return true;
}

// A retried whole-file answer starts the file over.
bool DownloadSession::RestartStream() {
  int error = 0;
  if (!file_.PrepareStream(&error)) {
    FailFile(DownloadErrorReason::CannotCreateFile, error);
    return false;
  }
  received_ = 0;
  shared_.received.store(0);
  return true;
}

bool DownloadSession::StartStream(DownloadConnection& c) {
  DL_SET_STATE(c, ConnectionState::Receiving);
  return Notify(DownloadState::StartReceiving);
}

// From now on this connection asks for byte ranges; the others join it.
bool DownloadSession::StartRanges(DownloadConnection& c) {
  // A resumed file that is already complete finishes here; false aborts this transfer.
  if (file_.Remaining() == 0) {
    Finish();
    return false;
  }
  c.range = file_.TakeRange();
  if (c.range < 0) {
    DL_SET_STATE(c, ConnectionState::Dropping);
    return false;
  }
  // The answer runs from offset 0: keep it when this range starts there.
  const bool keep = file_.RangePosition(c.range) == 0;
  OpenFurtherConnections();
  if (!Notify(DownloadState::StartReceiving)) return false;
  DL_SET_STATE(c, keep ? ConnectionState::Receiving : ConnectionState::Restarting);
  // False aborts the transfer; for Restarting, HandleDone calls StartRequest.
  return keep;
}

void DownloadSession::OpenFurtherConnections() {
  // Stops at the wanted count or when TakeRange has nothing left to split.
  while (static_cast<int>(connections_.size()) < wantedConnections_) {
    const int range = file_.TakeRange();
    if (range < 0) break;
    DownloadConnection* c = NewConnection();
    c->range = range;
    StartRequest(*c);
  }
  shared_.rangeCount.store(static_cast<int>(file_.RangeCount()));
}

bool DownloadSession::CheckRangedResponse(DownloadConnection& c) {
  NoteServer(c);
  if (!ftp_) {
    long status = 0;
    curl_easy_getinfo(c.easy(), CURLINFO_RESPONSE_CODE, &status);
    // Server errors are retried, and 404 marks the URL bad.
    if (status >= 500) {
      DL_SET_STATE(c, ConnectionState::Retrying);
      return false;
    }
    if (status == 404) {
      NotFound();
      DL_SET_STATE(c, ConnectionState::Dropping);
      return false;
    }
    // A plain 200 to a Range request means the server ignored the range.
    if (status == 200 && !c.headers.encoded) return SwitchToStream(c);
    std::int64_t first = -1, total = -1;
    // Only a 206 whose Content-Range starts at the range's position and has the same total is
    // accepted; a range at 5000 in a 10000-byte file needs "bytes 5000-…/10000".
    if (status != 206 || c.headers.encoded || !ParseContentRange(c.headers.contentRange, &first, &total) ||
        first != file_.RangePosition(c.range) || total != contentLength_) {
      DL_ERROR("<下载模块>分段请求的响应不符(状态%ld, Content-Range: %s)。", status, c.headers.contentRange.c_str());
      DL_SET_STATE(c, ConnectionState::Dropping);
      return false;
    }
  }
  // FTP answers to a REST request are not checked further here.
  DL_SET_STATE(c, ConnectionState::Receiving);
  return true;
}

// The server announced ranges but answers a Range request with the whole
// file: this connection fetches everything, the others are given up.
bool DownloadSession::SwitchToStream(DownloadConnection& c) {
  DL_ERROR("<下载模块>服务器忽略了Range请求，改为单连接下载。");
  int error = 0;
  if (!file_.PrepareStream(&error)) {
    WriteFailed(error);
    return false;
  }
  rangeMode_ = false;
  received_ = 0;
  shared_.received.store(0);
  shared_.rangeSupported.store(false);
  shared_.rangeCount.store(0);
  // With range -1, Drop gives no range back to the file, which PrepareStream has just emptied; the
  // others are removed by DropMarked.
  for (auto& other : connections_) {
    other->range = -1;  // a retry of this one asks for the whole file again
    if (other.get() != &c) DL_SET_STATE(*other, ConnectionState::Dropping);
  }
  DL_SET_STATE(c, ConnectionState::Receiving);
  return true;
}

void DownloadSession::DropMarked() {
  for (DownloadConnection* c : InState(ConnectionState::Dropping)) Drop(*c);
}

std::size_t DownloadSession::Receive(DownloadConnection& c, const char* data, std::size_t size) {
  std::size_t taken = size;
  int error = 0;
  bool rangeFull = false;
  if (rangeMode_) {
    // In range mode, a connection without a range takes nothing, and its transfer aborts.
    if (c.range < 0) return 0;
    // WriteRange takes at most what fits up to the range's end, so written can be less than size.
    const std::int64_t written = file_.WriteRange(c.range, data, size, &error);
    if (written < 0) {
      WriteFailed(error);
      return 0;
    }
    taken = static_cast<std::size_t>(written);
    // The end is inclusive: a range 0..999 is full once its position reaches 1000.
    rangeFull = file_.RangePosition(c.range) > file_.RangeEnd(c.range);
  } else {
    // Stream mode caps data at the announced length: with 1000 announced, 900 received and a
    // 300-byte chunk, 100 bytes are taken.
    if (contentLength_ >= 0) taken = static_cast<std::size_t>(std::min<std::int64_t>(size, contentLength_ - received_));
    if (!file_.Append(data, taken, &error)) {
      WriteFailed(error);
      return 0;
    }
    rangeFull = contentLength_ >= 0 && received_ + static_cast<std::int64_t>(taken) >= contentLength_;
  }
  received_ += static_cast<std::int64_t>(taken);
  sampleBytes_ += static_cast<std::int64_t>(taken);
  shared_.received.store(received_);
  shared_.AddServerBytes(c.serverAddress, static_cast<std::int64_t>(taken));
  const Clock::time_point now = Clock::now();
  if (now - lastProgress_ >= kProgressInterval) {
    lastProgress_ = now;
    if (!Notify(DownloadState::Receiving)) return 0;
  }
  if (rangeFull) {
    // Stop this answer at the end of the range; the connection takes the next one.
    DL_SET_STATE(c, ConnectionState::RangeDone);
    // Returning 0 aborts the transfer on purpose; HandleDone sees RangeDone.
    return 0;
  }
  return taken;
}

void DownloadSession::HandleDone(DownloadConnection& c, CURLcode result) {
  // The handle comes off the multi handle first, so StartRequest can queue it again or it can be
  // released.
  curl_multi_remove_handle(multi_, c.easy());
  // An answer without a body never reached OnWrite, so it is checked here.
  if (c.state() == ConnectionState::Requesting && result == CURLE_OK) {  // an answer without body
    CheckResponse(c);
    if (Over()) return;
  }
  DL_INFO("<下载模块> WaitLoop : %s.", StepName(c.Step()));
  switch (c.state()) {
    case ConnectionState::Dropping: Drop(c); return;
    case ConnectionState::Retrying: ScheduleRetry(c); return;
    case ConnectionState::Restarting: StartRequest(c); return;
    case ConnectionState::RangeDone:
      if (rangeMode_) FinishRange(c);
      else Finish();  // the whole announced length arrived
      return;
    case ConnectionState::Requesting:
    case ConnectionState::Receiving:
      if (result != CURLE_OK) HandleFailure(c, result);
      else HandleEndOfBody(c);
      return;
    case ConnectionState::Queued:
    case ConnectionState::Waiting:
    case ConnectionState::Closed: return;  // no transfer of its own to end
  }
}

// The server ended an accepted answer.
void DownloadSession::HandleEndOfBody(DownloadConnection& c) {
  // A range answer that ends normally either completed its range or ended early; an early end is
  // retried from the range's current position.
  if (rangeMode_ && !c.WholeFile()) {
    if (file_.RangePosition(c.range) > file_.RangeEnd(c.range)) {
      FinishRange(c);
    } else {
      DL_ERROR("<下载模块>服务器提前关闭了连接，重新连接。");
      ScheduleRetry(c);
    }
    return;
  }
  if (!rangeMode_ && fileReady_) {
    // With an unknown length, the end of the body counts as completion.
    if (contentLength_ < 0 || received_ >= contentLength_) {
      // The text callers match on quotes this very test in older member names
      // (m_iContentLength is contentLength_, m_iReceivedContentLength is received_).
      DL_INFO("Before Complete! \"if ( -1 == m_iContentLength || m_iReceivedContentLength >= m_iContentLength )\"\n");
      Finish();
    } else {
      DL_ERROR("<下载模块>服务器提前关闭了连接，重新下载。");
      ScheduleRetry(c);
    }
    return;
  }
  ScheduleRetry(c);
}

void DownloadSession::HandleFailure(DownloadConnection& c, CURLcode result) {
  DL_ERROR("Return by function failed.Error eState:%d,last error = %d\n", c.Step(), static_cast<int>(result));
  DL_ERROR("<下载模块>%s", c.errorText[0] != '\0' ? c.errorText : curl_easy_strerror(result));
  // Missing files and unusable URLs stop all retries; range and resume errors drop just this
  // connection; anything else is retried.
  switch (result) {
    case CURLE_REMOTE_FILE_NOT_FOUND:
      NotFound();
      Drop(c);
      return;
    case CURLE_TOO_MANY_REDIRECTS:
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
      urlBad_ = true;
      Drop(c);
      return;
    case CURLE_FTP_COULDNT_USE_REST:
    case CURLE_RANGE_ERROR:
    case CURLE_BAD_DOWNLOAD_RESUME: Drop(c); return;
    default: ScheduleRetry(c); return;
  }
}

void DownloadSession::FinishRange(DownloadConnection& c) {
  DL_SET_STATE(c, ConnectionState::RangeDone);
  int error = 0;
  // FinishRange writes out what the range had gathered before it counts as done.
  if (!file_.FinishRange(c.range, &error)) {
    WriteFailed(error);
    return;
  }
  c.range = -1;
  if (file_.Remaining() == 0) {
    Finish();
    return;
  }
  // The same connection moves to the next range with a fresh retry count, or is dropped when none
  // can be had.
  c.range = file_.TakeRange();
  shared_.rangeCount.store(static_cast<int>(file_.RangeCount()));
  if (c.range < 0) {
    Drop(c);
    return;
  }
  c.retries = 0;
  StartRequest(c);
}

void DownloadSession::ScheduleRetry(DownloadConnection& c) {
  c.Release();
  // A negative maxRetries means no limit; with 3, the fourth failure in a row drops the
  // connection.
  if (urlBad_ || (in_.maxRetries >= 0 && c.retries >= in_.maxRetries)) {
    DL_ERROR("<下载模块>连接不再重试。");
    Drop(c);
    return;
  }
  ++c.retries;
  // The retry starts from FireRetries once retryAt has passed.
  c.retryAt = Clock::now() + std::chrono::milliseconds(in_.retryDelayMs);
  DL_SET_STATE(c, ConnectionState::Waiting);
  DL_INFO("<下载模块>%d毫秒后重试连接(第%d次)。", in_.retryDelayMs, c.retries);
}

// Gives the connection's range back and removes it; any state may end here.
void DownloadSession::Drop(DownloadConnection& c) {
  if (c.easy() != nullptr) curl_multi_remove_handle(multi_, c.easy());  // fine when it was not added
  int error = 0;
  // Giving the range back lets another connection take it later.
  if (c.range >= 0 && !file_.ReleaseRange(c.range, &error)) WriteFailed(error);
  DL_SET_STATE(c, ConnectionState::Closed);
  // This destroys the connection, so c must not be used after Drop.
  connections_.erase(std::remove_if(connections_.begin(), connections_.end(),
                                    [&c](const std::unique_ptr<DownloadConnection>& p) { return p.get() == &c; }),
                     connections_.end());
}

void DownloadSession::FireRetries(Clock::time_point now) {
  for (DownloadConnection* c : InState(ConnectionState::Waiting))
    if (now >= c->retryAt) StartRequest(*c);
}

long DownloadSession::NextWaitMs(Clock::time_point now) const {
  long wait = kWaitMs;
  for (const DownloadConnection* c : InState(ConnectionState::Waiting)) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(c->retryAt - now).count();
    // A retry due in 120 ms shortens the wait to 120 ms; an overdue one makes it 0.
    wait = std::min<long>(wait, std::max<long>(0, static_cast<long>(left)));
  }
  return wait;
}

void DownloadSession::UpdateFigures(Clock::time_point now) {
  if (now - lastSample_ >= kSampleInterval) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now - lastSample_).count();
    // Each sample stores the real elapsed time, which may be longer than 500 ms.
    samples_.push_back({sampleBytes_, static_cast<std::int64_t>(ms)});
    if (samples_.size() > kSpeedSamples) samples_.pop_front();
    sampleBytes_ = 0;
    lastSample_ = now;
    int error = 0;
    // Flushing at each sample writes gathered data and the trailer, so a stop loses little.
    if (fileReady_ && !file_.Flush(&error)) WriteFailed(error);  // keep the file's progress current
    if (samples_.size() == kSpeedSamples) {
      std::int64_t bytes = 0, millis = 0;
      for (const SpeedSample& s : samples_) {
        bytes += s.bytes;
        millis += s.milliseconds;
      }
      // Six samples totalling 3,000,000 bytes over 3000 ms give 1,000,000 bytes/s; until six
      // exist, speed keeps its earlier value.
      shared_.speed.store(millis > 0 ? bytes * 1000 / millis : 0);
    }
  }
  shared_.elapsedSeconds.store(std::chrono::duration_cast<std::chrono::seconds>(now - start_).count());
  const std::int64_t speed = shared_.speed.load();
  // 5,000,000 bytes left at 1,000,000 bytes/s gives 5 seconds; it is 0 while speed or length is
  // unknown.
  shared_.remainingSeconds.store(speed > 0 && contentLength_ >= 0 ? (contentLength_ - received_) / speed : 0);
}

void DownloadSession::FailFile(DownloadErrorReason reason, int error) {
  shared_.errorReason.store(static_cast<int>(reason));
  shared_.lastError.store(error);
  // ended_ stops the loop with final_ as it stands.
  ended_ = true;
}

void DownloadSession::WriteFailed(int error) {
  DL_ERROR("<下载模块>写文件失败：%d", error);
  // ENOSPC is reported as a full disk; every other errno is reported as CannotCreateFile.
  FailFile(error == ENOSPC ? DownloadErrorReason::DiskFull : DownloadErrorReason::CannotCreateFile, error);
}

// Over becomes true, and Loop returns at its next check.
void DownloadSession::Finish() { final_ = DownloadState::Complete; }

// Called by Run and again by the destructor; the second call finds the list empty.
void DownloadSession::CloseAll() {
  for (auto& c : connections_) {
    if (multi_ != nullptr && c->easy() != nullptr) curl_multi_remove_handle(multi_, c->easy());
    c->Release();
    DL_SET_STATE(*c, ConnectionState::Closed);
  }
  connections_.clear();
}

}  // namespace update::downloader
