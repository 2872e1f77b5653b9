/*
 * Builds a sample catalogue from a seed and answers queries on it; the same seed and count always
 * give the same catalogue. The constructor numbers categories and sub-categories from the seed
 * table. Each wallpaper gets its category by rotation, and its sub-category and colour from a hash
 * of the seed and its id. Select picks wallpapers by colour, search word, category or
 * sub-category, Page cuts a newest-first window from them, and Record renders each one.
 * RecipeForPicture maps a picture file name back to the wallpaper and size it belongs to.
 */
#include "Catalogue.h"

#include <cstdio>
#include <cstring>
#include <ctime>

namespace lumora::server {
namespace {

// One seeded category: its name, its comma-separated tags and its sub-category names. Their order
// in the table decides their ids.
struct ClassSeed {
  const char* name;
  const char* tag;
  std::vector<const char*> children;
};

const std::vector<ClassSeed>& ClassSeeds() {
  static const std::vector<ClassSeed> seeds = {
      {"风景", "自然,旅行", {"山川", "海滨", "森林", "星空", "城市夜景"}},
      {"动物", "萌宠,自然", {"猫咪", "狗狗", "飞鸟", "海洋生物"}},
      {"美食", "生活", {"甜点", "水果", "中餐", "饮品"}},
      {"汽车", "速度", {"跑车", "越野", "经典老车"}},
      {"动漫", "二次元", {"热血", "治愈", "萌系", "科幻", "古风", "校园"}},
      {"游戏", "电竞,娱乐", {"角色", "场景", "像素"}},
      {"影视", "娱乐", {"电影海报", "剧照", "明星"}},
      {"体育", "运动", {"足球", "篮球", "极限运动", "户外"}},
      {"节日", "节庆", {"春节", "中秋", "圣诞", "情人节"}},
      {"简约", "设计", {"抽象", "几何", "纯色", "文字"}},
  };
  return seeds;
}

struct Rgb {
  double r, g, b;
};

// RGB values in the same order as ColourNames, indexed by Wallpaper::colour.
const Rgb kColourRgb[] = {{0.85, 0.15, 0.15}, {0.95, 0.55, 0.10}, {0.95, 0.85, 0.15}, {0.20, 0.70, 0.30},
                          {0.15, 0.35, 0.85}, {0.55, 0.25, 0.75}, {0.95, 0.55, 0.70}, {0.50, 0.32, 0.18},
                          {0.12, 0.12, 0.14}, {0.93, 0.93, 0.95}};

// Hashes two 32-bit values into one. It is used for both the wallpaper attributes and the picture
// seeds, with the catalogue seed changed first for the picture seeds.
uint32_t Mix(uint32_t a, uint32_t b) {
  uint32_t h = a * 0x9e3779b1u ^ (b + 0x7f4a7c15u + (a << 6) + (a >> 2));
  h ^= h >> 16;
  h *= 0x85ebca6bu;
  h ^= h >> 13;
  h *= 0xc2b2ae35u;
  h ^= h >> 16;
  return h;
}

// Creation time in UTC; each next id is six hours later.
std::string FormatTime(int wallpaperId) {
  // One new wallpaper every six hours from 2024-01-01 on.
  std::time_t t = 1704067200 + static_cast<std::time_t>(wallpaperId) * 6 * 3600;
  std::tm tm{};
  gmtime_r(&t, &tm);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &tm);
  return text;
}

}  // namespace

const std::vector<std::string>& Catalogue::ColourNames() {
  static const std::vector<std::string> names = {"红色", "橘色", "黄色", "绿色", "蓝色",
                                                 "紫色", "粉色", "棕色", "黑色", "白色"};
  return names;
}

// RecipeForPicture tries the kinds in this order, and Record writes one field per kind.
const std::vector<PictureKind>& Catalogue::PictureKinds() {
  static const std::vector<PictureKind> kinds = {
      {"full", 1920, 1200, "url"},
      {"mid", 320, 200, "url_mid"},
      {"thumb", 160, 100, "url_thumb"},
      {"1280x1024", 1280, 1024, "img_1_2"},
      {"1024x768", 1024, 768, "img_1_3"},
      {"1440x900", 1440, 900, "img_1_6"},
      {"1920x1080", 1920, 1080, "img_1_7"},
      {"2560x1080", 2560, 1080, "img_2_1"},
      // Optional members for large and HiDPI screens: clients that do not know
      // them keep choosing among the ones above.
      {"2560x1440", 2560, 1440, "img_2560x1440"},
      {"2560x1600", 2560, 1600, "img_2560x1600"},
      {"3440x1440", 3440, 1440, "img_3440x1440"},
      {"3840x2160", 3840, 2160, "img_3840x2160"},
      {"mid2x", 640, 400, "url_mid_2x"},
  };
  return kinds;
}

