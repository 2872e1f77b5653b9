/*
 * Installs a version package that has already been checked, in one of two ways. InstallZip runs
 * the manifest's before-update commands, copies each listed file from the package over its
 * installed counterpart through a CFileReplacer, commits, then runs the after-update commands.
 * RunInstaller verifies the downloaded program's MD5 and signature again, makes it executable,
 * starts it in the program folder and waits for it. Once file replacement has begun, every exit
 * from InstallZip removes the update folder.
 */
#include "version_install.h"

#include <sys/stat.h>

#include "am_log.h"
#include "command_runner.h"
#include "file_replacer.h"
#include "file_util.h"
#include "platform/process.h"
#include "text_util.h"
#include "update/update_api.h"
#include "update_paths.h"

namespace update {

namespace {

const char kLogUnit[] = "VersionUpdate";

// Every file of the list over the installed one; false at the first that
// cannot be replaced (the replacer still knows what to put back).
bool ReplaceFiles(const UpdateManifest& manifest, const std::set<std::string>& modeFromArchive,
                  CFileReplacer* replacer) {
  for (const ManifestEntry& entry : manifest.files) {
    const std::string source = ResolvePackagePath(entry.name);
    const std::string target = ResolveProductPath(entry.filesToReplace, false);
    // An entry whose paths do not resolve is logged and skipped. The loop goes on, so such an
    // entry does not make the install fail.
    if (source.empty() || target.empty()) {
      UPD_ERROR("更新发生了一个错误，文件的配置不正确，目录为%s！", ProgramDir().c_str());
      continue;
    }
    // The third argument is true only when the resolved package path itself is in modeFromArchive,
    // so that set must hold paths in the form ResolvePackagePath yields.
    if (!replacer->Replace(source, target, modeFromArchive.count(source) > 0)) {
      UPD_ERROR("执行更新发生错误，复制文件%s到%s失败！", source.c_str(), target.c_str());
      // Returning here leaves the files already replaced with the replacer, so the caller can undo
      // them with RollBack.
      return false;
    }
    UPD_INFO("[更新]成功拷贝%s到%s", source.c_str(), target.c_str());
  }
  return true;
}

}  // namespace

int CVersionInstall::RunInstaller(const VersionPackage& package) {
  const std::string& localPath = package.localPath;
  // The answer's MD5 is upper-cased, so a lower-case value from the server still matches. The
  // comparison relies on FileMd5 yielding upper-case hex.
  if (FileMd5(localPath) != ToUpperAscii(package.response.packet_md5)) {
    UPD_ERROR("校验EXE文件的MD5失败！");
    return kResultPackageMd5;
  }
  const int signature = CVersionCheck::SignatureCode(package);
  if (signature != kResultSuccess) return signature;
  // The installer was checked above; downloads arrive without the execute bit.
  ::chmod(localPath.c_str(), 0755);
  const platform::ProcessId pid =
      platform::StartProgram(localPath, platform::SplitCommandLine(package.response.pack_param), ProgramDir());
  if (pid < 0) {
    UPD_ERROR("创建进程%s失败！", localPath.c_str());
    return kResultSuccess;
  }
  platform::WaitProcess(pid, -1);
  return kResultSuccess;
}

int CVersionInstall::InstallZip(const VersionPackage& package, const UpdateManifest& manifest,
                                const std::set<std::string>& modeFromArchive) {
  const std::string& updateDir = package.updateDir;
  if (!manifest.executeBeforeUpdate.empty() && !RunCommand(manifest.executeBeforeUpdate)) {
    UPD_ERROR("因执行更新前安装包内任务失败，退出更新过程。");
    return kResultPreCommand;
  }
  if (!manifest.executeOtherBeforeUpdate.empty() && !RunCommand(manifest.executeOtherBeforeUpdate)) {
    UPD_ERROR("因执行更新前其他任务失败，退出更新过程。");
    return kResultPreOtherCommand;
  }
  CFileReplacer replacer;
  if (!ReplaceFiles(manifest, modeFromArchive, &replacer)) {
    UPD_ERROR("执行更新文件发生了错误。退出更新过程。");
    replacer.RollBack();
    RemoveTree(updateDir);
    return kResultReplaceFailed;
  }
  // After Commit, a failing after-update command no longer undoes anything: the new files stay in
  // place.
  replacer.Commit();
  if (!manifest.executeAfterUpdate.empty() && !RunCommand(manifest.executeAfterUpdate)) {
    UPD_ERROR("因执行更新后任务失败，退出更新过程。");
    RemoveTree(updateDir);
    return kResultPostCommand;
  }
  if (!manifest.executeOtherAfterUpdate.empty() && !RunCommand(manifest.executeOtherAfterUpdate)) {
    UPD_ERROR("因执行更新后其它任务失败，退出更新过程。");
    RemoveTree(updateDir);
    return kResultPostOtherCommand;
  }
  RemoveTree(updateDir);
  return kResultSuccess;
}

}  // namespace update
