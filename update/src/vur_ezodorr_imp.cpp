/*
 * Implements the updater object's calls on top of a version updater and a data updater.
 * QueryUpdate records host, version and channel, asks the update server, and keeps the parsed
 * answer in response_. A new-version or unsupported answer selects the version path, and a latest
 * answer with data tasks selects the data path (dataMode_). DownloadUpdate requires a prior query
 * and starts the updater the answer chose, handing it the caller's event; when the download is
 * refused before any updater takes the event, it sets the event itself through refused_.
 * ApplyUpdate, UpdateCancel and the getters route to the updater picked by dataMode_.
 */
#include "vur_ezodorr_imp.h"

#include <cerrno>
#include <clocale>
#include <cstring>
#include <mutex>

#include "am_log.h"
#include "http_fetch.h"
#include "machine_id.h"
#include "update_event.h"
#include "text_util.h"
#include "update_condition.h"
#include "update_paths.h"

namespace update {

namespace {

const char kLogUnit[] = "VurEzodorrImp";
const char kNoMachineId[] = "0123456789abcdef0123456789abcdef";

// Forwards the downloader's log lines into this module's log, as errors or as information.
void DownloaderLog(bool isError, const char* file, int line, const char* text) {
  if (isError) {
    Error(UPD_LOG_MODULE, "[%s(%d)] %s", file, line, text);
  } else {
    Info(UPD_LOG_MODULE, "[%s(%d)] %s", file, line, text);
  }
}

// Once per process: the user's locale and the log file in the state folder.
void StartLogging() {
  // call_once makes a repeated QueryUpdate leave the locale and the log set up only once.
  static std::once_flag once;
  std::call_once(once, [] {
    std::setlocale(LC_ALL, "");
    InitLog(JoinPath(StateDir(), "log/TarnUpdate.txt"), UPD_LOG_MODULE, 0);
    downloader::CToolsDownload::SetLogSink(&DownloaderLog);
    UPD_INFO("开始记录日志！");
  });
}

// Answers that offer nothing to download: too old, no answer, unknown.
int ResultOfNoUpdateState(UpdateState state) {
  if (state == UpdateState::kTooOld) {
    UPD_INFO("此版本已经太旧，无法更新！");
    return kResultTooOld;
  }
  if (state == UpdateState::kNoAnswer) {
    UPD_ERROR("服务器没有返回正确的响应\n");
    return kResultBadResponse;
  }
  UPD_ERROR("服务器返回了未知的响应！");
  return kResultUnknownState;
}

// Versions compared part by part, trailing ".0" parts not counting
// ("1.0.2" and "1.0.2.0" are the same version).
bool IsNewerVersion(const std::string& target, const std::string& installed) {
  auto trimmed = [](std::string v) {
    while (EndsWith(v, ".0")) v.resize(v.size() - 2);
    return v;
  };
  return CompareVersions(trimmed(target), trimmed(installed)) > 0;
}

// A package may only move the product forward: one whose target version is
// not above the installed one is refused before it is downloaded. (An
// answer without a target version fails the package check instead.)
bool RefusesDowngrade(const UpdateResponse& response, const std::string& installed) {
  // Only new-version answers that carry a target version are compared. Answers in every other
  // state pass through.
  if (response.state != UpdateState::kNewVersion || response.target_ver.empty() ||
      IsNewerVersion(response.target_ver, installed))
    return false;
  UPD_ERROR("服务器提供的版本%s不比已安装的版本%s新，拒绝降级！", response.target_ver.c_str(), installed.c_str());
  return true;
}

}  // namespace

CVurEzodorrImp::CVurEzodorrImp() = default;
CVurEzodorrImp::~CVurEzodorrImp() = default;

std::string CVurEzodorrImp::BuildQueryUrl(const std::string& host, const std::string& machineId,
                                          const std::string& version, const std::string& channel,
                                          const std::string& os) {
  // Base addresses usually end with '/'; one separator is enough.
  const std::string base = (!host.empty() && host.back() == '/') ? host : host + "/";
  return base + "Update2?hw=" + machineId + "&ver=" + version + "&channel=" + channel + "&os=" + os;
}

int CVurEzodorrImp::QueryUpdate(const char* host, const char* version, const char* channel, int* isInstaller) {
  StartLogging();
  host_ = host ? host : "";
  version_ = version ? version : "";
  channel_ = channel ? channel : "";
  // Clearing the flag makes GetErrorCode report this query's result instead of an earlier
  // download's.
  downloadStarted_ = false;
  // Every exception becomes kResultBadResponse, so none leaves the exported call.
  try {
    resultCode_ = Query(isInstaller);
  } catch (const std::exception& e) {
    UPD_ERROR("查询更新时拦截到异常：%s", e.what());
    resultCode_ = kResultBadResponse;
  } catch (...) {
    UPD_ERROR("查询更新时拦截到未知异常");
    resultCode_ = kResultBadResponse;
  }
  return resultCode_;
}

int CVurEzodorrImp::Query(int* isInstaller) {
  UPD_INFO("update host = %s\n", host_.c_str());
  UPD_INFO("current version = %s\n", version_.c_str());
  // An empty machine id is logged as kNoMachineId but goes into the URL empty.
  std::string machineId = MachineId();
  UPD_INFO("The machine mac = %s\n", machineId.empty() ? kNoMachineId : machineId.c_str());
  UPD_INFO("System:%s", DescribeSystem().c_str());
  osVersion_ = OsVersionText();
  if (host_.empty()) {
    UPD_ERROR("get update host faield!\n");
    return kResultInitFailed;
  }
  if (version_.empty()) {
    UPD_ERROR("get version info failed!\n");
    return kResultInitFailed;
  }
  updateUrl_ = BuildQueryUrl(host_, machineId, version_, channel_, osVersion_);
  UPD_INFO("The update url is :%s\n", updateUrl_.c_str());

  const std::string text = FetchAnswer(updateUrl_);
  if (text.empty()) {
    UPD_ERROR("query_update_result 没有返回正确的值\n");
    return kResultEmptyQueryResult;
  }
  UPD_INFO("服务器返回的值=%s\n", text.c_str());
  UpdateResponse response;
  std::string parseError;
  // A parse failure is only logged. The switch then decides on whatever state response holds.
  if (!ParseUpdateResponse(text, &response, &parseError)) UPD_ERROR("无法解析服务器的响应：%s", parseError.c_str());

  switch (response.state) {
    case UpdateState::kNewVersion:
    case UpdateState::kUnsupported: {
      UPD_INFO("%s", response.state == UpdateState::kNewVersion ? "服务器返回了需要更新的响应！"
                                                                : "此版本已经无法使用。必须下载最新安装包。");
      response_ = response;
      dataMode_ = false;
      // A failed validation is only logged here. Download validates again and refuses such a
      // package.
      if (!ValidatePackage(response_)) {
        UPD_ERROR("响应的内容是错误的!");
      } else {
        UPD_INFO("成功校验响应的内容，正确!");
      }
      // *isInstaller is filled before the downgrade check, so it is set even when kResultNotNewer
      // is returned.
      if (isInstaller) *isInstaller = response_.pack_type == "exe" ? 1 : 0;
      if (RefusesDowngrade(response_, version_)) return kResultNotNewer;
      // An unsupported answer returns kResultBlacklisted but is still kept in response_, so a
      // later DownloadUpdate downloads its package.
      return response.state == UpdateState::kNewVersion ? kResultSuccess : kResultBlacklisted;
    }
    case UpdateState::kLatest: {
      UPD_INFO("已经是最新的版本，无需更新\n。");
      // The data updater is built once, then reset and given each new answer.
      if (!dataUpdater_) {
        dataUpdater_.reset(new CDataUpdater(response));
      } else {
        dataUpdater_->Reset();
        dataUpdater_->SetResponse(response);
      }
      if (dataUpdater_->CountTasks() <= 0) return kResultAlreadyLatest;
      response_ = response;
      dataMode_ = true;
      if (isInstaller) *isInstaller = 0;
      return kResultDataPending;
    }
    default: return ResultOfNoUpdateState(response.state);
  }
}

int CVurEzodorrImp::DownloadUpdate(HANDLE event) {
  event_ = event;
  try {
    downloadStarted_ = false;
    bool handedOver = false;
    const int result = Download(&handedOver);
    resultCode_ = result;
    // Only a successful start sets downloadStarted_, and only then does GetErrorCode consult an
    // updater.
    downloadStarted_ = result == kResultSuccess;
    if (result == kResultSuccess) {
      UPD_INFO("QueryAndDownloadUpdates成功");
      return kResultSuccess;
    }
    UPD_ERROR("发生了错误，QueryAndDownloadUpdates退出，错误ID号=%d", result);
    // An updater that took the event sets it itself.
    if (!handedOver) {
      refused_.Take(event_);
      refused_.Finish();
    }
    return result;
  } catch (const std::exception& e) {
    UPD_ERROR("DoUpdate 拦截到异常，详细内容为：\n");
    UPD_ERROR("%s\n", e.what());
    resultCode_ = kResultException;
    return kResultException;
  }
}

int CVurEzodorrImp::Download(bool* handedOver) {
  // Both values come from QueryUpdate, so a non-empty pair means a query has run.
  if (host_.empty() || version_.empty()) {
    UPD_ERROR("必须执行一次查询才能执行下载更新的操作。");
    return kResultQueryFirst;
  }
  // Programs and data files in a folder the package manager owns are its to replace.
  if (ProgramDirIsPackageManaged()) {
    UPD_ERROR("程序目录%s由系统的软件包管理器管理，不在这里下载和安装更新。", ProgramDir().c_str());
    return kResultInitFailed;
  }
  // Data mode skips package validation and the downgrade check: the answer carries no package.
  if (!dataMode_ && !ValidatePackage(response_)) {
    UPD_ERROR("响应的内容是错误的!");
    return kResultInvalidPackage;
  }
  if (!dataMode_ && RefusesDowngrade(response_, version_)) return kResultNotNewer;
  switch (response_.state) {
    case UpdateState::kNewVersion:
    case UpdateState::kUnsupported: {
      const bool newVersion = response_.state == UpdateState::kNewVersion;
      UPD_INFO("%s", newVersion ? "服务器返回了需要更新的响应！" : "此版本已经不再支持。需要静默下载安装更新包。");
      dataMode_ = false;
      if (!versionUpdater_) versionUpdater_.reset(new CVersionUpdate());
      *handedOver = true;
      const int code = versionUpdater_->StartDownload(response_, event_);
      if (code != kResultSuccess) UPD_ERROR("%s", newVersion ? "开始下载版本更新文件失败了!" : "下载文件失败了!");
      return code;
    }
    case UpdateState::kLatest: {
      UPD_INFO("已经是最新的版本，无需版本更新，确认是否需要进行数据更新。");
      if (!dataUpdater_) return kResultNoDataUpdater;
      if (!dataUpdater_->Initialize(event_)) {
        UPD_ERROR("执行数据文件下载器初始化时发生了错误%d！", errno);
        return kResultInitFailed;
      }
      if (dataUpdater_->CountTasks() <= 0) {
        UPD_INFO("没有需要执行的数据更新任务！");
        return kResultAlreadyLatest;
      }
      dataMode_ = true;
      const int status = dataUpdater_->Start();
      *handedOver = status == 0;
      UPD_INFO("数据更新状态码[%d]", status);
      return status;
    }
    default: return ResultOfNoUpdateState(response_.state);
  }
}

// For example, after a successful start on the version path, a cancelled download returns
// kResultDownloadCancelled even though resultCode_ still holds kResultSuccess.
int CVurEzodorrImp::GetErrorCode() {
  if (downloadStarted_) {
    int code = kResultSuccess;
    if (dataMode_ && dataUpdater_) code = dataUpdater_->GetResultCode();
    if (!dataMode_ && versionUpdater_) code = versionUpdater_->GetResultCode();
    if (code != kResultSuccess) return code;
  }
  return resultCode_;
}

int CVurEzodorrImp::ApplyUpdate(int* needRestartApp) {
  downloadStarted_ = false;
  int result;
  if (dataMode_) {
    if (!dataUpdater_) {
      UPD_ERROR("应用更新失败，因数据更新执行对象不存在！");
      result = kResultNoDataUpdater;
    } else {
      result = dataUpdater_->Apply(needRestartApp);
    }
  } else if (!versionUpdater_) {
    UPD_ERROR("应用更新失败，因数据更新执行对象不存在！");
    result = kResultNoVersionUpdater;
  } else {
    result = versionUpdater_->Apply(needRestartApp);
  }
  resultCode_ = result;
  return result;
}

void CVurEzodorrImp::UpdateCancel() {
  if (dataMode_) {
    if (dataUpdater_) dataUpdater_->Cancel();
  } else if (versionUpdater_) {
    versionUpdater_->Cancel();
  }
}

// Returns 1 when there are no tasks, and 2 with the needed byte count in *size when the buffer is
// missing or small. It returns 0 once the buffer is filled. One version task needs
// sizeof(TaskState) bytes.
int CVurEzodorrImp::GetTasksState(TaskState* buffer, unsigned* size) {
  if (!size) return 1;
  std::vector<UpdateTask> tasks;
  if (dataMode_) {
    if (dataUpdater_) tasks = dataUpdater_->GetTasks();
  } else if (versionUpdater_) {
    tasks.push_back(versionUpdater_->GetTask());
  }
  if (tasks.empty()) return 1;
  const unsigned needed = static_cast<unsigned>(tasks.size() * sizeof(TaskState));
  if (!buffer || *size < needed) {
    *size = needed;
    return 2;
  }
  for (size_t i = 0; i < tasks.size(); ++i) ToTaskState(tasks[i], &buffer[i]);
  return 0;
}

int CVurEzodorrImp::GetIsNeedTarnQuit(int* needQuit) {
  // Data mode always answers 0, as does a missing version updater.
  if (needQuit) *needQuit = (!dataMode_ && versionUpdater_ && versionUpdater_->NeedRestartApp()) ? 1 : 0;
  return 0;
}

int CVurEzodorrImp::GetIsNeedReboot(int* needReboot) {
  if (needReboot) *needReboot = (!dataMode_ && versionUpdater_ && versionUpdater_->NeedRestartComputer()) ? 1 : 0;
  return 0;
}

// Data updates always count as silent. On the version path without an answer yet, the result is
// kResultQueryFirst with *silent set to 0.
int CVurEzodorrImp::GetIsSupportSilence(int* silent) {
  if (!silent) return -1;
  if (dataMode_) {
    *silent = 1;
    return 0;
  }
  if (response_.state == UpdateState::kNoAnswer) {
    *silent = 0;
    return kResultQueryFirst;
  }
  *silent = response_.silent ? 1 : 0;
  return 0;
}

// Returns 0 when there is nothing to copy, 2 with the needed size for a null buffer or zero
// length, and 1 after copying the text with its terminator. For example, "1.2" needs 4 bytes.
int CVurEzodorrImp::CopyText(const std::string& text, char* buffer, unsigned* length) {
  if (!length || text.empty()) return 0;
  const unsigned needed = static_cast<unsigned>(text.size() + 1);
  if (!buffer || *length == 0) {
    *length = needed;
    return 2;
  }
  // A non-zero length that is too small returns 2 without updating *length, so callers learn the
  // size by passing 0 first.
  if (*length < needed) return 2;
  std::memcpy(buffer, text.c_str(), needed);
  return 1;
}

int CVurEzodorrImp::GetNewVersionInformation(char* buffer, unsigned* length) {
  return CopyText(response_.intro, buffer, length);
}

int CVurEzodorrImp::GetTargetVersion(char* buffer, unsigned* length) {
  return CopyText(response_.target_ver, buffer, length);
}

}  // namespace update
