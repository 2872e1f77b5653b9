/*
 * Serves the statistics endpoints. Handle checks the path and method and dispatches to a handler,
 * and every answer is a JSON body with ret_code and error_msg. Signed posts pass, in order, an
 * address rate limit, field bounds, a per-cid rate limit, a signature check against the key
 * derived in the constructor, and a JSON parse. Uploads stream to a temporary file, are matched
 * against their declared MD5 and the quotas, and are then renamed to that MD5. Outcomes are
 * tallied under countMutex_ and flushed to the store at most once a second; with test control on,
 * each request also leaves an entry in a byte-capped log.
 */
#include "StatisticsApi.h"

#include <Poco/DigestEngine.h>
#include <Poco/MD5Engine.h>
#include <Poco/Net/HTMLForm.h>
#include <Poco/Net/MessageHeader.h>
#include <Poco/Net/NameValueCollection.h>
#include <Poco/Net/PartHandler.h>
#include <json/reader.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <memory>

#include "FileUtil.h"
#include "StatsCrypto.h"

namespace lumora::server {
namespace {

constexpr int kBadSignature = 403;  // the client drops refused batches instead of queueing them forever
constexpr int kRefused = 403;       // a report that can never be accepted: dropped by the client too
constexpr int kBadRequest = 400;
constexpr int kTooMany = 429;  // the client keeps the report and sends it again later
// ret_code of a file query whose MD5 is not stored or whose file is not readable in the upload
// folder.
constexpr int kUnknownFile = 1;
constexpr size_t kMaxShortField = 128;  // type, cid, clid, softver, sysver
constexpr size_t kMaxTimeField = 20;    // dtime, ctime: milliseconds since 1970
constexpr size_t kMaxKeptValue = 256;   // of each field of a refused request in the received log
// 24 × 3600 = 86400 seconds, so quotas count the bytes stored in the last day, measured back from
// now.
constexpr long long kQuotaWindow = 24 * 3600;

// Printable text without control characters.
bool IsShortText(const std::string& s, size_t limit) {
  // Length is in bytes, so a multi-byte UTF-8 character uses several units of the limit; only
  // bytes 0x00–0x1f and DEL are refused, so bytes 0x80 and above pass.
  if (s.size() > limit) return false;
  for (char c : s)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return false;
  return true;
}

// True for an ASCII-digit string no longer than limit; an empty string passes too.
bool IsDigits(const std::string& s, size_t limit) {
  if (s.size() > limit) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// Cuts each string member to kMaxKeptValue bytes plus "...": a 1000-byte json field is logged as
// 256 bytes and three dots. Members that are not strings stay as they are, and the cut is by byte,
// so it may split a UTF-8 character.
void TrimValues(Json::Value& fields) {
  for (const std::string& key : fields.getMemberNames()) {
    Json::Value& v = fields[key];
    if (v.isString() && v.asString().size() > kMaxKeptValue) v = v.asString().substr(0, kMaxKeptValue) + "...";
  }
}

Json::Value StatusBody(int code, const std::string& message) {
  Json::Value body(Json::objectValue);
  body["ret_code"] = code;
  body["error_msg"] = message;
  return body;
}

// Comments are dropped and nesting is capped at 64 levels; the error text is discarded and only
// success or failure is reported.
bool ParseJson(const std::string& text, Json::Value& out) {
  Json::CharReaderBuilder builder;
  builder["collectComments"] = false;
  builder["stackLimit"] = 64;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  std::string errors;
  return reader->parse(text.data(), text.data() + text.size(), &out, &errors);
}

// Accepts only non-empty, even-length, lowercase hex; uppercase is refused, so callers that accept
// either case lowercase the text first.
bool IsLowerHex(const std::string& s) {
  if (s.empty() || s.size() % 2 != 0) return false;
  for (char c : s)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

// Printable UTF-8 (no control characters besides tab and line breaks).
bool IsPrintableUtf8(const std::string& s) {
  size_t i = 0;
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    // Takes the sequence length from the lead byte: 0xxxxxxx gives 1, 110xxxxx 2, 1110xxxx 3,
    // 11110xxx 4. Any other lead byte, such as a stray continuation byte 10xxxxxx, fails, as does
    // a sequence that runs past the end.
    size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (len == 0 || i + len > s.size()) return false;
    if (len == 1 && ((c < 0x20 && c != '\t' && c != '\r' && c != '\n') || c == 0x7f)) return false;
    // Lead bytes 0xc0 and 0xc1 could only encode values below 0x80, so they are refused.
    if (len == 2 && c < 0xc2) return false;
    for (size_t k = 1; k < len; ++k)
      if ((static_cast<unsigned char>(s[i + k]) & 0xc0) != 0x80) return false;
    i += len;
  }
  return true;
}

// Writes the "file" part to a temporary file while counting and hashing it.
class UploadPartHandler : public Poco::Net::PartHandler {
 public:
  // limit is the most bytes the file part may hold; it is checked while streaming because a
  // request need not carry a Content-Length.
  UploadPartHandler(std::string tempPath, long long limit) : tempPath_(std::move(tempPath)), limit_(limit) {}
  ~UploadPartHandler() override {
    // The handler owns the temp file until Keep is called after the rename, so any throw out of
    // Upload or handlePart leaves no partial file behind.
    if (!kept_) ::unlink(tempPath_.c_str());
  }

  // HTMLForm calls this once for each multipart part. Only the first part named "file" is stored;
  // every other part is drained, so the parser can reach the next boundary.
  void handlePart(const Poco::Net::MessageHeader& header, std::istream& stream) override {
    std::string disposition;
    Poco::Net::NameValueCollection params;
    Poco::Net::MessageHeader::splitParameters(header.get("Content-Disposition", ""), disposition, params);
    if (params.get("name", "") != "file" || seen_) {
      char sink[8192];
      // read fails on a short last block while gcount is still positive, so the loop drains that
      // block too and stops only at the end of the stream.
      while (stream.read(sink, sizeof sink) || stream.gcount() > 0) {
      }
      return;
    }
    seen_ = true;
    fileName_ = params.get("filename", "");
    std::ofstream out(tempPath_, std::ios::binary | std::ios::trunc);
    if (!out) throw std::runtime_error("cannot store upload");
    Poco::MD5Engine md5;
    char buffer[65536];
    for (;;) {
      stream.read(buffer, sizeof buffer);
      std::streamsize got = stream.gcount();
      if (got <= 0) break;
      size_ += got;
      // The size is checked before the chunk is written, so the over-limit chunk never reaches
      // disk. The 413 leaves through form.load and Upload rethrows it unchanged.
      if (size_ > limit_) throw HttpError(413, "upload too large");
      md5.update(buffer, static_cast<unsigned>(got));
      out.write(buffer, got);
    }
    out.close();
    // close flushes the buffered data, so a write failure such as a full disk shows up here rather
    // than during the writes.
    if (!out) throw std::runtime_error("cannot store upload");
    // Lowercase hex, the same form that Upload compares the lowercased filemd5 with and uses as
    // the stored file's name.
    md5_ = Poco::DigestEngine::digestToHex(md5.digest());
  }

  bool Seen() const { return seen_; }
  const std::string& TempPath() const { return tempPath_; }
  const std::string& FileName() const { return fileName_; }
  const std::string& Md5() const { return md5_; }
  long long Size() const { return size_; }
  void Keep() { kept_ = true; }

 private:
  std::string tempPath_;
  long long limit_;
  bool seen_ = false;
  bool kept_ = false;
  std::string fileName_, md5_;
  long long size_ = 0;
};

}  // namespace

// The signing key is derived here once, with the fixed tag "v1". lastFlush_ starts at now, so
// counts made in the first second wait for a later flush.
StatisticsApi::StatisticsApi(const ServerOptions& options, ReportStore& store, std::string uploadFolder)
    : options_(options),
      store_(store),
      uploadFolder_(std::move(uploadFolder)),
      signingKey_(SigningKey(options.serverKey, "v1", options.signingConstant)),
      addressLimiter_(options.reportsPerSecondPerAddress, options.reportBurstPerAddress),
      cidLimiter_(options.reportsPerSecondPerCid, options.reportBurstPerCid),
      lastFlush_(std::chrono::steady_clock::now()) {}

StatisticsApi::~StatisticsApi() {
  try {
    // Forced, so the counts gathered since the last timed flush still reach the store; the catch
    // keeps the destructor from throwing.
    FlushCounts(true);
  } catch (const std::exception&) {
    // The store is gone; the counts since the last flush are lost.
  }
}

// X-Real-IP is used only when the TCP peer is listed in trustedProxies, and only if it is at most
// 64 characters of hex digits, dots and colons. Otherwise the peer address is returned, so a
// direct client's own header does not change its rate-limit key.
std::string StatisticsApi::ClientAddress(const Poco::Net::HTTPServerRequest& request) const {
  const std::string peer = request.clientAddress().host().toString();
  for (const std::string& proxy : options_.trustedProxies) {
    if (proxy != peer) continue;
    const std::string real = request.get("X-Real-IP", "");
    if (!real.empty() && real.size() <= 64 && real.find_first_not_of("0123456789abcdefABCDEF.:") == std::string::npos)
      return real;
  }
  return peer;
}

bool StatisticsApi::OverQuota(const std::string& column, const std::string& value, long long bytes) {
  // A quota of zero or less turns the per-client limit off.
  if (options_.uploadQuotaPerClient <= 0) return false;
  const long long since = static_cast<long long>(std::time(nullptr)) - kQuotaWindow;
  // Example with a quota of 100: if 90 bytes are stored in the window, a 20-byte upload is over
  // (110 > 100) and a 10-byte upload is not (exactly 100).
  return store_.UploadBytesSince(column, value, since) + bytes > options_.uploadQuotaPerClient;
}

void StatisticsApi::Count(const std::string& name) {
  {
    std::lock_guard<std::mutex> lock(countMutex_);
    // The lock is released before FlushCounts, which takes the same non-recursive mutex.
    ++pendingCounts_[name];
  }
  FlushCounts(false);
}

// Adds the counts to the store at most once a second, so a flood of refused
// requests costs no more than one write a second.
void StatisticsApi::FlushCounts(bool always) {
  std::map<std::string, long long> counts;
  {
    std::lock_guard<std::mutex> lock(countMutex_);
    const auto now = std::chrono::steady_clock::now();
    // Within a second of the last flush, an unforced call returns and its counts stay pending. The
    // store write below runs outside the lock, so a slow store does not block Count.
    if (!always && now - lastFlush_ < std::chrono::seconds(1)) return;
    lastFlush_ = now;
    counts.swap(pendingCounts_);
  }
  store_.AddCounters(counts);
}

std::map<std::string, long long> StatisticsApi::Counters() {
  // Flushes first, so the store's totals include this server's latest counts.
  FlushCounts(true);
  return store_.Counters();
}

bool StatisticsApi::Handle(const std::string& path, const QueryParams& query, Poco::Net::HTTPServerRequest& request,
                           Poco::Net::HTTPServerResponse& response) {
  const std::string& method = request.getMethod();
  auto requireMethod = [&](const char* wanted) {
    // HEAD is let through wherever GET is wanted; any other mismatch is a 405 that names the
    // method to use.
    if (method != wanted && !(std::string(wanted) == "GET" && method == "HEAD"))
      throw HttpError(405, std::string("use ") + wanted);
  };
  if (path == "/api/systemkt") {
    requireMethod("GET");
    Json::Value entry(Json::objectValue);
    entry["endpoint"] = "api/systemkt";
    entry["fields"]["ver"] = GetParam(query, "ver");
    entry["ret_code"] = 0;
    Remember(std::move(entry));
    SystemKt(response);
  } else if (path == "/api/operation" || path == "/api/userSuggest") {
    requireMethod("POST");
    // The leading slash is stripped, so the endpoint label is "api/operation" or
    // "api/userSuggest", in the same form as the other log entries.
    SignedPost(path.substr(1), request, response);
  } else if (path == "/api/basicInfo") {
    requireMethod("GET");
    Json::Value entry(Json::objectValue);
    entry["endpoint"] = "api/basicInfo";
    entry["fields"] = Json::Value(Json::objectValue);
    entry["ret_code"] = 0;
    Remember(std::move(entry));
    Json::Value body = StatusBody(0, "");
    body["data"]["serviceqq"] = options_.serviceQq;
    SendJson(response, body);
  } else if (path == "/api/file") {
    requireMethod("GET");
    FileKnown(query, response);
  } else if (path == "/api/upload") {
    requireMethod("POST");
    Upload(request, response);
  } else {
    // Unknown paths are left to the caller, and nothing is written to the response.
    return false;
  }
  return true;
}

void StatisticsApi::SystemKt(Poco::Net::HTTPServerResponse& response) {
  auto now = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch());
  Json::Value body = StatusBody(0, "");
  body["data"]["ver"] = "v1";
  // The server key and the version tag "v1" are the inputs the constructor turns into signingKey_;
  // st is the server time in milliseconds since 1970, sent as a string.
  body["data"]["sk"] = options_.serverKey;
  body["data"]["st"] = std::to_string(now.count());
  SendJson(response, body);
}

void StatisticsApi::SignedPost(const std::string& endpoint, Poco::Net::HTTPServerRequest& request,
                               Poco::Net::HTTPServerResponse& response) {
  const std::string contentType = request.getContentType();
  // Requires the type to start with the form type, so a charset parameter after it is still
  // accepted.
  if (contentType.find("application/x-www-form-urlencoded") != 0) throw HttpError(415, "expected a URL-encoded form");
  const std::string body = ReadBody(request, options_.maxBody);
  const std::string address = ClientAddress(request);
  if (!addressLimiter_.Allow(address)) {
    // Refused before anything else is looked at: a flood costs little.
    Count("reports_rate_limited");
    Json::Value entry(Json::objectValue);
    entry["endpoint"] = endpoint;
    entry["ret_code"] = kTooMany;
    entry["address"] = address;
    Remember(std::move(entry));
    SendJson(response, StatusBody(kTooMany, "too many reports from this address, send later"));
    return;
  }
  QueryParams form = ParseQuery(body);
  SignedFields f;
  f.type = GetParam(form, "type");
  f.cid = GetParam(form, "cid");
  f.clid = GetParam(form, "clid");
  f.softver = GetParam(form, "softver");
  f.sysver = GetParam(form, "sysver");
  f.dtime = GetParam(form, "dtime");
  f.ctime = GetParam(form, "ctime");
  f.json = GetParam(form, "json");
  const std::string signature = GetParam(form, "signature");

  Json::Value entry(Json::objectValue);
  entry["endpoint"] = endpoint;
  Json::Value& fields = entry["fields"] = Json::Value(Json::objectValue);
  // Every form field is logged, including unknown ones; on refusal these copies are trimmed before
  // the log keeps them.
  for (const auto& [k, v] : form) fields[k] = v;

  Json::Value report;
  int code = 0;
  // reason starts as the malformed counter, so both 400 branches count under it; the other
  // branches overwrite it.
  std::string message, reason = "reports_malformed";
  bool signatureOk = false;
  // Presence is tested with count, so a signature or json that is present but empty goes on to the
  // later checks.
  if (!form.count("signature") || !form.count("json")) {
    code = kBadRequest;
    message = "missing signature or json";
  } else if (!IsShortText(f.type, kMaxShortField) || !IsShortText(f.cid, kMaxShortField) ||
             !IsShortText(f.clid, kMaxShortField) || !IsShortText(f.softver, kMaxShortField) ||
             !IsShortText(f.sysver, kMaxShortField) || !IsDigits(f.dtime, kMaxTimeField) ||
             !IsDigits(f.ctime, kMaxTimeField) || !IsShortText(signature, 64)) {
    // Bounded fields also keep the signature dependent on the body and the key.
    code = kRefused;
    message = "report fields out of bounds";
    reason = "reports_out_of_bounds";
  } else if (!cidLimiter_.Allow(f.cid)) {
    code = kTooMany;
    message = "too many reports from this client, send later";
    reason = "reports_rate_limited";
  } else if (!(signatureOk = Signature(f, signingKey_) == signature)) {
    code = kBadSignature;
    message = "signature mismatch";
    reason = "reports_bad_signature";
  } else if (!ParseJson(f.json, report) || !report.isObject()) {
    code = kBadRequest;
    message = "json is not an object";
  }
  entry["signature_ok"] = signatureOk;
  entry["ret_code"] = code;
  if (code == 0) {
    // The deciphered view is built from the parsed report, while the stored record also keeps the
    // raw json text.
    Json::Value plain = DecipherValues(report);
    if (options_.testControl) {
      entry["json"] = report;
      entry["deciphered"] = plain;
    }
    StoredReport stored{endpoint, f.type,  f.cid,     f.clid, f.softver,    f.sysver,
                        f.dtime,  f.ctime, signature, f.json, ToJson(plain)};
    // A batch sent again after a lost answer is stored once and answered as accepted.
    Count(store_.AddReport(stored) ? "reports_accepted" : "reports_duplicate");
  } else {
    // Refused: counted, and only a trimmed copy goes to the test log.
    Count(reason);
    TrimValues(fields);
  }
  Remember(std::move(entry));
  SendJson(response, StatusBody(code, message));
}

void StatisticsApi::FileKnown(const QueryParams& query, Poco::Net::HTTPServerResponse& response) {
  std::string md5 = GetParam(query, "filemd5");
  // Accepts either case by lowercasing first, which also makes the name match the lowercase stored
  // file.
  for (char& c : md5) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (md5.size() != 32 || !IsLowerHex(md5)) throw HttpError(400, "filemd5 must be 32 hexadecimal digits");
  // Known only when the store has the MD5 and that file is readable in the upload folder, so a
  // stored entry whose file is gone answers kUnknownFile.
  bool known = store_.HasUpload(md5) && ::access((uploadFolder_ + "/" + md5).c_str(), R_OK) == 0;
  Json::Value entry(Json::objectValue);
  entry["endpoint"] = "api/file";
  entry["fields"]["filemd5"] = md5;
  entry["ret_code"] = known ? 0 : kUnknownFile;
  Remember(std::move(entry));
  SendJson(response, known ? StatusBody(0, "") : StatusBody(kUnknownFile, "file not known"));
}

void StatisticsApi::Upload(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response) {
  if (request.getContentType().find("multipart/form-data") != 0) throw HttpError(415, "expected multipart/form-data");
  if (request.hasContentLength() && request.getContentLength64() > options_.maxUpload)
    throw HttpError(413, "upload too large");
  const std::string address = ClientAddress(request);
  // Without a Content-Length, incoming is 0, and only the handler's streaming limit bounds the
  // size.
  const long long incoming = request.hasContentLength() ? request.getContentLength64() : 0;
  // Three limits, any one of which refuses: the bytes from this address in the last day, the bytes
  // for this cid when one is given, and the total stored bytes when uploadQuotaTotal is positive.
  auto overQuota = [&](const std::string& cid, long long bytes) {
    return OverQuota("address", address, bytes) || (!cid.empty() && OverQuota("cid", cid, bytes)) ||
           (options_.uploadQuotaTotal > 0 && store_.TotalUploadBytes() + bytes > options_.uploadQuotaTotal);
  };
  auto refuseOverQuota = [&] {
    Count("uploads_over_quota");
    Json::Value entry(Json::objectValue);
    entry["endpoint"] = "api/upload";
    entry["ret_code"] = kTooMany;
    Remember(std::move(entry));
    SendJson(response, StatusBody(kTooMany, "upload quota reached, send later"));
  };
  // A first check runs before streaming, with no cid because the form is not parsed yet; after
  // parsing it is repeated with the cid and the measured size.
  if (overQuota("", incoming)) return refuseOverQuota();
  UploadPartHandler handler(TempNameFor(uploadFolder_ + "/.incoming"), options_.maxUpload);
  Poco::Net::HTMLForm form;
  try {
    form.load(request, request.stream(), handler);
  } catch (const HttpError&) {
    throw;
  } catch (const Poco::Exception& e) {
    throw HttpError(400, "invalid multipart body: " + e.displayText());
  }
  if (!handler.Seen()) throw HttpError(400, "multipart body has no file part");
  std::string declared = form.get("filemd5", "");
  for (char& c : declared) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  Json::Value entry(Json::objectValue);
  entry["endpoint"] = "api/upload";
  for (const auto& [k, v] : form) entry["fields"][k] = v;
  entry["fields"]["file"] = handler.FileName();
  entry["size"] = static_cast<Json::Int64>(handler.Size());
  entry["md5"] = handler.Md5();
  // A mismatch is logged with the measured size and MD5 before the 400, and leaving by exception
  // lets the handler's destructor delete the temp file.
  if (declared != handler.Md5()) {
    entry["ret_code"] = 400;
    Remember(std::move(entry));
    throw HttpError(400, "file does not match filemd5");
  }
  if (overQuota(form.get("cid", ""), handler.Size())) return refuseOverQuota();
  const std::string target = uploadFolder_ + "/" + handler.Md5();
  if (std::rename(handler.TempPath().c_str(), target.c_str()) != 0) throw std::runtime_error("cannot store upload");
  // Called only after the rename succeeds; if the rename fails, the throw lets the destructor
  // remove the temp file.
  handler.Keep();
  StoredUpload upload{handler.Md5(),
                      handler.FileName(),
                      form.get("filetype", ""),
                      form.get("cid", ""),
                      form.get("clid", ""),
                      form.get("softver", ""),
                      form.get("sysver", ""),
                      target,
                      handler.Size(),
                      address};
  store_.AddUpload(upload);
  Count("uploads_accepted");
  entry["ret_code"] = 0;
  Remember(std::move(entry));
  SendJson(response, StatusBody(0, ""));
}

// Takes only non-empty, even-length lowercase hex that contains at least one letter. The bytes are
// RC4-deciphered with the signing key, and the result counts only if it is printable UTF-8;
// otherwise the caller keeps the original string.
bool StatisticsApi::Decipher(const std::string& hex, std::string& plain) const {
  std::string bytes;
  if (!IsLowerHex(hex) || !FromHex(hex, bytes)) return false;
  // Plain numbers (codes, counts, times) are far more common than a cipher text without a letter.
  if (hex.find_first_not_of("0123456789") == std::string::npos) return false;
  plain = Rc4Pieces(bytes, signingKey_);
  return IsPrintableUtf8(plain);
}

// Values marked for enciphering arrive as lowercase hex; those with a letter
// that decipher to printable text are shown deciphered (the raw report is kept
// beside it).
Json::Value StatisticsApi::DecipherValues(const Json::Value& value) const {
  // Recurses through objects and arrays, keeping every key, and replaces only the string leaves
  // that Decipher accepts; numbers, booleans and null come back unchanged.
  if (value.isObject()) {
    Json::Value out(Json::objectValue);
    for (const std::string& key : value.getMemberNames()) out[key] = DecipherValues(value[key]);
    return out;
  }
  if (value.isArray()) {
    Json::Value out(Json::arrayValue);
    for (const Json::Value& item : value) out.append(DecipherValues(item));
    return out;
  }
  if (value.isString()) {
    std::string plain;
    if (Decipher(value.asString(), plain)) return plain;
  }
  return value;
}

// Each entry is sized as its JSON text, outside the lock, and the oldest entries are dropped until
// the total fits receivedLogBytes. A cap of zero or less leaves the log empty after each entry,
// and an entry larger than the cap is dropped at once.
void StatisticsApi::Remember(Json::Value entry) {
  if (!options_.testControl) return;
  const size_t size = ToJson(entry).size();
  std::lock_guard<std::mutex> lock(receivedMutex_);
  received_.emplace_back(size, std::move(entry));
  receivedBytes_ += size;
  while (!received_.empty() && receivedBytes_ > static_cast<size_t>(std::max(0LL, options_.receivedLogBytes))) {
    receivedBytes_ -= received_.front().first;
    received_.pop_front();
  }
}

size_t StatisticsApi::ReceivedBytes() const {
  std::lock_guard<std::mutex> lock(receivedMutex_);
  return receivedBytes_;
}

// An empty endpoint returns every entry; otherwise only entries whose label matches exactly, such
// as "api/upload". The entries are copied while the lock is held.
Json::Value StatisticsApi::Received(const std::string& endpoint) const {
  Json::Value items(Json::arrayValue);
  std::lock_guard<std::mutex> lock(receivedMutex_);
  for (const auto& [size, e] : received_)
    if (endpoint.empty() || e["endpoint"].asString() == endpoint) items.append(e);
  return items;
}

void StatisticsApi::ClearReceived() {
  std::lock_guard<std::mutex> lock(receivedMutex_);
  received_.clear();
  receivedBytes_ = 0;
}

}  // namespace lumora::server
