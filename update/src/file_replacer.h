// Replaces installed files with new ones so that a failure can be undone:
// each installed file is first moved aside to "<target>.tmp". Used by the
// version install (many files) and the data updater (one file per task).
//
//   CFileReplacer replacer;
//   for (...) if (!replacer.Replace(source, target, keepsOwnMode)) { replacer.RollBack(); return failed; }
//   replacer.Commit();  // the new files stay; the moved-aside ones go
#pragma once
#include <string>
#include <utility>
#include <vector>

namespace update {

class CFileReplacer {
 public:
  CFileReplacer() = default;
  CFileReplacer(const CFileReplacer&) = delete;
  CFileReplacer& operator=(const CFileReplacer&) = delete;

  // Moves an installed `target` aside and copies `source` over it (its
  // folder is made when missing). Without `sourceHasMode` the new file takes
  // the mode of the file it replaces, so a replaced program stays
  // executable. False (*error = errno) when the move or the copy fails; a
  // file moved aside before the failure is still put back by RollBack.
  bool Replace(const std::string& source, const std::string& target, bool sourceHasMode, int* error = nullptr);
  // Puts every moved-aside file back, the last one first.
  void RollBack();
  // Deletes the moved-aside files: the new ones stay.
  void Commit();

 private:
  std::vector<std::pair<std::string, std::string>> backups_;  // target -> backup
};

}  // namespace update
