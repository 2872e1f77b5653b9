#include "version_update.h"

#include <sys/stat.h>

#include <fstream>
#include <set>
#include <sstream>

#include "am_log.h"
#include "command_runner.h"
#include "file_util.h"
#include "platform/process.h"
#include "text_util.h"
#include "update_event.h"
#include "update_keys.h"
#include "update_paths.h"
#include "zip_unpacker.h"

namespace update {

namespace {

const char kLogUnit[] = "VersionUpdate";
const char kManifestName[] = "updatejson.txt";
const char kBackupSuffix[] = ".tmp";

bool ReadWholeFile(const std::string& path, std::string* text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream buffer;
  buffer << in.rdbuf();
  *text = buffer.str();
  return !in.bad();
}

// The states before data arrives, as the package download logs them.
void LogEarlyState(downloader::DownloadState state) {
  switch (state) {
    case downloader::DownloadState::NotRunning: UPD_INFO("<下载模块>没有运行。"); break;
    case downloader::DownloadState::ConnectingToServer: UPD_INFO("<下载模块>正在连接服务器。"); break;
    case downloader::DownloadState::ConnectedToServer: UPD_INFO("<下载模块>已连接服务器。"); break;
    case downloader::DownloadState::CreatingFile: UPD_INFO("<下载模块>正在创建文件。"); break;
    case downloader::DownloadState::FileCreated: UPD_INFO("<下载模块>已经创建文件。"); break;
    case downloader::DownloadState::StartReceiving: UPD_INFO("<下载模块>开始接受数据"); break;
    default: break;
  }
}

}  // namespace

CVersionUpdate::CVersionUpdate() = default;

CVersionUpdate::~CVersionUpdate() {
  // Destroyed with a download running: it stops without setting the event.
  done_.Forget();
  download_.Stop();
}

UpdateTask CVersionUpdate::GetTask() const {
  std::lock_guard<std::mutex> lock(taskMutex_);
  return task_;
}

void CVersionUpdate::SetTaskState(std::int32_t state, std::int32_t error) {
  std::lock_guard<std::mutex> lock(taskMutex_);
  task_.state = state;
  task_.error = error;
}

int CVersionUpdate::Fail(int code, std::int32_t taskState) {
  resultCode_ = code;
  SetTaskState(taskState, code);
  return code;
}

int CVersionUpdate::StartDownload(const UpdateResponse& response, HANDLE event) {
  // A download still ending (cancelled, or its package being checked) ends
  // first and reports to its own event; only then are the new answer and
  // event taken.
  download_.Stop();
  done_.Take(event);
  response_ = response;
  bool running = false;
  const int code = BeginDownload(&running);
  if (!running) done_.Finish();
  return code;
}

int CVersionUpdate::BeginDownload(bool* running) {
  resultCode_ = kResultSuccess;
  manifest_ = UpdateManifest();

  const std::string url = response_.patch_download;
  if (url.empty()) return resultCode_ = kResultEmptyUrl;
  const std::string name = FileNameOfUrl(url);
  if (!IsUsableFileName(name)) {
    UPD_ERROR("url:%s的格式错误。", url.c_str());
    return resultCode_ = kResultInvalidUrl;
  }
  const std::string lower = ToLowerAscii(name);
  if (!EndsWith(lower, ".exe") && !EndsWith(lower, ".zip")) {
    UPD_ERROR("不支持除了exe和zip之外的格式。");
    return resultCode_ = kResultUnsupportedPackage;
  }
  updateDir_ = UpdateDir();
  CreateDirectories(updateDir_);
  localPath_ = JoinPath(updateDir_, name);
  UPD_INFO("下载文件到%s", localPath_.c_str());
  {
    std::lock_guard<std::mutex> lock(taskMutex_);
    task_ = UpdateTask();
    task_.name = U16(name);
    task_.isDataTask = 0;
    task_.dir = U16(ProgramDir());
    task_.md5 = U16(response_.packet_md5);
    task_.state = kTaskPrepared;
    task_.localPath = U16(localPath_);
    task_.url = U16(url);
  }

  if (FileExists(localPath_)) {
    UPD_INFO("本地发现了将要下载的文件，尝试与服务器文件进行校对.");
    const std::string localMd5 = FileMd5(localPath_);
    UPD_INFO("安装包的MD5=%s", localMd5.c_str());
    UPD_INFO("WEB端MD5=%s", response_.packet_md5.c_str());
    if (localMd5.empty()) {
      UPD_ERROR("获取MD5失败了，有可能文件被杀毒软件占用了。尝试删除/重命名它。");
      RemoveFile(localPath_);
      if (FileExists(localPath_)) {
        UPD_ERROR("文件依旧存在，返回错误。");
        return Fail(kResultDownloadFailed, kTaskCheckFailed);
      }
    } else if (localMd5 == ToUpperAscii(response_.packet_md5)) {
      UPD_INFO("本地压缩包文件和WEB下载的MD5值相同。无需再从WEB下载。");
      CheckPackage(false);
      UPD_INFO("触发下载完成事件");
      return resultCode_;
    } else {
      UPD_INFO("本地压缩包文件/安装包的MD5校验没有通过。将下载文件");
    }
  }

  UPD_INFO("-----------------");
  UPD_INFO("<下载模块>下载模块开始工作");
  UPD_INFO("<下载模块>下载地址：%s", url.c_str());
  UPD_INFO("<下载模块>本地路径：%s", localPath_.c_str());
  if (!download_.Start(
          &task_, &taskMutex_, [this](downloader::DownloadState state) { OnFinalState(state); }, &LogEarlyState)) {
    UPD_ERROR("<下载模块>执行下载失败");
    return Fail(kResultDownloadFailed, kTaskFailed);
  }
  UPD_INFO("<下载模块>执行下载成功");
  *running = true;
  return kResultSuccess;
}

void CVersionUpdate::OnFinalState(downloader::DownloadState state) {
  UPD_INFO("<下载模块>停止");
  if (state == downloader::DownloadState::Complete) {
    UPD_INFO("<下载模块>下载完成");
    CheckPackage(true);
  } else if (state == downloader::DownloadState::Error) {
    Fail(kResultDownloadFailed, kTaskFailed);
    UPD_ERROR("<下载模块>下载失败错误原因%d,LastError=%d！", static_cast<int>(download_.GetErrorReason()),
              download_.GetLastError());
  } else {
    Fail(kResultDownloadCancelled, kTaskCancelled);
    UPD_INFO("<下载模块>下载失败,用于取消了下载！");
  }
  UPD_INFO("触发下载成功/失败/取消事件！");
  done_.Finish();
}

int CVersionUpdate::PackageSignatureCode(const std::string& knownSha256) const {
  return CheckPackageSignature(localPath_, response_.packet_sig,
                               {response_.target_ver, response_.pack_type, response_.pack_param}, knownSha256);
}

bool CVersionUpdate::CheckPackage(bool fromDownloader) {
  if (!EndsWith(ToUpperAscii(localPath_), ".ZIP")) {
    // An installer is run as it is: nothing unsigned gets that far.
    const int signature = PackageSignatureCode();
    if (signature != kResultSuccess) {
      Fail(signature, kTaskCheckFailed);
      return false;
    }
    SetTaskState(kTaskReady, 0);
    return true;
  }
  int code = kResultSuccess;
  std::string sha256;
  if (!FileExists(localPath_)) {
    UPD_ERROR("压缩包%s不存在", localPath_.c_str());
    code = kResultPackageMissing;
  } else if (FileMd5ForCheck(localPath_, &sha256) != ToUpperAscii(response_.packet_md5)) {
    UPD_ERROR("压缩包/安装包的MD5校验发生了错误。");
    if (fromDownloader) UPD_ERROR("<下载模块>更新压缩包MD5已经失败！");
    code = kResultPackageMd5;
  }
  // An archive that failed its MD5 or signature check is not unpacked: it is code that would run.
  if (code == kResultSuccess) code = PackageSignatureCode(sha256);
  if (code == kResultSuccess && !Unpack()) {
    UPD_ERROR("%s", fromDownloader ? "<下载模块>因解压发生错误，退出更新过程" : "因解压发生错误，退出更新过程");
    code = kResultUnzipFailed;
  }
  if (code == kResultSuccess && !Verify()) {
    UPD_ERROR("%s", fromDownloader ? "<下载模块>因校验失败，退出更新过程" : "因校验失败，退出更新过程");
    code = kResultFileMd5;
  }
  if (code != kResultSuccess) {
    Fail(code, kTaskCheckFailed);
    return false;
  }
  SetTaskState(kTaskReady, 0);
  return true;
}

bool CVersionUpdate::Unpack() {
  if (updateDir_.empty()) {
    UPD_ERROR("错误：目标路径长度为0");
    return false;
  }
  const UnpackResult result = UnpackZip(localPath_, updateDir_);
  modeFromArchive_ = result.withStoredMode;
  for (const std::string& skipped : result.skipped) UPD_ERROR("跳过压缩包中不安全的条目%s", skipped.c_str());
  if (!result.ok) {
    UPD_ERROR("打开ZIP(%s)时发生了错误：%s", localPath_.c_str(), result.error.c_str());
    return false;
  }
  return true;
}

bool CVersionUpdate::Verify() {
  const std::string path = JoinPath(updateDir_, kManifestName);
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
    if (HasParentStep(entry.name) || HasParentStep(entry.filesToReplace)) {
      UPD_ERROR("清单中的文件%s或%s指向程序目录之外，拒绝更新！", entry.name.c_str(), entry.filesToReplace.c_str());
      UPD_ERROR("文件校验失败了！");
      return false;
    }
    const std::string target = ResolveProductPath(entry.filesToReplace, false);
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
    if (!entry.md5.empty() && FileMd5(file) != ToUpperAscii(entry.md5)) {
      UPD_ERROR("文件%s的MD5值与清单中的不一致", file.c_str());
      UPD_ERROR("文件校验失败了！");
      return false;
    }
  }
  manifest_ = std::move(manifest);
  return true;
}