Catalogue::Catalogue(uint32_t seed, int wallpaperCount) : seed_(seed) {
  int classId = 1;
  for (const ClassSeed& s : ClassSeeds()) {
    WallpaperClass c;
    c.id = classId;
    c.name = s.name;
    c.tag = s.tag;
    int k = 1;
    // Sub-category ids are classId * 100 plus the position from 1; the second child of category 3
    // is 302.
    for (const char* child : s.children) c.children.push_back({classId * 100 + k++, child});
    classes_.push_back(std::move(c));
    ++classId;
  }
  for (int id = 1; id <= wallpaperCount; ++id) {
    Wallpaper w;
    w.id = id;
    // Categories rotate with the id, so with the ten seeded categories ids 1, 11, 21 and so on
    // share the first one.
    w.classIndex = (id - 1) % static_cast<int>(classes_.size());
    uint32_t h = Mix(seed_, static_cast<uint32_t>(id));
    // The low bits of the hash choose the sub-category and the bits from 8 up choose the colour,
    // so both stay fixed for a given seed and id.
    w.subIndex = static_cast<int>(h % classes_[w.classIndex].children.size());
    w.colour = static_cast<int>((h >> 8) % ColourNames().size());
    w.createTime = FormatTime(id);
    wallpapers_.push_back(std::move(w));
  }
}

Json::Value Catalogue::ClassList() const {
  Json::Value answer(Json::objectValue);
  answer["errno"] = 0;
  answer["errmsg"] = "";
  answer["total"] = static_cast<int>(classes_.size());
  Json::Value& data = answer["data"] = Json::Value(Json::arrayValue);
  for (const WallpaperClass& c : classes_) {
    Json::Value item(Json::objectValue);
    item["id"] = c.id;
    item["name"] = c.name;
    // order_num is the category id written as a string.
    item["order_num"] = std::to_string(c.id);
    item["tag"] = c.tag;
    Json::Value& children = item["children"] = Json::Value(Json::arrayValue);
    for (const SubClass& s : c.children) {
      Json::Value child(Json::objectValue);
      child["id"] = s.id;
      child["name"] = s.name;
      children.append(child);
    }
    data.append(item);
  }
  return answer;
}

std::string Catalogue::PictureName(int wallpaperId, const PictureKind& kind) {
  char name[64];
  // %04d pads ids to four digits, so 42 gives "lumora_0042_<suffix>.jpg"; larger ids take more
  // digits.
  std::snprintf(name, sizeof name, "lumora_%04d_%s.jpg", wallpaperId, kind.suffix);
  return name;
}

bool Catalogue::RecipeForPicture(const std::string& name, PictureRecipe& recipe) const {
  int id = 0;
  char suffix[24] = {0};
  int used = 0;
  // %4d reads at most four digits and the suffix at most 20 lowercase letters or digits. %n
  // records where they ended, and whatever is left must be exactly ".jpg".
  if (std::sscanf(name.c_str(), "lumora_%4d_%20[0-9a-z]%n", &id, suffix, &used) != 2) return false;
  if (name.substr(static_cast<size_t>(used)) != ".jpg") return false;
  if (id < 1 || id > static_cast<int>(wallpapers_.size())) return false;
  for (const PictureKind& kind : PictureKinds()) {
    // Rebuilding the name and comparing it rejects spellings that sscanf accepts but PictureName
    // never produces, such as "lumora_42_full.jpg" or a sign before the digits.
    if (std::strcmp(kind.suffix, suffix) != 0 || PictureName(id, kind) != name) continue;
    const Wallpaper& w = wallpapers_[static_cast<size_t>(id - 1)];
    const WallpaperClass& c = classes_[static_cast<size_t>(w.classIndex)];
    recipe.width = kind.width;
    recipe.height = kind.height;
    // Changing the catalogue seed first gives the picture a seed that differs from the attribute
    // hash but stays fixed for each catalogue seed and id.
    recipe.seed = Mix(seed_ ^ 0x5bd1e995u, static_cast<uint32_t>(id));
    recipe.red = kColourRgb[w.colour].r;
    recipe.green = kColourRgb[w.colour].g;
    recipe.blue = kColourRgb[w.colour].b;
    char title[16];
    std::snprintf(title, sizeof title, "#%04d", id);
    recipe.title = title;
    // The subtitle joins the category, sub-category and colour names.
    recipe.subtitle = c.name + " · " + c.children[static_cast<size_t>(w.subIndex)].name + " · " +
                      ColourNames()[static_cast<size_t>(w.colour)];
    return true;
  }
  return false;
}

