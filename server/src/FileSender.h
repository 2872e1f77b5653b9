// Serves files from disk with Content-Length, ETag, Last-Modified, conditional
// requests and byte ranges (single ranges as 206, several as multipart/byteranges).
#pragma once
#include <Poco/Net/HTTPServerRequest.h>
#include <Poco/Net/HTTPServerResponse.h>

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace lumora::server {

struct ByteRange {
  uint64_t first = 0;
  uint64_t last = 0;  // inclusive
};

enum class RangeResult { Whole, Partial, Unsatisfiable };

// Parses a Range header against a file size. A header that is not a valid
// "bytes=" list is ignored (Whole), as HTTP asks.
RangeResult ParseRangeHeader(const std::string& header, uint64_t size, std::vector<ByteRange>& ranges);

class FileSender {
 public:
  // Answers the request with the file; throws HttpError(404) when it does not exist.
  void Serve(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response, const std::string& path,
             const std::string& contentType);

  static std::string ContentTypeFor(const std::string& path);

 private:
  struct Tag {
    uint64_t size = 0;
    int64_t mtimeNs = 0;
    std::string etag;
  };
  std::string EtagFor(const std::string& path, uint64_t size, int64_t mtimeNs);

  std::mutex mutex_;
  std::map<std::string, Tag> tags_;
};

}  // namespace lumora::server
