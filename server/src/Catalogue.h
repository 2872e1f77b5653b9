// The generated sample catalogue: categories with sub-categories, wallpapers
// with a colour each, and the rules for pages, colours and searches.
#pragma once
#include <json/value.h>

#include <cstdint>
#include <string>
#include <vector>

#include "PictureFactory.h"

namespace lumora::server {

struct SubClass {
  int id = 0;
  std::string name;
};

struct WallpaperClass {
  int id = 0;
  std::string name;
  std::string tag;
  std::vector<SubClass> children;
};

struct Wallpaper {
  int id = 0;
  int classIndex = 0;
  int subIndex = 0;
  int colour = 0;  // index into ColourNames()
  std::string createTime;
};

// One picture size of a wallpaper record: the suffix of its file name, its size
// and the record field that points at it.
struct PictureKind {
  const char* suffix;
  int width;
  int height;
  const char* field;
};

constexpr int kColourClassId = -2;
constexpr int kSearchClassId = -15;

class Catalogue {
 public:
  Catalogue(uint32_t seed, int wallpaperCount);

  static const std::vector<std::string>& ColourNames();
  static const std::vector<PictureKind>& PictureKinds();

  const std::vector<WallpaperClass>& Classes() const { return classes_; }
  const std::vector<Wallpaper>& Wallpapers() const { return wallpapers_; }

  // The "api/getallclass" answer.
  Json::Value ClassList() const;

  // The "api/getwallpaper" answer for class id, word, start and count.
  // baseUrl ends with '/' and prefixes the picture addresses.
  Json::Value Page(int classId, const std::string& word, long long start, long long count,
                   const std::string& baseUrl) const;

  // File name of one picture, e.g. "lumora_0042_1920x1080.jpg".
  static std::string PictureName(int wallpaperId, const PictureKind& kind);
  // Recipe for a picture file name; false when the name is not one of ours.
  bool RecipeForPicture(const std::string& name, PictureRecipe& recipe) const;

 private:
  Json::Value Record(const Wallpaper& w, const std::string& baseUrl) const;
  std::vector<const Wallpaper*> Select(int classId, const std::string& word, std::string& error) const;

  uint32_t seed_;
  std::vector<WallpaperClass> classes_;
  std::vector<Wallpaper> wallpapers_;
};

}  // namespace lumora::server