Json::Value Catalogue::Record(const Wallpaper& w, const std::string& baseUrl) const {
  const WallpaperClass& c = classes_[static_cast<size_t>(w.classIndex)];
  Json::Value r(Json::objectValue);
  r["id"] = w.id;
  r["class_id"] = std::to_string(c.id);
  // Every record gives 1920x1200, whatever picture kinds exist.
  r["resolution"] = "1920x1200";
  r["create_time"] = w.createTime;
  r["update_time"] = w.createTime;
  r["class"] = c.name;
  r["tag"] = c.children[static_cast<size_t>(w.subIndex)].name + "," + ColourNames()[static_cast<size_t>(w.colour)] +
             "," + c.tag;
  // Each picture kind adds its field with an address under baseUrl + "pictures/", which is the
  // prefix CatalogueApi serves.
  for (const PictureKind& kind : PictureKinds()) r[kind.field] = baseUrl + "pictures/" + PictureName(w.id, kind);
  return r;
}

std::vector<const Wallpaper*> Catalogue::Select(int classId, const std::string& word, std::string& error) const {
  std::vector<const Wallpaper*> out;
  // For the colour class, the word must equal a colour name exactly; anything else is an error.
  if (classId == kColourClassId) {
    const auto& names = ColourNames();
    int colour = -1;
    for (size_t i = 0; i < names.size(); ++i)
      if (names[i] == word) colour = static_cast<int>(i);
    if (colour < 0) {
      error = "未知的颜色";
      return out;
    }
    for (const Wallpaper& w : wallpapers_)
      if (w.colour == colour) out.push_back(&w);
  } else if (classId == kSearchClassId || (classId == 0 && !word.empty())) {
    // A search with an empty word returns nothing and sets no error.
    if (word.empty()) return out;
    // A wallpaper matches when the word is a substring of its category name, category tags or
    // sub-category name, or equals its colour name or its id in decimal.
    for (const Wallpaper& w : wallpapers_) {
      const WallpaperClass& c = classes_[static_cast<size_t>(w.classIndex)];
      if (c.name.find(word) != std::string::npos || c.tag.find(word) != std::string::npos ||
          c.children[static_cast<size_t>(w.subIndex)].name.find(word) != std::string::npos ||
          ColourNames()[static_cast<size_t>(w.colour)] == word || std::to_string(w.id) == word)
        out.push_back(&w);
    }
  } else if (classId == 0) {
    // Class 0 with no word lists every wallpaper.
    for (const Wallpaper& w : wallpapers_) out.push_back(&w);
  } else if (classId > 0 && classId <= static_cast<int>(classes_.size())) {
    const WallpaperClass& c = classes_[static_cast<size_t>(classId - 1)];
    int sub = -1;
    // The word must be the exact name of a sub-category of this category; an empty word means the
    // whole category.
    if (!word.empty()) {
      for (size_t i = 0; i < c.children.size(); ++i)
        if (c.children[i].name == word) sub = static_cast<int>(i);
      if (sub < 0) {
        error = "子分类不存在";
        return out;
      }
    }
    for (const Wallpaper& w : wallpapers_)
      if (w.classIndex == classId - 1 && (sub < 0 || w.subIndex == sub)) out.push_back(&w);
  } else {
    // Any other id, such as -1 or a number past the last category, is an error.
    error = "分类不存在";
  }
  return out;
}

Json::Value Catalogue::Page(int classId, const std::string& word, long long start, long long count,
                            const std::string& baseUrl) const {
  std::string error;
  std::vector<const Wallpaper*> hits = Select(classId, word, error);
  Json::Value answer(Json::objectValue);
  // An error answers errno 1 with total 0 and an empty data list.
  if (!error.empty()) {
    answer["errno"] = 1;
    answer["errmsg"] = error;
    answer["total"] = 0;
    answer["data"] = Json::Value(Json::arrayValue);
    return answer;
  }
  answer["errno"] = 0;
  answer["errmsg"] = "";
  answer["total"] = static_cast<int>(hits.size());
  Json::Value& data = answer["data"] = Json::Value(Json::arrayValue);
  // Newest first.
  long long n = static_cast<long long>(hits.size());
  // The window counts from the newest. With 25 hits, start 0 and count 10 take hits 24 down to 15.
  // A start at or past n gives empty data, while total still counts every hit.
  for (long long i = start; i < n && i < start + count; ++i)
    data.append(Record(*hits[static_cast<size_t>(n - 1 - i)], baseUrl));
  return answer;
}

}  // namespace lumora::server
