// The catalogue server's JSON answers and addresses, free of any transport.
#pragma once
#include <string>
#include <vector>

#include "core/Records.h"

namespace lumora {

extern const wchar_t* const kClassListErrorText;  // "无法获取壁纸类别！"
extern const wchar_t* const kPageErrorText;       // "无法解析壁纸信息！"
extern const wchar_t* const kEmptyClassText;      // "该类型中目前没有壁纸！"

struct ClassListResult {
  bool ok = false;
  std::wstring error;  // set when !ok
  std::vector<lumora_class_struct> classes;
};
ClassListResult ParseClassListBody(const std::string& body);

struct WallpaperPageResult {
  bool ok = false;
  std::wstring error;
  int total = 0;
  std::vector<lumora_bizhi_struct> records;
};
WallpaperPageResult ParseWallpaperPageBody(const std::string& body);

// Form-encodes a search word as UTF-8: letters, digits, "-", "." and "~" stay,
// a blank becomes "+", every other byte "%XX". At most 259 bytes come out.
std::string UrlEncodeWord(const std::wstring& word);

constexpr size_t kMaxAddressLength = 255;

// The page address below `base` (which ends with "/"). False when it would be
// longer than kMaxAddressLength characters; *url then holds the refused address.
bool BuildWallpaperUrl(const std::string& base, int classId, const std::wstring& word, int subClassId, int start,
                       int count, std::string* url);

}  // namespace lumora
