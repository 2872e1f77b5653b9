// The update server's answer to "Update2?..." and its parser.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace update {

// One pending data file of a state-1 answer.
struct DataUpdateItem {
  std::string filename;
  std::string version;
  std::string md5;
  std::string condition;
  std::string url;
  std::string path;
  std::uint32_t rate = 0;
  bool single = false;
  std::string file_sig;  // base64 Ed25519 signature of the file (may be absent)
};

// What an answer asks for ("state.error_code"). A server may send a number
// outside the named ones (an unknown state); it is kept as it came and reads
// and compares like that number.
class UpdateState {
 public:
  enum Value : std::int32_t {
    kNoAnswer = -1,    // no valid answer
    kNewVersion = 0,   // a new version package
    kLatest = 1,       // already the latest version; data files may be pending
    kTooOld = 2,       // too old to update
    kUnsupported = 3,  // no longer supported: the full installer
  };
  constexpr UpdateState(std::int32_t value = kNoAnswer) : value_(value) {}
  constexpr operator std::int32_t() const { return value_; }

 private:
  std::int32_t value_;
};

struct UpdateResponse {
  UpdateState state;
  std::string describe;
  std::string target_ver;
  std::string patch_download;
  std::string packet_md5;
  std::string pack_type;
  std::string pack_param;
  std::string packet_sig;  // base64 Ed25519 signature of the package (may be absent)
  std::string intro;
  bool silent = false;
  std::int32_t updateTime = 0;
  std::vector<DataUpdateItem> items;
};

// Parses the answer text. Never throws. Text that is not JSON, a root that is
// not an object, or a member of an unexpected type gives a record with state
// -1 and returns false with the reason in *error.
bool ParseUpdateResponse(const std::string& text, UpdateResponse* out, std::string* error = nullptr);

// Checks the package fields of a state-0/3 answer in the fixed order; on
// failure *failedCheck tells which (1 type, 2 md5, 3 target version, 4 url).
bool ValidatePackage(const UpdateResponse& response, int* failedCheck = nullptr);

// "YYYYMMDDhhmmss" read as local time; 0 when the text does not fit.
std::int32_t ParseUpdateTime(const std::string& text);

}  // namespace update
