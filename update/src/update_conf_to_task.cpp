/*
 * Builds download tasks from the data items of a response. Initialize stores the items and the
 * download folder; Convert walks the items in order and either drops one (empty URL or MD5,
 * unusable file name, failed condition, outside the roll-out rate), returns it as a refused task
 * (unacceptable target path), or returns it as a created task, or as a ready one when a matching
 * download is already there. ConditionHolds connects EvaluateCondition to this machine's files
 * through the path and file helpers.
 */
#include "update_conf_to_task.h"

#include <ctime>
#include <random>

#include "am_log.h"
#include "data_file_reader.h"
#include "file_util.h"
#include "text_util.h"
#include "update_condition.h"
#include "update_paths.h"

namespace update {

namespace {
const char kLogUnit[] = "UpdateConfToTask";
}

// EvaluateCondition passes each term's path through probe.expand before the other callbacks, so
// macros resolve the same way as for target paths.
bool ConditionHolds(const std::string& condition) {
  ConditionProbe probe;
  probe.expand = [](const std::string& path) { return ResolveProductPath(path); };
  probe.exists = [](const std::string& path) { return FileExists(path); };
  probe.md5 = [](const std::string& path) { return FileMd5(path); };
  probe.version = [](const std::string& path) { return CDataFileReader::FileVersion(path); };
  probe.log = [](const std::string& text) { UPD_INFO("%s", text.c_str()); };
  return EvaluateCondition(condition, probe);
}

int CUpdateConfToTask::DrawRate() {
  // A fresh generator seeded with the current second supplies its first output, which is reduced
  // to 1..100; calls within the same second return the same value.
  std::minstd_rand generator(static_cast<std::minstd_rand::result_type>(std::time(nullptr)));
  return static_cast<int>(generator() % 100) + 1;
}

bool CUpdateConfToTask::Initialize(const std::vector<DataUpdateItem>& items, const std::string& downloadFolder) {
  // An empty folder is refused, and the items stored before stay as they were.
  if (downloadFolder.empty()) return false;
  items_ = items;
  downloadFolder_ = downloadFolder;
  return true;
}

std::vector<UpdateTask> CUpdateConfToTask::Convert() {
  std::vector<UpdateTask> tasks;
  for (const DataUpdateItem& item : items_) {
    if (item.url.empty()) {
      UPD_ERROR("跳过更新，因为下载URL为空。");
      continue;
    }
    // The download's local name comes from the URL, while item.filename names the installed file.
    const std::string file = FileNameOfUrl(item.url);
    if (!IsUsableFileName(file)) {
      UPD_ERROR("跳过更新，从URL[%s]中分离下载文件名失败了！", item.url.c_str());
      continue;
    }
    if (item.md5.empty()) {
      UPD_ERROR("跳过更新，因为MD5为空。");
      continue;
    }
    UpdateTask task;
    task.name = U16(item.filename);
    task.url = U16(item.url);
    task.file = U16(file);
    task.localPath = U16(JoinPath(downloadFolder_, file));
    task.md5 = U16(item.md5);
    task.isDataTask = 1;
    task.singleFile = item.single ? 1 : 0;
    task.version = item.version;
    task.path = item.path;
    task.condition = item.condition;
    task.rate = item.rate;
    task.signature = item.file_sig;
    // Refused before it is downloaded: the apply reports it.
    if (!IsSafeTargetPath(item.path + item.filename)) {
      UPD_ERROR("目标目录%s（文件%s）非法：含有..、未知的宏或宏之外的绝对路径，拒绝此任务。", item.path.c_str(),
                item.filename.c_str());
      task.state = kTaskCheckFailed;
      task.error = kResultTargetPathUnsafe;
      tasks.push_back(std::move(task));
      continue;
    }
    const std::string target = ResolveProductPath(item.path + item.filename);
    // The condition applies only when the target already exists; a missing target is always taken,
    // subject to the rate.
    if (FileExists(target) && !ConditionHolds(item.condition)) {
      UPD_INFO("跳过更新，因为更新条件不满足");
      continue;
    }
    const int r = DrawRate();
    UPD_INFO("rate:%d\n", r);
    // Example: rate 30 keeps the item for draws 1..30; a rate of 100 or more always keeps it, and
    // rate 0 never does.
    if (static_cast<std::uint32_t>(r) > item.rate) {
      UPD_INFO("跳过更新，不在升级比率中。");
      continue;
    }
    // The task's folder is the parent of the resolved target.
    task.dir = U16(ParentDir(target));
    task.state = kTaskCreated;
    UPD_INFO("---------START--------");
    UPD_INFO("添加任务：");
    UPD_INFO("Dir = %s", U8(task.dir).c_str());
    UPD_INFO("File = %s", item.filename.c_str());
    UPD_INFO("MD5 = %s", item.md5.c_str());
    UPD_INFO("TempFile = %s", U8(task.localPath).c_str());
    UPD_INFO("URI = %s", item.url.c_str());
    UPD_INFO("---------END----------");
    const std::string local = U8(task.localPath);
    // A leftover download whose MD5 matches is reused: the task starts ready, with received and
    // total set to its size. One that does not match is deleted, so the download starts over.
    if (FileExists(local)) {
      UPD_INFO("文件%s已经存在在临时目录中", local.c_str());
      // The item's MD5 is upper-cased before the comparison, so its case does not matter.
      if (FileMd5(local) == ToUpperAscii(item.md5)) {
        UPD_INFO("已经存在在临时目录中的文件%s的MD5值与WEB提供的一致！", local.c_str());
        const std::int64_t size = FileSize(local);
        task.state = kTaskReady;
        task.received = task.total = static_cast<std::int32_t>(size);
      } else {
        UPD_INFO("已经存在在临时目录中的文件%s的MD5值与WEB提供的不一致，删除！", local.c_str());
        RemoveFile(local);
      }
    }
    tasks.push_back(std::move(task));
  }
  return tasks;
}

}  // namespace update
