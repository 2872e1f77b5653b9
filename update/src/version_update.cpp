/*
 * Takes one version package from download to install. StartDownload stops any running download and
 * hands the caller's event to done_. BeginDownload then fills the shared task and either reuses a
 * matching file already on disk or starts CTaskDownload, whose final state arrives in OnFinalState
 * on the download's thread. Both paths check the package through CheckPackage, which marks the
 * task ready or check-failed, and done_.Finish sets the event once the outcome is known. Apply
 * installs through CVersionInstall only from the ready state. resultCode_ is atomic because the
 * download thread and callers both write it.
 */
#include "version_update.h"

#include "am_log.h"
#include "file_util.h"
#include "text_util.h"
#include "update_event.h"
#include "update_paths.h"
#include "version_install.h"

namespace update {

namespace {

const char kLogUnit[] = "VersionUpdate";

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

// The lock is needed because download_ receives &task_ and &taskMutex_ and updates the task from
// its own thread.
void CVersionUpdate::SetTaskState(std::int32_t state, std::int32_t error) {
  std::lock_guard<std::mutex> lock(taskMutex_);
  task_.state = state;
  task_.error = error;
}

// Records the code both as the result and as the task's error, and returns it, so callers can
// write `return Fail(...)`.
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
  package_.response = response;
  bool running = false;
  // running stays false when BeginDownload returned early: on an error, or after checking a file
  // already on disk. No download thread will call Finish then, so it is called here and the event
  // is set in every case.
  const int code = BeginDownload(&running);
  if (!running) done_.Finish();
  return code;
}

int CVersionUpdate::BeginDownload(bool* running) {
  resultCode_ = kResultSuccess;
  // Resetting the check keeps NeedRestartApp and NeedRestartComputer from reporting the previous
  // package's manifest.
  check_ = CVersionCheck();
  const UpdateResponse& response = package_.response;

  const std::string url = response.patch_download;
  // This early return happens before task_ is reset, so GetTask still shows the previous task.
  if (url.empty()) return resultCode_ = kResultEmptyUrl;
  const std::string name = FileNameOfUrl(url);
  if (!IsUsableFileName(name)) {
    UPD_ERROR("url:%s的格式错误。", url.c_str());
    return resultCode_ = kResultInvalidUrl;
  }
  const std::string lower = ToLowerAscii(name);
  // The test is case-insensitive: a name such as "SETUP.EXE" is lowered to "setup.exe" and
  // accepted.
  if (!EndsWith(lower, ".exe") && !EndsWith(lower, ".zip")) {
    UPD_ERROR("不支持除了exe和zip之外的格式。");
    return resultCode_ = kResultUnsupportedPackage;
  }
  package_.updateDir = UpdateDir();
  CreateDirectories(package_.updateDir);
  package_.localPath = JoinPath(package_.updateDir, name);
  const std::string& localPath = package_.localPath;
  UPD_INFO("下载文件到%s", localPath.c_str());
  {
    std::lock_guard<std::mutex> lock(taskMutex_);
    // The task is rebuilt from scratch so that no field of an earlier download carries over.
    task_ = UpdateTask();
    task_.name = U16(name);
    task_.isDataTask = 0;
    task_.dir = U16(ProgramDir());
    task_.md5 = U16(response.packet_md5);
    task_.state = kTaskPrepared;
    task_.localPath = U16(localPath);
    task_.url = U16(url);
  }

  if (FileExists(localPath)) {
    UPD_INFO("本地发现了将要下载的文件，尝试与服务器文件进行校对.");
    const std::string localMd5 = FileMd5(localPath);
    UPD_INFO("安装包的MD5=%s", localMd5.c_str());
    UPD_INFO("WEB端MD5=%s", response.packet_md5.c_str());
    // An empty MD5 means the file could not be read. It is deleted and downloaded again, and only
    // a file that survives deletion ends the attempt as check-failed.
    if (localMd5.empty()) {
      UPD_ERROR("获取MD5失败了，有可能文件被杀毒软件占用了。尝试删除/重命名它。");
      RemoveFile(localPath);
      if (FileExists(localPath)) {
        UPD_ERROR("文件依旧存在，返回错误。");
        return Fail(kResultDownloadFailed, kTaskCheckFailed);
      }
    } else if (localMd5 == ToUpperAscii(response.packet_md5)) {
      UPD_INFO("本地压缩包文件和WEB下载的MD5值相同。无需再从WEB下载。");
      // The check's outcome lands in resultCode_ (through Fail or not), which is what gets
      // returned. running stays false, so StartDownload sets the event.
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
  UPD_INFO("<下载模块>本地路径：%s", localPath.c_str());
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
  // Every final state other than Complete and Error is reported as a cancel.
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
  // Finish comes after CheckPackage, so a caller woken by the event already sees the task's final
  // state and result code.
  done_.Finish();
}

bool CVersionUpdate::CheckPackage(bool fromDownloader) {
  const int code = check_.Check(package_, fromDownloader);
  if (code != kResultSuccess) {
    Fail(code, kTaskCheckFailed);
    return false;
  }
  SetTaskState(kTaskReady, 0);
  return true;
}

int CVersionUpdate::Apply(int* needRestartApp) {
  const UpdateTask task = GetTask();
  // Only a package whose check succeeded (task ready) is installed. Any other state installs
  // nothing.
  if (task.state != kTaskReady) {
    UPD_ERROR("任务%s处于错误的状态，不应用更新！", U8(task.name).c_str());
    resultCode_ = kResultWrongTaskState;
    return kResultWrongTaskState;
  }
  const std::string upper = ToUpperAscii(package_.localPath);
  // The restart flag is read from the manifest that check_ read for this package.
  const bool restart = check_.Manifest().needRestartApp;
  int code;
  if (EndsWith(upper, ".ZIP")) {
    code = CVersionInstall::InstallZip(package_, check_.Manifest(), check_.ModeFromArchive());
    if (code == kResultSuccess) {
      if (needRestartApp) *needRestartApp = restart ? 1 : 0;
      UPD_INFO("任务完成，IsNeedRestartApp=%d。", restart ? 1 : 0);
    }
  } else if (EndsWith(upper, ".EXE")) {
    code = CVersionInstall::RunInstaller(package_);
    // The installer path always reports that no restart of the app is needed.
    if (code == kResultSuccess && needRestartApp) *needRestartApp = 0;
  } else {
    UPD_ERROR("无法识别的更新文件。");
    code = kResultUnknownFile;
  }
  resultCode_ = code;
  return code;
}

void CVersionUpdate::Cancel() { download_.Cancel(); }

}  // namespace update
