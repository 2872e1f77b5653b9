/*
 * Each target is moved aside to a .tmp backup before its replacement is copied in, and every move
 * is recorded, so RollBack can rename the backups back in reverse order and Commit can delete
 * them; both empty the record, so each batch of Replace calls ends with one of the two.
 */
#include "file_replacer.h"

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "am_log.h"
#include "file_util.h"
#include "text_util.h"
#include "update_paths.h"

namespace update {

namespace {
const char kLogUnit[] = "FileReplacer";
const char kBackupSuffix[] = ".tmp";
}  // namespace

bool CFileReplacer::Replace(const std::string& source, const std::string& target, bool sourceHasMode, int* error) {
  int err = 0;
  int mode = -1;
  if (FileExists(target)) {
    // With sourceHasMode false the replaced file's permission bits go to the copy; otherwise mode
    // stays -1 and CopyFileOver takes the source's bits.
    if (!sourceHasMode) mode = FileMode(target) & 0777;
    const std::string backup = target + kBackupSuffix;
    if (!RenameFile(target, backup, &err)) {
      if (error) *error = err;
      return false;
    }
    // Remembered at once, so that a failing copy of this very file is undone too.
    backups_.emplace_back(target, backup);
    UPD_INFO("[更新]文件%s被重命名为%s", target.c_str(), backup.c_str());
  }
  const std::string parent = ParentDir(target);
  if (!parent.empty() && !DirectoryExists(parent)) {
    std::error_code ec;
    std::filesystem::create_directories(parent, ec);
    // Success is judged by the folder existing afterwards; when the call reported nothing but the
    // path is still no folder, ENOTDIR is given.
    if (!DirectoryExists(parent)) {
      if (error) *error = ec ? ec.value() : ENOTDIR;
      return false;
    }
  }
  if (!CopyFileOver(source, target, &err, mode)) {
    if (error) *error = err;
    return false;
  }
  return true;
}

void CFileReplacer::RollBack() {
  for (auto it = backups_.rbegin(); it != backups_.rend(); ++it) {
    const std::string& target = it->first;
    const std::string& backup = it->second;
    // Only names ending in .tmp are renamed back, so a record that is not a backup never
    // overwrites a target.
    if (!EndsWith(backup, kBackupSuffix)) {
      UPD_ERROR("回滚操作发生错误，文件%s不是以.tmp结尾", backup.c_str());
      continue;
    }
    UPD_INFO("尝试将%s回滚为%s", backup.c_str(), target.c_str());
    if (RenameFile(backup, target)) {
      UPD_INFO("成功将%s回滚为%s", backup.c_str(), target.c_str());
    } else {
      UPD_ERROR("回滚操作失败了！");
    }
  }
  // Emptied, so a later RollBack or Commit does not touch these files again.
  backups_.clear();
}

void CFileReplacer::Commit() {
  for (const auto& pair : backups_) {
    if (!EndsWith(pair.second, kBackupSuffix)) {
      UPD_ERROR("清除操作发生错误，文件%s不是以.tmp结尾", pair.second.c_str());
      continue;
    }
    RemoveFile(pair.second);
  }
  backups_.clear();
}

}  // namespace update
