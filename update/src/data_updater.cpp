/*
 * Downloads and installs the data-file items of an update answer. CountTasks converts the items
 * into tasks once. Start begins a chain: each finished download calls OnFinalState, which records
 * the result and starts the next task through StartNextTask, and when none remain EndRun sets the
 * caller's event through done_. taskMutex_ guards tasks_ and current_, while runMutex_ guards
 * running_. Apply checks every task before it unpacks any of them through ApplyTask.
 */
#include "data_updater.h"

#include <cerrno>
#include <memory>

#include "am_log.h"
#include "file_replacer.h"
#include "file_util.h"
#include "text_util.h"
#include "update_conf_to_task.h"
#include "update_event.h"
#include "update_keys.h"
#include "update_paths.h"
#include "zip_unpacker.h"

namespace update {

namespace {
const char kLogUnit[] = "DataUpdater";
}

CDataUpdater::CDataUpdater(const UpdateResponse& response) : response_(response) {}

CDataUpdater::~CDataUpdater() {
  // Destroyed with a run under way: it stops without setting the events.
  done_.Forget();
  StopRun();
  // The download folder is emptied by removing it and creating it again.
  if (!downloadDir_.empty()) {
    RemoveTree(downloadDir_);
    CreateDirectories(downloadDir_);
  }
}

bool CDataUpdater::Initialize(HANDLE event) {
  event_ = event;
  programDir_ = ProgramDir();
  if (programDir_.empty()) {
    UPD_ERROR("初始化失败，获取主模块路径失败了！");
    return false;
  }
  updateDir_ = UpdateDir();
  downloadDir_ = DownloadDir();
  if (!CreateDirectories(downloadDir_)) {
    UPD_ERROR("初始化失败，创建下载目录失败了！");
    return false;
  }
  initialized_ = true;
  // initialized_ is already true here even if the folder check that follows fails.
  return DirectoryExists(downloadDir_);
}

int CDataUpdater::CountTasks() {
  std::lock_guard<std::mutex> lock(taskMutex_);
  // Tasks are built only once, and later calls return the cached count until Reset or SetResponse
  // clears them. A failed conversion returns 0 and leaves the list empty, so the next call tries
  // again.
  if (tasks_.empty()) {
    std::unique_ptr<IUpdateConfToTask> converter(new CUpdateConfToTask());
    const std::string folder = downloadDir_.empty() ? DownloadDir() : downloadDir_;
    if (!converter->Initialize(response_.items, folder)) {
      UPD_ERROR("因数据更新单元的初始化失败，获取任务数量失败。");
      return 0;
    }
    tasks_ = converter->Convert();
    current_ = -1;
  }
  return static_cast<int>(tasks_.size());
}

std::vector<UpdateTask> CDataUpdater::GetTasks() const {
  std::lock_guard<std::mutex> lock(taskMutex_);
  return tasks_;
}

int CDataUpdater::Start() {
  // Returns 1 when the updater is not initialized, the answer's state is negative or there are no
  // tasks. Otherwise it returns 0, even when a run is already under way.
  if (!initialized_ || response_.state < 0) return 1;
  {
    std::lock_guard<std::mutex> lock(taskMutex_);
    if (tasks_.empty()) {
      UPD_ERROR("逻辑错误，任务为空！");
      return 1;
    }
  }
  std::lock_guard<std::mutex> lock(runMutex_);
  done_.Take(event_);
  if (running_) return 0;
  running_ = true;
  stopping_ = false;
  resultCode_ = 0;
  UPD_INFO("开启线程执行下载任务。");
  // When no task needs downloading, the run ends at once and the event is finished here.
  if (!StartNextTask()) {
    UPD_INFO("没有需要下载的任务。");
    running_ = false;
    if (event_) UPD_INFO("触发数据更新下载完成事件。");
    done_.Finish();
  }
  return 0;
}

bool CDataUpdater::StartNextTask() {
  std::lock_guard<std::mutex> lock(taskMutex_);
  // Loops because a task whose download cannot start is marked failed and the next one is tried;
  // the loop ends on stop or at the end of the list.
  for (;;) {
    if (stopping_) return false;
    ++current_;
    // current_ starts at -1, so the first step gives 0. Example: with states [Ready, Prepared],
    // task 0 is skipped and task 1 is downloaded.
    while (current_ < static_cast<int>(tasks_.size()) &&
           (tasks_[current_].state == kTaskReady || tasks_[current_].state == kTaskCheckFailed)) {
      UPD_INFO("任务%s%s，跳过下载此任务。", U8(tasks_[current_].name).c_str(),
               tasks_[current_].state == kTaskReady ? "已经下载完毕" : "已被拒绝");
      ++current_;
    }
    if (current_ >= static_cast<int>(tasks_.size())) {
      UPD_INFO("已无可下载的任务%d-%d。", current_, static_cast<int>(tasks_.size()));
      return false;
    }
    UpdateTask& task = tasks_[current_];
    UPD_INFO("开始任务%s", U8(task.name).c_str());
    CreateDirectories(ParentDir(U8(task.localPath)));
    // The task and taskMutex_ are handed to the download; its final state comes back through
    // OnFinalState.
    if (download_.Start(&task, &taskMutex_, [this](downloader::DownloadState state) { OnFinalState(state); })) {
      return true;
    }
    // A download that cannot even start fails this task; the others still run.
    task.state = kTaskFailed;
    task.error = kResultDownloadFailed;
    resultCode_ = kResultDataDownloadError;
  }
}

void CDataUpdater::MarkRestCancelled() {
  std::lock_guard<std::mutex> lock(taskMutex_);
  // Covers the current task onward, or every task when none has started; tasks that are already
  // ready, failed or rejected keep their state.
  for (int i = current_ < 0 ? 0 : current_; i < static_cast<int>(tasks_.size()); ++i) {
    if (tasks_[i].state != kTaskReady && tasks_[i].state != kTaskFailed && tasks_[i].state != kTaskCheckFailed) {
      tasks_[i].state = kTaskCancelled;
      tasks_[i].error = kResultDownloadCancelled;
    }
  }
}

void CDataUpdater::OnFinalState(downloader::DownloadState state) {
  // A user cancel marks the remaining tasks cancelled and starts no further task.
  if (state == downloader::DownloadState::UserCancel) {
    MarkRestCancelled();
    UPD_INFO("用户取消了操作。通知消息循环退出。");
    EndRun();
    return;
  }
  {
    std::lock_guard<std::mutex> lock(taskMutex_);
    if (current_ >= 0 && current_ < static_cast<int>(tasks_.size())) {
      UpdateTask& task = tasks_[current_];
      if (state == downloader::DownloadState::Complete) {
        task.state = kTaskReady;
        // A negative total counts as unknown size, and received is left as it is then.
        if (task.total >= 0) task.received = task.total;
      } else {
        task.state = kTaskFailed;
        task.error = kResultDownloadFailed;
        resultCode_ = kResultDataDownloadError;
        UPD_ERROR("任务%s下载失败，继续下一个任务。", U8(task.name).c_str());
      }
    }
  }
  // Called after the lock above is released, because StartNextTask locks taskMutex_ itself and a
  // std::mutex cannot be locked twice by one thread.
  if (!StartNextTask()) {
    UPD_INFO("无更多任务，通知消息循环退出。");
    EndRun();
  }
}

void CDataUpdater::EndRun() {
  // When stopping, the event is not set here: Cancel finishes it itself, and the destructor has
  // forgotten it.
  if (stopping_) MarkRestCancelled();
  std::lock_guard<std::mutex> lock(runMutex_);
  running_ = false;
  if (stopping_) return;
  if (event_) UPD_INFO("触发数据更新下载完成事件。");
  done_.Finish();
}

void CDataUpdater::StopRun() {
  // stopping_ is set before the download stops, so a final-state callback during Stop does not
  // start another task.
  stopping_ = true;
  download_.Stop();
}

void CDataUpdater::Cancel() {
  StopRun();
  // Cancel sets the code and finishes the event itself, because EndRun skips both while stopping.
  resultCode_ = kResultDataCancelled;
  if (event_) UPD_INFO("取消任务，触发更新完成事件。");
  done_.Finish();
}

void CDataUpdater::Reset() {
  StopRun();
  // stopping_ is cleared after the stop so a later Start can run again.
  stopping_ = false;
  resultCode_ = 0;
  std::lock_guard<std::mutex> lock(taskMutex_);
  tasks_.clear();
  current_ = -1;
}

void CDataUpdater::SetResponse(const UpdateResponse& response) {
  StopRun();
  std::lock_guard<std::mutex> lock(taskMutex_);
  response_ = response;
  tasks_.clear();
  current_ = -1;
}

int CDataUpdater::Apply(int* /*out*/) {
  std::lock_guard<std::mutex> lock(taskMutex_);
  for (UpdateTask& task : tasks_) {
    const std::string local = U8(task.localPath);
    // Checked before the state test, because such a task is in the rejected state and would
    // otherwise be reported as being in the wrong state.
    if (task.state == kTaskCheckFailed && task.error == kResultTargetPathUnsafe) {
      UPD_ERROR("任务%s的目标目录非法，不应用更新！", U8(task.name).c_str());
      return resultCode_ = kResultTargetPathUnsafe;
    }
    if (task.state != kTaskReady) {
      UPD_ERROR("任务%s处于错误的状态，不应用更新！", U8(task.name).c_str());
      return resultCode_ = kResultWrongTaskState;
    }
    if (!FileExists(local)) {
      UPD_ERROR("不应用更新，因为任务%s的临时文件%s不存在", U8(task.name).c_str(), local.c_str());
      return resultCode_ = kResultPackageMissing;
    }
    std::string sha256;
    // The hash is compared in upper case, and the sha256 computed in the same pass feeds the
    // signature check.
    const std::string have = FileMd5ForCheck(local, &sha256);
    if (have != ToUpperAscii(U8(task.md5))) {
      UPD_ERROR("在计算MD5时发生了错误，下载文件的MD5与配置中设置的MD5值不一致");
      UPD_ERROR("任务%s,文件%s,本地MD5=%s,WEB端MD5=%s", U8(task.name).c_str(), local.c_str(), have.c_str(),
                U8(task.md5).c_str());
      return resultCode_ = kResultPackageMd5;
    }
    // Nothing is unpacked unless every file is vouched for.
    const std::string name = U8(task.name);
    const int signature = CheckDataFileSignature(local, task.signature,
                                                 {name, task.version, task.path, task.condition, task.rate}, sha256);
    if (signature != kResultSuccess) {
      task.state = kTaskCheckFailed;
      task.error = signature;
      return resultCode_ = signature;
    }
  }
  // Second pass: a failure stops the remaining tasks, and targets already replaced stay replaced.
  for (const UpdateTask& task : tasks_) {
    const int code = ApplyTask(task);
    if (code != kResultSuccess) return resultCode_ = code;
  }
  return resultCode_ = kResultSuccess;
}

int CDataUpdater::ApplyTask(const UpdateTask& task) {
  const std::string local = U8(task.localPath);
  // Example: ".../a.zip" unpacks into ".../a.ziptemp", which is removed on every path out of this
  // method.
  const std::string unpackDir = local + "temp";
  const UnpackResult unpacked = UnpackZip(local, unpackDir);
  if (!unpacked.ok) {
    UPD_ERROR("在解压过程中发生了错误%d", kResultUnzipFailed);
    RemoveTree(unpackDir);
    return kResultUnzipFailed;
  }
  if (unpacked.files.empty()) {
    UPD_ERROR("在解压过程中发生了错误:获取解压后的文件失败了。");
    RemoveTree(unpackDir);
    return kResultUnzipFailed;
  }
  // Only the first unpacked file is installed, under the task's name.
  const std::string source = unpacked.files.front();
  UPD_INFO("成功解压文件%s", source.c_str());
  const std::string dir = U8(task.dir);
  // The target folder must be an absolute path; an empty or relative one is refused.
  if (dir.empty() || dir[0] != '/') {
    RemoveTree(unpackDir);
    return kResultTargetDirInvalid;
  }
  if (!CreateDirectories(dir)) {
    UPD_ERROR("在覆盖文件的过程中(创建目录%s)发生了错误%d", dir.c_str(), errno);
    RemoveTree(unpackDir);
    return kResultTargetDirCreate;
  }
  const std::string target = JoinPath(dir, U8(task.name));
  UPD_INFO("准备覆盖文件目标%s,源%s", target.c_str(), source.c_str());
  // The installed file is put back when the new one cannot be copied.
  CFileReplacer replacer;
  int err = 0;
  // The third argument tells the replacer whether the archive stored a mode for this file.
  const bool ok = replacer.Replace(source, target, unpacked.withStoredMode.count(source) > 0, &err);
  if (!ok) replacer.RollBack();
  RemoveTree(unpackDir);
  if (!ok) {
    UPD_ERROR("在覆盖文件的过程中(CopyFile)发生了错误%d,目标%s,源%s", err, target.c_str(), source.c_str());
    return kResultReplaceFailed;
  }
  replacer.Commit();  // the new file is in place; the copy of the old one is not needed
  // The downloaded archive is removed only after a successful replace and is kept on any failure.
  RemoveFile(local);
  return kResultSuccess;
}

}  // namespace update
