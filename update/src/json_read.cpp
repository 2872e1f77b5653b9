/*
 * Reads typed members from a JsonCpp object without converting them: each reader leaves the field
 * untouched when the member is absent and fails on a wrong type. ParseJsonText builds the value
 * they read.
 */
#include "json_read.h"

#include <memory>

namespace update {

namespace {
// A holder that is not an object, null included, has no members, so every read from it succeeds
// with the field unchanged.
const Json::Value* Member(const Json::Value& holder, const char* key) {
  if (!holder.isObject()) return nullptr;
  return holder.find(key, key + std::char_traits<char>::length(key));
}
}  // namespace

bool ReadString(const Json::Value& holder, const char* key, std::string* out) {
  const Json::Value* v = Member(holder, key);
  if (!v) return true;
  // An explicit null clears the string; the number and bool readers reject null.
  if (v->isNull()) {
    out->clear();
    return true;
  }
  if (!v->isString()) return false;
  *out = v->asString();
  return true;
}

bool ReadInt(const Json::Value& holder, const char* key, std::int32_t* out) {
  const Json::Value* v = Member(holder, key);
  if (!v) return true;
  // isInt bounds the value: 2147483648 or 2.5 fails, while an integral double in range passes.
  if (!(v->isIntegral() && v->isInt())) return false;
  *out = v->asInt();
  return true;
}

bool ReadUInt(const Json::Value& holder, const char* key, std::uint32_t* out) {
  const Json::Value* v = Member(holder, key);
  if (!v) return true;
  if (!(v->isIntegral() && v->isUInt())) return false;
  *out = v->asUInt();
  return true;
}

bool ReadBool(const Json::Value& holder, const char* key, bool* out) {
  const Json::Value* v = Member(holder, key);
  if (!v) return true;
  if (!v->isBool()) return false;
  *out = v->asBool();
  return true;
}

bool ParseJsonText(const std::string& text, Json::Value* root, std::string* error) {
  Json::CharReaderBuilder builder;
  builder["collectComments"] = false;
  builder["stackLimit"] = 200;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  std::string errs;
  try {
    if (!reader->parse(text.data(), text.data() + text.size(), root, &errs)) {
      if (error) *error = errs;
      return false;
    }
  } catch (const std::exception& e) {
    if (error) *error = e.what();
    return false;
  }
  return true;
}

}  // namespace update
