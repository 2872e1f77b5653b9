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

struct UpdateResponse {
  // 0 new version; 1 already latest (data files may be pending); 2 too old;
  // 3 no longer supported (full installer); -1 no valid answer.
  std::int32_t state = -1;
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
