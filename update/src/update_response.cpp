/*
 * Turns the update server's JSON answer into an UpdateResponse. ParseUpdateResponse reads "state"
 * first, and its code decides which members of "data" are read: the data_update list for state 1,
 * the package fields for states 0 and 3. A Reader collects type errors, so reading goes on after a
 * failure but only the first failure's message is kept. The output is reset at the start and
 * filled only when every read succeeded. ValidatePackage and ParseUpdateTime are separate checks a
 * caller applies afterwards.
 */
#include "update_response.h"

#include <cstdio>
#include <ctime>

#include "json_read.h"
#include "text_util.h"

namespace update {

namespace {

// Heading put before the list of pending data file names in a state-1 intro.
const char kDataIntroHead[] = "配置更新：\r\n";

// The narrow code page here is UTF-8: the server's text is kept as it came
// when it is valid UTF-8, and dropped otherwise.
std::string IntroFromUtf8(const std::string& text) { return IsValidUtf8(text) ? text : std::string(); }

// Fail writes only the first failure into *error (error may be null) and clears ok; later reads
// still run, but the parse reports failure.
struct Reader {
  std::string* error;
  bool ok = true;
  void Fail(const std::string& what) {
    if (ok && error) *error = "member of unexpected type: " + what;
    ok = false;
  }
  // Records the key itself as the failing member whenever ReadString returns false.
  void Str(const Json::Value& h, const char* key, std::string* out) {
    if (!ReadString(h, key, out)) Fail(key);
  }
};

// Appends one DataUpdateItem per array element. A null list gives no items and succeeds, while a
// non-array or a non-object element fails. All members of an element are read before ok is
// checked, and an element with a bad member is not appended.
bool ReadItems(const Json::Value& list, std::vector<DataUpdateItem>* items, Reader* r) {
  if (list.isNull()) return true;
  if (!list.isArray()) {
    r->Fail("data_update");
    return false;
  }
  for (Json::ArrayIndex i = 0; i < list.size(); ++i) {
    const Json::Value& e = list[i];
    if (!IsLookupHolder(e)) {
      r->Fail("data_update[]");
      return false;
    }
    DataUpdateItem item;
    r->Str(e, "filename", &item.filename);
    r->Str(e, "version", &item.version);
    r->Str(e, "md5", &item.md5);
    r->Str(e, "condition", &item.condition);
    r->Str(e, "url", &item.url);
    r->Str(e, "path", &item.path);
    r->Str(e, "file_sig", &item.file_sig);
    if (!ReadUInt(e, "rate", &item.rate)) r->Fail("rate");
    if (!ReadBool(e, "single", &item.single)) r->Fail("single");
    if (!r->ok) return false;
    items->push_back(std::move(item));
  }
  return true;
}

}  // namespace

std::int32_t ParseUpdateTime(const std::string& text) {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  // Each field has a fixed width, so 14 digits split as 4+2+2+2+2+2. If fewer than six fields are
  // read, the result is 0.
  if (std::sscanf(text.c_str(), "%4d%2d%2d%2d%2d%2d", &year, &month, &day, &hour, &minute, &second) != 6) return 0;
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  // -1 lets mktime decide whether daylight saving applies to that local time. mktime also
  // normalizes out-of-range fields rather than rejecting them.
  tm.tm_isdst = -1;
  const std::time_t t = std::mktime(&tm);
  // mktime's error value gives 0, the same as text that did not match.
  if (t == static_cast<std::time_t>(-1)) return 0;
  return static_cast<std::int32_t>(t);
}

bool ParseUpdateResponse(const std::string& text, UpdateResponse* out, std::string* error) {
  *out = UpdateResponse();
  Json::Value parsed;
  std::string parseError;
  if (!ParseJsonText(text, &parsed, &parseError)) {
    if (error) *error = "not JSON: " + parseError;
    return false;
  }
  const Json::Value& root = parsed;
  if (!IsLookupHolder(root)) {
    if (error) *error = "root is not an object";
    return false;
  }
  UpdateResponse r;
  Reader rd{error};
  // "state" is optional. Without it the state stays kNoAnswer (-1), needData is false, and the
  // parse succeeds with no data read.
  if (root.isMember("state")) {
    const Json::Value& state = root["state"];
    if (!IsLookupHolder(state)) rd.Fail("state");
    std::int32_t code = UpdateState::kNoAnswer;
    if (rd.ok && !ReadInt(state, "error_code", &code)) rd.Fail("error_code");
    r.state = code;
    rd.Str(state, "describe", &r.describe);
  }
  const Json::Value& data = root.isObject() ? root["data"] : root;
  // Only states 0, 1 and 3 carry data. State 2 and any unknown number keep only state and
  // describe.
  const bool needData = rd.ok && (r.state == UpdateState::kNewVersion || r.state == UpdateState::kLatest ||
                                  r.state == UpdateState::kUnsupported);
  if (needData && !IsLookupHolder(data)) rd.Fail("data");
  if (needData && rd.ok) {
    if (r.state == UpdateState::kLatest) {
      // A failure inside ReadItems has already cleared rd.ok, so its return value is not needed
      // here.
      if (data.isObject()) ReadItems(data["data_update"], &r.items, &rd);
      std::string list;
      // One line per item: "  [*]" + filename + CRLF. Text that is not valid UTF-8 drops the whole
      // list, while the heading stays.
      for (const DataUpdateItem& item : r.items) list += "  [*]" + item.filename + "\r\n";
      r.intro = kDataIntroHead + IntroFromUtf8(list);
    } else {
      // A package: the new version's, or the full installer of a version no
      // longer supported (without target version, parameters, silence and time).
      const bool newVersion = r.state == UpdateState::kNewVersion;
      if (newVersion) rd.Str(data, "target_ver", &r.target_ver);
      rd.Str(data, "patch_download", &r.patch_download);
      rd.Str(data, "packet_md5", &r.packet_md5);
      rd.Str(data, "pack_type", &r.pack_type);
      if (newVersion) rd.Str(data, "pack_param", &r.pack_param);
      rd.Str(data, "packet_sig", &r.packet_sig);
      std::string intro;
      rd.Str(data, "intro", &intro);
      r.intro = IntroFromUtf8(intro);
      // "silent" is read only when present. Any value other than "0", the empty string included,
      // makes the update silent; an absent member keeps false.
      if (newVersion && data.isObject() && data.isMember("silent")) {
        std::string silent;
        rd.Str(data, "silent", &silent);
        r.silent = silent != "0";
      }
      std::string updatetime;
      if (newVersion) rd.Str(data, "updatetime", &updatetime);
      // An updatetime that does not fit the pattern gives 0, the same as an absent one.
      if (!updatetime.empty()) r.updateTime = ParseUpdateTime(updatetime);
    }
  }
  // On failure *out keeps the default record set at the top, with state -1.
  if (!rd.ok) return false;
  *out = std::move(r);
  return true;
}

// Only the first failing check is reported: for example, an empty pack_type together with an empty
// md5 gives 1.
bool ValidatePackage(const UpdateResponse& response, int* failedCheck) {
  int failed = 0;
  if (response.pack_type != "zip" && response.pack_type != "exe") {
    failed = 1;
  } else if (response.packet_md5.empty()) {
    failed = 2;
  } else if (response.target_ver.empty()) {
    failed = 3;
  } else if (response.patch_download.empty()) {
    failed = 4;
  }
  if (failedCheck) *failedCheck = failed;
  return failed == 0;
}

}  // namespace update