int CVersionUpdate::Apply(int* needRestartApp) {
  const UpdateTask task = GetTask();
  if (task.state != kTaskReady) {
    UPD_ERROR("任务%s处于错误的状态，不应用更新！", U8(task.name).c_str());
    resultCode_ = kResultWrongTaskState;
    return kResultWrongTaskState;
  }
  const std::string upper = ToUpperAscii(localPath_);
  int code;
  if (EndsWith(upper, ".ZIP")) {
    code = Install();
    if (code == kResultSuccess) {
      if (needRestartApp) *needRestartApp = manifest_.needRestartApp ? 1 : 0;
      UPD_INFO("任务完成，IsNeedRestartApp=%d。", manifest_.needRestartApp ? 1 : 0);
    }
  } else if (EndsWith(upper, ".EXE")) {
    code = ApplyInstaller();
    if (code == kResultSuccess && needRestartApp) *needRestartApp = 0;
  } else {
    UPD_ERROR("无法识别的更新文件。");
    code = kResultUnknownFile;
  }
  resultCode_ = code;
  return code;
}

int CVersionUpdate::ApplyInstaller() {
  if (FileMd5(localPath_) != ToUpperAscii(response_.packet_md5)) {
    UPD_ERROR("校验EXE文件的MD5失败！");
    return kResultPackageMd5;
  }
  const int signature = PackageSignatureCode();
  if (signature != kResultSuccess) return signature;
  // The installer was checked above; downloads arrive without the execute bit.
  ::chmod(localPath_.c_str(), 0755);
  const platform::ProcessId pid =
      platform::StartProgram(localPath_, platform::SplitCommandLine(response_.pack_param), ProgramDir());
  if (pid < 0) {
    UPD_ERROR("创建进程%s失败！", localPath_.c_str());
    return kResultSuccess;
  }
  platform::WaitProcess(pid, -1);
  return kResultSuccess;
}

