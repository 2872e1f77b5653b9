/*
 * Turns JSON bodies from the catalogue service into class lists and wallpaper pages, and builds
 * the address for a page request. Both parsers parse the body, check errno, then copy each item's
 * fields through Member, AsInt32 and AsText, which throw FieldError on a wrong type. The catch
 * then empties the partial list and sets the fixed error text, so one bad item fails the whole
 * body. ok is set only when every step passed. UrlEncodeWord feeds BuildWallpaperUrl, which
 * reports whether the finished address fits kMaxAddressLength.
 */
#include "core/CatalogueParser.h"

#include <json/json.h>

#include <cstdio>
#include <limits>
#include <memory>
#include <stdexcept>

#include "platform/encoding.h"
#include "platform/i18n.h"

namespace lumora {

// Shown translated by the windows; compared as they are.
const wchar_t* const kClassListErrorText = N_(L"无法获取壁纸类别！");
const wchar_t* const kPageErrorText = N_(L"无法解析壁纸信息！");
const wchar_t* const kEmptyClassText = N_(L"该类型中目前没有壁纸！");

namespace {

// Raised only by the reading helpers below; the parsers' catch takes it and any other
// std::exception alike.
struct FieldError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Integers: null 0, booleans 0/1, numbers within int32 (fractions cut);
// strings, arrays, objects and numbers out of range fail.
int AsInt32(const Json::Value& v) {
  switch (v.type()) {
    case Json::nullValue: return 0;
    case Json::booleanValue: return v.asBool() ? 1 : 0;
    case Json::intValue:
    case Json::uintValue:
    case Json::realValue:
      // isConvertibleTo checks the int range first: 3.7 gives 3, while 3000000000 throws.
      if (!v.isConvertibleTo(Json::intValue)) throw FieldError("number out of range");
      return v.asInt();
    default: throw FieldError("not a number");
  }
}

// Texts: null empty, booleans "true"/"false"; numbers and containers fail.
std::wstring AsText(const Json::Value& v) {
  switch (v.type()) {
    case Json::nullValue: return std::wstring();
    case Json::booleanValue: return v.asBool() ? L"true" : L"false";
    case Json::stringValue: return platform::Utf8ToWide(v.asString());
    default: throw FieldError("not a text");
  }
}

// Members of an object; a missing member reads as null. Anything else than an
// object or null cannot hold members.
const Json::Value& Member(const Json::Value& v, const char* name) {
  // One shared null value, so a missing member can be returned by reference just like a found one.
  static const Json::Value null;
  if (v.isNull()) return null;
  if (!v.isObject()) throw FieldError("not an object");
  // find returns nullptr when the key is absent, which then reads as null.
  const Json::Value* found = v.find(name, name + std::char_traits<char>::length(name));
  return found ? *found : null;
}

// Elements of a list member; null is an empty list.
const Json::Value& List(const Json::Value& v) {
  // A null passes through, and iterating a null Json::Value visits nothing, so a missing data or
  // children member gives an empty list.
  if (!v.isNull() && !v.isArray()) throw FieldError("not a list");
  return v;
}

// Comments in the body are accepted and discarded; the reader's error text is dropped, so false
// only says the body is not valid JSON.
bool ParseJson(const std::string& body, Json::Value* root) {
  Json::CharReaderBuilder builder;
  builder["allowComments"] = true;
  builder["collectComments"] = false;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  std::string errors;
  return reader->parse(body.data(), body.data() + body.size(), root, &errors);
}

}  // namespace

ClassListResult ParseClassListBody(const std::string& body) {
  ClassListResult result;
  Json::Value root;
  if (!ParseJson(body, &root)) {
    result.error = kClassListErrorText;
    return result;
  }
  try {
    // A root that is not an object throws in Member and lands in the catch; a bare null body has
    // errno 0 and no data, so it parses as ok with no classes.
    if (AsInt32(Member(root, "errno")) != 0) {
      // On a service error the message is the service's own, and the function returns before ok is
      // set.
      result.error = AsText(Member(root, "errmsg"));
      return result;
    }
    for (const Json::Value& item : List(Member(root, "data"))) {
      lumora_class_struct c;
      c.id = AsInt32(Member(item, "id"));
      c.name = AsText(Member(item, "name"));
      c.order_num = AsText(Member(item, "order_num"));
      c.tag = AsText(Member(item, "tag"));
      for (const Json::Value& child : List(Member(item, "children"))) {
        lumora_subclass_struct s;
        // parentId comes from the enclosing item, not from the child's own fields.
        s.parentId = c.id;
        s.id = AsInt32(Member(child, "id"));
        s.name = AsText(Member(child, "name"));
        c.children.push_back(std::move(s));
      }
      result.classes.push_back(std::move(c));
    }
  } catch (const std::exception&) {
    result.classes.clear();
    result.error = kClassListErrorText;
    return result;
  }
  result.ok = true;
  return result;
}

WallpaperPageResult ParseWallpaperPageBody(const std::string& body) {
  WallpaperPageResult result;
  Json::Value root;
  if (!ParseJson(body, &root)) {
    result.error = kPageErrorText;
    return result;
  }
  try {
    int err = AsInt32(Member(root, "errno"));
    std::wstring errmsg;
    // errmsg is read even when errno is 0, so an errmsg that is a number or an object fails the
    // whole page.
    if (root.isObject() && root.isMember("errmsg")) errmsg = AsText(root["errmsg"]);
    if (err != 0) {
      result.error = errmsg;
      return result;
    }
    result.total = AsInt32(Member(root, "total"));
    // A missing total reads as 0, so the page is reported as an empty class even if data holds
    // items.
    if (result.total < 1) {
      result.error = kEmptyClassText;
      return result;
    }
    for (const Json::Value& item : List(Member(root, "data"))) {
      lumora_bizhi_struct b;
      b.id = AsInt32(Member(item, "id"));
      b.class_id = AsText(Member(item, "class_id"));
      b.resolution = AsText(Member(item, "resolution"));
      b.url = AsText(Member(item, "url"));
      b.url_thumb = AsText(Member(item, "url_thumb"));
      b.url_mid = AsText(Member(item, "url_mid"));
      b.create_time = AsText(Member(item, "create_time"));
      b.update_time = AsText(Member(item, "update_time"));
      // The JSON member is named class; the field name carries a trailing underscore.
      b.class_ = AsText(Member(item, "class"));
      b.tag = AsText(Member(item, "tag"));
      b.img_1_2 = AsText(Member(item, "img_1_2"));
      b.img_1_3 = AsText(Member(item, "img_1_3"));
      b.img_1_6 = AsText(Member(item, "img_1_6"));
      b.img_1_7 = AsText(Member(item, "img_1_7"));
      b.img_2_1 = AsText(Member(item, "img_2_1"));
      b.img_2560x1440 = AsText(Member(item, "img_2560x1440"));
      b.img_2560x1600 = AsText(Member(item, "img_2560x1600"));
      b.img_3440x1440 = AsText(Member(item, "img_3440x1440"));
      b.img_3840x2160 = AsText(Member(item, "img_3840x2160"));
      b.url_mid_2x = AsText(Member(item, "url_mid_2x"));
      result.records.push_back(std::move(b));
    }
  } catch (const std::exception&) {
    result.records.clear();
    result.error = kPageErrorText;
    return result;
  }
  result.ok = true;
  return result;
}

std::string UrlEncodeWord(const std::wstring& word) {
  std::string utf8 = platform::WideToUtf8(word);
  // The word passes a 255-byte narrow buffer first; cut at a character boundary.
  if (utf8.size() > 255) {
    // Example: if bytes 253 to 255 form one three-byte character, cut moves from 255 back to 253
    // and the whole character is dropped.
    size_t cut = 255;
    while (cut > 0 && (static_cast<unsigned char>(utf8[cut]) & 0xC0) == 0x80) --cut;
    utf8.resize(cut);
  }
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : utf8) {
    // The output stops at 259 characters. Plain bytes are added while it is shorter, and an
    // escape, which adds three, only while it is at most 256 long. At 257, for example, a byte
    // needing %XX ends the loop even if plain bytes follow.
    if (out.size() >= 259) break;
    bool plain =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '~';
    if (plain) {
      out += static_cast<char>(c);
    } else if (c == ' ') {
      out += '+';
    } else {
      if (out.size() > 256) break;
      out += '%';
      // Upper-case hex digits of the high and low nibble, so 0xE4 becomes %E4.
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

bool BuildWallpaperUrl(const std::string& base, int classId, const std::wstring& word, int subClassId, int start,
                       int count, std::string* url) {
  char buf[128];
  // The word is sent when a sub-class is named or the class id is -1 or lower. With classId 7 and
  // subClassId -1, the address is base + api/getwallpaper?classid=7&start=0&count=N and the word
  // is ignored.
  if (subClassId > -1 || classId <= -1) {
    std::string encoded = UrlEncodeWord(word);
    *url = base + "api/getwallpaper?classid=" + std::to_string(classId) + "&wd=" + encoded;
    std::snprintf(buf, sizeof buf, "&start=%d&count=%d", start, count);
  } else {
    *url = base + "api/getwallpaper?classid=" + std::to_string(classId);
    std::snprintf(buf, sizeof buf, "&start=%d&count=%d", start, count);
  }
  *url += buf;
  // The address is filled in even when this returns false; the limit counts UTF-16 units of the
  // whole address.
  return platform::Utf8ToUtf16(*url).size() <= kMaxAddressLength;
}

}  // namespace lumora
