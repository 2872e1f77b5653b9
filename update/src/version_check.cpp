/*
 * Checks a downloaded version package before it is installed, stopping at the first failing step.
 * A file not ending in ".zip" goes straight to its signature check. A zip is checked in order:
 * MD5, signature (passing the SHA-256 that the MD5 step filled), unpacking into the update folder,
 * and its manifest's paths and file MD5s. Check clears manifest_ and modeFromArchive_ first, and
 * manifest_ holds a list only after Verify passed.
 */
#include "version_check.h"

#include <fstream>
#include <sstream>

#include "am_log.h"
#include "file_util.h"
#include "text_util.h"
#include "update/update_api.h"
#include "update_keys.h"
#include "update_paths.h"
#include "zip_unpacker.h"

namespace update {

namespace {

const char kLogUnit[] = "VersionUpdate";
const char kManifestName[] = "updatejson.txt";

// Reads in binary mode until the end. An empty file gives true with empty text, and only a bad
// stream makes the read fail.
bool ReadWholeFile(const std::string& path, std::string* text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream buffer;
  buffer << in.rdbuf();
  *text = buffer.str();
  return !in.bad();
}

}  // namespace

int CVersionCheck::SignatureCode(const VersionPackage& package, const std::string& knownSha256) {
  const UpdateResponse& r = package.response;
  // Binds the target version, pack type and pack parameter exactly as the answer sent them.
  return CheckPackageSignature(package.localPath, r.packet_sig, {r.target_ver, r.pack_type, r.pack_param}, knownSha256);
}

int CVersionCheck::Check(const VersionPackage& package, bool fromDownloader) {
  manifest_ = UpdateManifest();
  modeFromArchive_.clear();
  const std::string& localPath = package.localPath;
  // An installer is run as it is: nothing unsigned gets that far.
  if (!EndsWith(ToUpperAscii(localPath), ".ZIP")) return SignatureCode(package);
  int code = kResultSuccess;
  std::string sha256;
  if (!FileExists(localPath)) {
    UPD_ERROR("压缩包%s不存在", localPath.c_str());
    code = kResultPackageMissing;
  } else if (FileMd5ForCheck(localPath, &sha256) != ToUpperAscii(package.response.packet_md5)) {
    UPD_ERROR("压缩包/安装包的MD5校验发生了错误。");
    if (fromDownloader) UPD_ERROR("<下载模块>更新压缩包MD5已经失败！");
    code = kResultPackageMd5;
  }
  // An archive that failed its MD5 or signature check is not unpacked: it is code that would run.
  if (code == kResultSuccess) code = SignatureCode(package, sha256);
  if (code == kResultSuccess && !Unpack(package)) {
    UPD_ERROR("%s", fromDownloader ? "<下载模块>因解压发生错误，退出更新过程" : "因解压发生错误，退出更新过程");
    code = kResultUnzipFailed;
  }
  if (code == kResultSuccess && !Verify(package)) {
    UPD_ERROR("%s", fromDownloader ? "<下载模块>因校验失败，退出更新过程" : "因校验失败，退出更新过程");
    code = kResultFileMd5;
  }
  return code;
}

bool CVersionCheck::Unpack(const VersionPackage& package) {
  if (package.updateDir.empty()) {
    UPD_ERROR("错误：目标路径长度为0");
    return false;
  }
  const UnpackResult result = UnpackZip(package.localPath, package.updateDir);
  // Recorded before the result is checked, so it also reflects a failed unpack.
  modeFromArchive_ = result.withStoredMode;
  for (const std::string& skipped : result.skipped) UPD_ERROR("跳过压缩包中不安全的条目%s", skipped.c_str());
  if (!result.ok) {
    UPD_ERROR("打开ZIP(%s)时发生了错误：%s", package.localPath.c_str(), result.error.c_str());
    return false;
  }
  return true;
}

bool CVersionCheck::Verify(const VersionPackage& package) {
  const std::string path = JoinPath(package.updateDir, kManifestName);
  if (!FileExists(path)) {
    UPD_ERROR("没有找到updatejson.txt文件，校验失败！");
    return false;
  }
  std::string text;
  if (!ReadWholeFile(path, &text) || text.empty()) {
    UPD_ERROR("从updatejson.txt中读取内容失败了！");
    return false;
  }
  UpdateManifest manifest;
  const ManifestError parsed = ParseManifest(text, &manifest);
  if (parsed != ManifestError::None) {
    if (parsed == ManifestError::NoData) {
      UPD_ERROR("文件集格式错误，没有data字段 %s", text.c_str());
    } else {
      UPD_ERROR("无法解析的文件集内容%s", text.c_str());
    }
    UPD_ERROR("从文件的JSON中读取内容失败了！");
    return false;
  }
  if (manifest.files.empty()) UPD_INFO("警告！文件的列表为空！");
  // Refused before anything is installed: a path leading out of the program
  // directory, and a target named twice (its second backup would replace the
  // first, and a rollback would lose the installed file).
  std::set<std::string> targets;
  for (const ManifestEntry& entry : manifest.files) {
    // Both the packaged file name and the file it replaces are checked for a ".." step.
    if (HasParentStep(entry.name) || HasParentStep(entry.filesToReplace)) {
      UPD_ERROR("清单中的文件%s或%s指向程序目录之外，拒绝更新！", entry.name.c_str(), entry.filesToReplace.c_str());
      UPD_ERROR("文件校验失败了！");
      return false;
    }
    const std::string target = ResolveProductPath(entry.filesToReplace, false);
    // Entries with no target are skipped. The target is resolved without expanding macros and then
    // normalized lexically, so "bin/./x" and "bin//x" count as the same target.
    if (!target.empty() && !targets.insert(LexicalPath(target)).second) {
      UPD_ERROR("清单中的目标文件%s出现了不止一次，拒绝更新！", entry.filesToReplace.c_str());
      UPD_ERROR("文件校验失败了！");
      return false;
    }
  }
  for (const ManifestEntry& entry : manifest.files) {
    if (entry.name.empty()) {
      UPD_ERROR("在需要校验的文件中出现了一个空名字的文件。不知道如何继续。");
      UPD_ERROR("文件校验失败了！");
      return false;
    }
    const std::string file = ResolvePackagePath(entry.name);
    if (!FileExists(file)) {
      UPD_ERROR("文件%s不存在", file.c_str());
      UPD_ERROR("文件校验失败了！");
      return false;
    }
    // An entry without an MD5 only has to exist.
    if (!entry.md5.empty() && FileMd5(file) != ToUpperAscii(entry.md5)) {
      UPD_ERROR("文件%s的MD5值与清单中的不一致", file.c_str());
      UPD_ERROR("文件校验失败了！");
      return false;
    }
  }
  // Stored only after every entry passed, so Manifest() never shows a list that failed.
  manifest_ = std::move(manifest);
  return true;
}

}  // namespace update