int CVersionUpdate::Install() {
  if (!manifest_.executeBeforeUpdate.empty() && !RunCommand(manifest_.executeBeforeUpdate)) {
    UPD_ERROR("因执行更新前安装包内任务失败，退出更新过程。");
    return kResultPreCommand;
  }
  if (!manifest_.executeOtherBeforeUpdate.empty() && !RunCommand(manifest_.executeOtherBeforeUpdate)) {
    UPD_ERROR("因执行更新前其他任务失败，退出更新过程。");
    return kResultPreOtherCommand;
  }
  if (!ReplaceFiles()) {
    UPD_ERROR("执行更新文件发生了错误。退出更新过程。");
    RollBack();
    RemoveTree(updateDir_);
    return kResultReplaceFailed;
  }
  CleanUpBackups();
  if (!manifest_.executeAfterUpdate.empty() && !RunCommand(manifest_.executeAfterUpdate)) {
    UPD_ERROR("因执行更新后任务失败，退出更新过程。");
    RemoveTree(updateDir_);
    return kResultPostCommand;
  }
  if (!manifest_.executeOtherAfterUpdate.empty() && !RunCommand(manifest_.executeOtherAfterUpdate)) {
    UPD_ERROR("因执行更新后其它任务失败，退出更新过程。");
    RemoveTree(updateDir_);
    return kResultPostOtherCommand;
  }
  RemoveTree(updateDir_);
  return kResultSuccess;
}

