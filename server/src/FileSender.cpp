/*
 * Serves a regular file over HTTP. Serve opens it, derives a content-MD5 ETag through a cache
 * keyed on path, size and modification time, and answers 304 for a matching If-None-Match.
 * Otherwise it sends the whole file, one 206 range, or a multipart/byteranges body whose exact
 * length is computed before sending. Ranges come from ParseRangeHeader, which Serve consults only
 * when If-Range allows it. File bytes go through SendBytes, which either hands them to a
 * BufferedResponse or copies them through the response stream.
 */
#include "FileSender.h"

#include <Poco/DigestEngine.h>
#include <Poco/MD5Engine.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <sstream>

#include "BufferedExchange.h"
#include "HttpUtil.h"

namespace lumora::server {
namespace {

// Range lists longer than this are ignored and the whole file is sent.
constexpr size_t kMaxRanges = 32;

class FileHandle {
 public:
  // The descriptor is closed when the handle leaves scope, on every return and throw.
  explicit FileHandle(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
  ~FileHandle() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  int Fd() const { return fd_; }

 private:
  int fd_;
};

bool ParseNumber(const std::string& text, uint64_t& out) {
  // At most 19 digits keeps the value below 10^19, under the uint64_t limit of about 1.8e19, so
  // the loop cannot overflow. Signs, spaces and empty text fail.
  if (text.empty() || text.size() > 19) return false;
  out = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    out = out * 10 + static_cast<uint64_t>(c - '0');
  }
  return true;
}

std::string Trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t");
  if (b == std::string::npos) return "";
  return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

// Copies [offset, offset+count) of the file into the stream.
void CopyToStream(int fd, uint64_t offset, uint64_t count, std::ostream& out) {
  std::vector<char> buffer(256 * 1024);
  while (count > 0 && out) {
    size_t want = static_cast<size_t>(std::min<uint64_t>(count, buffer.size()));
    // pread reads at an explicit offset, so the descriptor's position is never used. A read of 0
    // means the file ended early and throws.
    ssize_t got = ::pread(fd, buffer.data(), want, static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) throw std::runtime_error("file read failed");
    out.write(buffer.data(), got);
    offset += static_cast<uint64_t>(got);
    count -= static_cast<uint64_t>(got);
  }
  // A failed stream write ends the loop and is reported as the client going away.
  if (!out) throw ClientGone("connection lost while sending a file");
}

// Hands the file range to the connection, which sends it straight from the
// page cache; other responses get a copy through their stream.
void SendBytes(Poco::Net::HTTPServerResponse& response, std::ostream& out, int fd, uint64_t offset, uint64_t count) {
  // For a BufferedResponse the bytes are not read here; the range is handed on for the connection
  // to send.
  if (auto* buffered = dynamic_cast<BufferedResponse*>(&response)) {
    buffered->AppendFileRange(fd, offset, count);
    return;
  }
  CopyToStream(fd, offset, count, out);
}

}  // namespace

RangeResult ParseRangeHeader(const std::string& header, uint64_t size, std::vector<ByteRange>& ranges) {
  ranges.clear();
  std::string h = Trim(header);
  // Anything but a "bytes=" unit means the whole file.
  if (h.compare(0, 6, "bytes=") != 0) return RangeResult::Whole;
  std::vector<std::string> parts;
  std::stringstream list(h.substr(6));
  std::string part;
  while (std::getline(list, part, ',')) {
    part = Trim(part);
    if (!part.empty()) parts.push_back(part);
  }
  if (parts.empty() || parts.size() > kMaxRanges) return RangeResult::Whole;
  for (const std::string& s : parts) {
    size_t dash = s.find('-');
    if (dash == std::string::npos) return RangeResult::Whole;
    std::string a = Trim(s.substr(0, dash)), b = Trim(s.substr(dash + 1));
    uint64_t first = 0, last = 0;
    if (a.empty()) {
      // Suffix range: the last b bytes.
      if (!ParseNumber(b, last)) return RangeResult::Whole;
      // With size 1000, "-200" gives 800-999 and "-5000" gives 0-999. A suffix of 0, or an empty
      // file, adds nothing.
      if (last == 0 || size == 0) continue;
      ranges.push_back({last >= size ? 0 : size - last, size - 1});
      continue;
    }
    if (!ParseNumber(a, first)) return RangeResult::Whole;
    if (b.empty()) {
      // Open-ended range: with size 1000, "500-" gives 500-999.
      last = size == 0 ? 0 : size - 1;
    } else if (!ParseNumber(b, last) || last < first) {
      return RangeResult::Whole;
    }
    if (first >= size) continue;  // not satisfiable; others may be
    // The end is clamped, so "900-5000" on 1000 bytes gives 900-999.
    ranges.push_back({first, std::min(last, size - 1)});
  }
  // Example: "bytes=2000-" on 1000 bytes leaves no range, which Serve answers with 416.
  if (ranges.empty()) return RangeResult::Unsatisfiable;
  // Ranges that together ask for more than the file (overlaps) get the file once.
  uint64_t asked = 0;
  for (const ByteRange& r : ranges) asked += r.last - r.first + 1;
  // Example: "0-499,400-999" on 1000 bytes asks for 500+600=1100 bytes, more than 1000, so the
  // whole file is sent once instead.
  if (ranges.size() > 1 && asked > size) {
    ranges.clear();
    return RangeResult::Whole;
  }
  return RangeResult::Partial;
}

std::string FileSender::ContentTypeFor(const std::string& path) {
  auto ends = [&](const char* ext) {
    size_t n = std::strlen(ext);
    // The suffix match ignores case, so "A.JPG" is served as image/jpeg.
    return path.size() >= n && strcasecmp(path.c_str() + path.size() - n, ext) == 0;
  };
  if (ends(".jpg") || ends(".jpeg")) return "image/jpeg";
  if (ends(".png")) return "image/png";
  if (ends(".zip")) return "application/zip";
  if (ends(".html") || ends(".htm")) return "text/html; charset=utf-8";
  if (ends(".txt")) return "text/plain; charset=utf-8";
  if (ends(".json")) return "application/json; charset=utf-8";
  return "application/octet-stream";
}

std::string FileSender::EtagFor(const std::string& path, uint64_t size, int64_t mtimeNs) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = tags_.find(path);
    // A cached tag is reused only while both size and modification time still match. The lock is
    // not held while the file is hashed.
    if (it != tags_.end() && it->second.size == size && it->second.mtimeNs == mtimeNs) return it->second.etag;
  }
  // The tag is the content's MD5, so a picture generated again gets the same tag.
  FileHandle file(path);
  if (file.Fd() < 0) throw HttpError(404, "file not found");
  Poco::MD5Engine md5;
  std::vector<char> buffer(256 * 1024);
  for (;;) {
    ssize_t got = ::read(file.Fd(), buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) throw std::runtime_error("file read failed");
    if (got == 0) break;
    md5.update(buffer.data(), static_cast<unsigned>(got));
  }
  // The hex digest is wrapped in double quotes, the form of an HTTP entity tag.
  std::string etag = "\"" + Poco::DigestEngine::digestToHex(md5.digest()) + "\"";
  std::lock_guard<std::mutex> lock(mutex_);
  tags_[path] = Tag{size, mtimeNs, etag};
  return etag;
}

