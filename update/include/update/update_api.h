// Public interface of the update engine libUpdate.so.
//
// Callers load the library with dlopen and bind these functions by name with
// dlsym; every function is extern "C" and never throws. Texts are narrow
// (UTF-8, the system code page on Linux).
//
// The event handed to TarnDownloadUpdate is a platform::NamedEvent* (see
// platform/named_objects.h) cast to HANDLE; the engine sets it when the
// download ends (finished, failed or cancelled) and never deletes it.
#pragma once
#include <cstddef>

#include "platform/wintypes.h"

// Result codes of the engine (TarnGetErrorCode and the exports' results).
enum ResultCode : int {
  kResultNoUpdater = -1,
  kResultSuccess = 0,
  kResultException = 1,
  kResultInitFailed = 2,
  kResultEmptyQueryResult = 3,
  kResultBadResponse = 4,
  kResultAlreadyLatest = 5,
  kResultTooOld = 6,
  kResultBlacklisted = 7,
  kResultDataPending = 8,
  kResultInvalidPackage = 9,
  kResultUnknownState = 10,
  kResultEmptyUrl = 11,
  kResultInvalidUrl = 12,
  kResultDownloadFailed = 13,
  kResultDownloadCancelled = 14,
  kResultUnsupportedPackage = 15,
  kResultPackageMissing = 16,
  kResultPackageMd5 = 17,
  kResultUnzipFailed = 18,
  kResultFileMd5 = 19,
  kResultUnknownFile = 20,
  kResultPreCommand = 21,
  kResultPreOtherCommand = 22,
  kResultReplaceFailed = 23,
  kResultPostCommand = 24,
  kResultPostOtherCommand = 25,
  kResultNoVersionUpdater = 26,
  kResultWrongTaskState = 27,
  kResultDataDownloadError = 28,
  kResultDataCancelled = 29,
  kResultNoDataUpdater = 30,
  kResultTargetDirCreate = 31,
  kResultTargetDirInvalid = 32,
  kResultQueryFirst = 33,
  kResultSignatureInvalid = 34,  // signature missing or invalid
  kResultNoUpdateKey = 35,       // the build and the program folder name no usable update key: nothing is installed
  kResultNotNewer = 36,          // the package's target version is not above the installed one
  kResultTargetPathUnsafe = 37,  // a target folder with "..", an unknown macro or an absolute path outside the macros
};

// Caller-visible copy of one update task (3472 bytes; texts are
// NUL-terminated and truncated to fit; unused bytes are zero).
struct TaskState {
  char name[256];
  char dir[1024];
  char url[1024];
  char localPath[1024];
  std::int32_t state;
  char md5[128];
  std::int32_t received;
  std::int32_t total;
  std::uint8_t isDataTask;
  std::uint8_t needRestart;
  std::uint8_t singleFile;
  std::uint8_t padding;
};
static_assert(sizeof(TaskState) == 3472, "TaskState is a fixed 3472-byte record");
static_assert(offsetof(TaskState, state) == 3328, "TaskState layout");
static_assert(offsetof(TaskState, md5) == 3332, "TaskState layout");
static_assert(offsetof(TaskState, received) == 3460, "TaskState layout");
static_assert(offsetof(TaskState, isDataTask) == 3468, "TaskState layout");

// Task states.
enum TaskStateCode : int {
  kTaskCreated = -1,
  kTaskPrepared = 0,
  kTaskDownloading = 1,
  kTaskReady = 2,
  kTaskFailed = 3,
  kTaskCancelled = 4,
  kTaskCheckFailed = 7,
};

extern "C" {
int TarnQueryUpdate(const char* host, const char* currentVersion, const char* channel, int* isInstaller);
int TarnDownloadUpdate(HANDLE event);
int TarnApplyUpdate(int* needRestartApp);
void TarnUpdateCancel();
void TarnDestroyUpdater();
int TarnGetErrorCode();
int TarnGetIsNeedTarnQuit(int* needQuit);
int TarnGetIsNeedReboot(int* needReboot);
int TarnGetIsSupportSilence(int* silent);
int TarnGetNewVersionInformation(char* buffer, unsigned* length);
int TarnGetTargetVersion(char* buffer, unsigned* length);
int TarnGetNewVersionUpdateTime();
int TarnGetTasksState(TaskState* buffer, unsigned* size);
}

// Function pointer types for dlsym binding.
using TarnQueryUpdateFn = int (*)(const char*, const char*, const char*, int*);
using TarnDownloadUpdateFn = int (*)(HANDLE);
using TarnApplyUpdateFn = int (*)(int*);
using TarnUpdateCancelFn = void (*)();
using TarnDestroyUpdaterFn = void (*)();
using TarnGetErrorCodeFn = int (*)();
using TarnGetIsNeedTarnQuitFn = int (*)(int*);
using TarnGetIsNeedRebootFn = int (*)(int*);
using TarnGetIsSupportSilenceFn = int (*)(int*);
using TarnGetNewVersionInformationFn = int (*)(char*, unsigned*);
using TarnGetTargetVersionFn = int (*)(char*, unsigned*);
using TarnGetNewVersionUpdateTimeFn = int (*)();
using TarnGetTasksStateFn = int (*)(TaskState*, unsigned*);