bool CVersionUpdate::ReplaceFiles() {
  backups_.clear();
  for (const ManifestEntry& entry : manifest_.files) {
    const std::string source = ResolvePackagePath(entry.name);
    const std::string target = ResolveProductPath(entry.filesToReplace, false);
    if (source.empty() || target.empty()) {
      UPD_ERROR("更新发生了一个错误，文件的配置不正确，目录为%s！", ProgramDir().c_str());
      continue;
    }
    // A file that brings no mode of its own takes the mode of the file it
    // replaces, so that a replaced program stays executable.
    int mode = -1;
    if (FileExists(target)) {
      if (!modeFromArchive_.count(source)) mode = FileMode(target) & 0777;
      const std::string backup = target + kBackupSuffix;
      int err = 0;
      if (!RenameFile(target, backup, &err)) {
        UPD_ERROR("执行更新发生错误，复制文件%s到%s失败！", source.c_str(), target.c_str());
        return false;
      }
      // Remembered at once, so that a failing copy of this very file is undone too.
      backups_.emplace_back(target, backup);
      UPD_INFO("[更新]文件%s被重命名为%s", target.c_str(), backup.c_str());
    }
    const std::string parent = ParentDir(target);
    int err = 0;
    if ((!parent.empty() && !CreateDirectories(parent)) || !CopyFileOver(source, target, &err, mode)) {
      UPD_ERROR("执行更新发生错误，复制文件%s到%s失败！", source.c_str(), target.c_str());
      return false;
    }
    UPD_INFO("[更新]成功拷贝%s到%s", source.c_str(), target.c_str());
  }
  return true;
}

void CVersionUpdate::RollBack() {
  for (auto it = backups_.rbegin(); it != backups_.rend(); ++it) {
    const std::string& target = it->first;
    const std::string& backup = it->second;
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
  backups_.clear();
}

void CVersionUpdate::CleanUpBackups() {
  for (const auto& pair : backups_) {
    if (!EndsWith(pair.second, kBackupSuffix)) {
      UPD_ERROR("清除操作发生错误，文件%s不是以.tmp结尾", pair.second.c_str());
      continue;
    }
    RemoveFile(pair.second);
  }
  backups_.clear();
}

void CVersionUpdate::Cancel() { download_.Cancel(); }

}  // namespace update
