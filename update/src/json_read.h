// Typed member reads on JsonCpp values that report a wrong type instead of
// converting or throwing.
#pragma once
#include <json/json.h>

#include <cstdint>
#include <string>

namespace update {

// A holder that is neither an object nor null cannot be looked into.
inline bool IsLookupHolder(const Json::Value& v) { return v.isObject() || v.isNull(); }

// Each returns true when the member is absent (field unchanged) or was read;
// false when the member has another type.
bool ReadString(const Json::Value& holder, const char* key, std::string* out);
bool ReadInt(const Json::Value& holder, const char* key, std::int32_t* out);
bool ReadUInt(const Json::Value& holder, const char* key, std::uint32_t* out);
bool ReadBool(const Json::Value& holder, const char* key, bool* out);
// Parses text into a value; false on a syntax error (message in *error).
bool ParseJsonText(const std::string& text, Json::Value* root, std::string* error);

}  // namespace update
