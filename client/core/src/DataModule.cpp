/*
 * Keeps the catalogue received so far in memory: classes and sub-classes by id, wallpapers by id,
 * and for each wallpaper the page it came in. Every access takes lock_, stores merge into the
 * maps, and lookups return copies, with an empty value for an unknown id.
 */
#include "core/DataModule.h"

#include <ctime>
#include <iterator>
#include <random>

namespace lumora {

void CDataModule::StoreClasses(const std::vector<lumora_class_struct>& classes) {
  std::lock_guard<std::recursive_mutex> lock(lock_);
  for (const auto& c : classes) {
    classes_[c.id] = c;
    // Sub-classes are keyed by their own id; one seen under two classes keeps the parent stored
    // last.
    for (const auto& child : c.children) subClasses_[child.id] = lumora_subclass_struct{c.id, child.id, child.name};
  }
}

void CDataModule::StoreWallpapers(const std::vector<lumora_bizhi_struct>& records) {
  std::lock_guard<std::recursive_mutex> lock(lock_);
  for (const auto& r : records) {
    wallpapers_[r.id] = r;
    // Every record of a batch maps to the whole batch, so GetPageOf(id) gives the wallpaper's
    // neighbours.
    pages_[r.id] = records;
  }
}

lumora_class_struct CDataModule::GetClass(int id) {
  std::lock_guard<std::recursive_mutex> lock(lock_);
  auto it = classes_.find(id);
  return it == classes_.end() ? lumora_class_struct{} : it->second;
}

std::vector<lumora_subclass_struct> CDataModule::GetSubClasses(int classId) {
  std::lock_guard<std::recursive_mutex> lock(lock_);
  auto it = classes_.find(classId);
  return it == classes_.end() ? std::vector<lumora_subclass_struct>{} : it->second.children;
}

lumora_subclass_struct CDataModule::GetSubClass(int id) {
  std::lock_guard<std::recursive_mutex> lock(lock_);
  auto it = subClasses_.find(id);
  return it == subClasses_.end() ? lumora_subclass_struct{} : it->second;
}

bool CDataModule::IsSubClass(int id) {
  std::lock_guard<std::recursive_mutex> lock(lock_);
  return subClasses_.count(id) != 0;
}

lumora_bizhi_struct CDataModule::GetWallpaper(int id) {
  std::lock_guard<std::recursive_mutex> lock(lock_);
  auto it = wallpapers_.find(id);
  return it == wallpapers_.end() ? lumora_bizhi_struct{} : it->second;
}

std::vector<lumora_bizhi_struct> CDataModule::GetPageOf(int id) {
  std::lock_guard<std::recursive_mutex> lock(lock_);
  auto it = pages_.find(id);
  return it == pages_.end() ? std::vector<lumora_bizhi_struct>{} : it->second;
}

int CDataModule::PickRandomClass() {
  std::lock_guard<std::recursive_mutex> lock(lock_);
  // Returns -1 when either map is empty.
  if (classes_.empty() || subClasses_.empty()) return -1;
  // Seeded from the time in seconds, so calls within the same second pick the same id. The first
  // draw chooses the map (even for sub-classes, odd for classes), and the second picks the
  // position within it.
  std::minstd_rand gen(static_cast<unsigned>(std::time(nullptr)));
  if (gen() % 2 == 0) {
    auto it = subClasses_.begin();
    std::advance(it, gen() % subClasses_.size());
    return it->first;
  }
  auto it = classes_.begin();
  std::advance(it, gen() % classes_.size());
  return it->first;
}

}  // namespace lumora