void FileSender::Serve(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response,
                       const std::string& path, const std::string& contentType) {
  const std::string& method = request.getMethod();
  if (method != "GET" && method != "HEAD") throw HttpError(405, "method not allowed");
  FileHandle file(path);
  struct stat st {};
  // A directory or any other non-regular file is answered as not found.
  if (file.Fd() < 0 || ::fstat(file.Fd(), &st) != 0 || !S_ISREG(st.st_mode)) throw HttpError(404, "file not found");
  const uint64_t size = static_cast<uint64_t>(st.st_size);
  // Example: 10 s and 5 ns give 10000000005.
  const int64_t mtimeNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
  const std::string etag = EtagFor(path, size, mtimeNs);
  const std::string lastModified = HttpDate(st.st_mtim.tv_sec);

  response.set("Accept-Ranges", "bytes");
  response.set("ETag", etag);
  response.set("Last-Modified", lastModified);

  const std::string inm = request.get("If-None-Match", "");
  // A tag matches by equality, by "*", or by appearing anywhere in a list of tags.
  if (!inm.empty() && (inm == etag || inm == "*" || inm.find(etag) != std::string::npos)) {
    response.setStatusAndReason(Poco::Net::HTTPResponse::HTTP_NOT_MODIFIED);
    response.setContentLength(0);
    response.send();
    return;
  }

  std::vector<ByteRange> ranges;
  RangeResult kind = RangeResult::Whole;
  if (request.has("Range")) {
    const std::string ifRange = request.get("If-Range", "");
    // A range is honoured only when If-Range is absent or names the current ETag or Last-Modified
    // text; otherwise the whole file is sent.
    if (ifRange.empty() || ifRange == etag || ifRange == lastModified)
      kind = ParseRangeHeader(request.get("Range"), size, ranges);
  }
  const bool head = method == "HEAD";

  if (kind == RangeResult::Unsatisfiable) {
    std::string body = ToJson(ErrorBody(416, "requested range not satisfiable"));
    response.set("Content-Range", "bytes */" + std::to_string(size));
    SendText(response, body, "application/json; charset=utf-8", 416);
    return;
  }
  if (kind == RangeResult::Whole) {
    response.setContentType(contentType);
    response.setContentLength64(static_cast<Poco::Int64>(size));
    std::ostream& out = response.send();
    // HEAD gets the same headers and length without the body bytes.
    if (!head) SendBytes(response, out, file.Fd(), 0, size);
    return;
  }
  response.setStatusAndReason(Poco::Net::HTTPResponse::HTTP_PARTIAL_CONTENT);
  if (ranges.size() == 1) {
    const ByteRange& r = ranges[0];
    response.setContentType(contentType);
    response.set("Content-Range",
                 "bytes " + std::to_string(r.first) + "-" + std::to_string(r.last) + "/" + std::to_string(size));
    response.setContentLength64(static_cast<Poco::Int64>(r.last - r.first + 1));
    std::ostream& out = response.send();
    if (!head) SendBytes(response, out, file.Fd(), r.first, r.last - r.first + 1);
    return;
  }
  // The boundary takes the first 16 hex digits of the quoted ETag, skipping the opening quote.
  const std::string boundary = "lumora_" + etag.substr(1, 16);
  std::vector<std::string> partHeads;
  uint64_t total = 0;
  for (const ByteRange& r : ranges) {
    std::string h = "\r\n--" + boundary + "\r\nContent-Type: " + contentType + "\r\nContent-Range: bytes " +
                    std::to_string(r.first) + "-" + std::to_string(r.last) + "/" + std::to_string(size) + "\r\n\r\n";
    // Content-Length must be announced before sending, so each part's header and byte count are
    // summed in advance, plus the closing boundary.
    total += h.size() + (r.last - r.first + 1);
    partHeads.push_back(std::move(h));
  }
  const std::string tail = "\r\n--" + boundary + "--\r\n";
  total += tail.size();
  response.setContentType("multipart/byteranges; boundary=" + boundary);
  response.setContentLength64(static_cast<Poco::Int64>(total));
  std::ostream& out = response.send();
  if (head) return;
  for (size_t i = 0; i < ranges.size(); ++i) {
    out << partHeads[i];
    SendBytes(response, out, file.Fd(), ranges[i].first, ranges[i].last - ranges[i].first + 1);
  }
  out << tail;
  out.flush();
}

}  // namespace lumora::server
