// What the windows have received from the catalogue, kept for look-ups by id.
#pragma once
#include <map>
#include <mutex>
#include <vector>

#include "core/Records.h"

namespace lumora {

class CCoreModule;

class CDataModule {
 public:
  explicit CDataModule(CCoreModule* core) : core_(core) {}

  void StoreClasses(const std::vector<lumora_class_struct>& classes);
  void StoreWallpapers(const std::vector<lumora_bizhi_struct>& records);

  // For the UI thread only; the lock is not held while the caller reads it.
  const std::map<int, lumora_class_struct>& GetClassMap() const { return classes_; }
  lumora_class_struct GetClass(int id);
  std::vector<lumora_subclass_struct> GetSubClasses(int classId);
  lumora_subclass_struct GetSubClass(int id);  // empty name when unknown
  bool IsSubClass(int id);
  lumora_bizhi_struct GetWallpaper(int id);
  std::vector<lumora_bizhi_struct> GetPageOf(int id);

  // A random category or sub-category id, -1 while either map is empty. The
  // generator is seeded with the time in seconds, so calls within one second agree.
  int PickRandomClass();

  CCoreModule* Core() const { return core_; }

 private:
  CCoreModule* core_;
  std::recursive_mutex lock_;
  std::map<int, lumora_bizhi_struct> wallpapers_;
  std::map<int, lumora_class_struct> classes_;
  std::map<int, lumora_subclass_struct> subClasses_;
  std::map<int, std::vector<lumora_bizhi_struct>> pages_;
};

}  // namespace lumora
