/*
 * Loads the update engine library and forwards each call to the function bound from it, turning
 * wide strings into UTF-8 on the way in and the version text back into a wide string on the way
 * out. Load must succeed before the other forwarders run: each asserts that its function is bound.
 * GetErrorCode is the exception and falls back to kResultNoUpdater when TarnGetErrorCode is
 * absent. GetTasksState asks a second time with a larger buffer when there are several tasks, and
 * GetMessage maps result codes to texts through a fixed table.
 */
#include "TarnUpdate.h"

#include <cassert>
#include <cstring>
#include <map>
#include <vector>

#include "platform/encoding.h"
#include "platform/i18n.h"

namespace upgrade {
namespace {

// Built once on first use and shared by every later call; the keys run from -1 through 37 with no
// gaps.
const std::map<int, std::wstring>& Messages() {
  static const std::map<int, std::wstring> table = {
      {-1, N_(L"未知错误")},
      {0, N_(L"更新成功")},
      {1, N_(L"程序发生了异常")},
      {2, N_(L"更新逻辑在初始化时发生错误")},
      {3, N_(L"query_update_result 没有返回正确的值")},
      {4, N_(L"服务器没有返回正确的响应")},
      {5, N_(L"已经是最新的版本，无需更新")},
      {6, N_(L"此版本已经太旧，无法更新！")},
      {7, N_(L"此版本在黑名单中，必须去官网下载最新更新")},
      {8, N_(L"这个版本是最新的版本，但是有一些数据文件需要更新")},
      {9, N_(L"服务器返回了需要更新的响应,但是响应的内容是错误的")},
      {10, N_(L"服务器返回了未知的响应")},
      {11, N_(L"下载地址为空")},
      {12, N_(L"下载地址无效")},
      {13, N_(L"下载文件失败了")},
      {14, N_(L"用户取消了下载过程")},
      {15, N_(L"从网站URL获取的下载文件名不是.zip和.exe中的任意一种")},
      {16, N_(L"下载的压缩包不存在")},
      {17, N_(L"压缩包或者安装包的md5校验失败了")},
      {18, N_(L"因解压发生错误，退出更新过程")},
      {19, N_(L"解压出来的文件列表中有某些文件的MD5值与保存的MD5值不一致。")},
      {20, N_(L"无法识别的下载文件")},
      {21, N_(L"因执行更新前安装包内任务失败，退出更新过程")},
      {22, N_(L"因执行更新前其他任务失败，退出更新过程")},
      {23, N_(L"执行移动文件（更新文件）的过程中发生了错误。退出更新过程")},
      {24, N_(L"因执行更新后任务失败，退出更新过程")},
      {25, N_(L"因执行更新后其它任务失败，退出更新过程")},
      {26, N_(L"因版本更新对象不存在，程序不知如何继续更新")},
      {27, N_(L"因任务处于错误的状态，程序拒绝此任务执行更新")},
      {28, N_(L"下载过程出错")},
      {29, N_(L"用户取消了")},
      {30, N_(L"数据更新执行对象不存在，程序不知如何继续更新")},
      {31, N_(L"在应用更新时发生了错误：目标目录无法创建")},
      {32, N_(L"在应用更新时发生了错误：目标目录非法")},
      {33, N_(L"在下载任务之前，必须执行一次查询的操作")},
      {34, N_(L"升级包签名校验失败，已停止安装")},
      {35, N_(L"程序没有可用的更新公钥，拒绝安装任何更新")},
      {36, N_(L"服务器提供的版本不比已安装的版本新，拒绝降级")},
      {37, N_(L"数据文件的目标目录非法（含有..、未知的宏或宏之外的绝对路径）")},
  };
  return table;
}

}  // namespace

bool TarnUpdate::Load(const std::wstring& libFilePath) {
  Reset();
  // An empty path is refused before Unload runs, so a library that is already bound stays bound.
  if (libFilePath.empty()) {
    InvalidParameter(L"libFilePath");
    return false;
  }
  Unload();
  // Success needs all seven names to resolve. The binding tells a file that would not load (error
  // 2) from a missing export (error 127), and each error carries the binding's failure text.
  if (engine_.Load(platform::WideToUtf8(libFilePath),
                   {"TarnQueryUpdate", "TarnDownloadUpdate", "TarnUpdateCancel", "TarnApplyUpdate", "TarnGetTasksState",
                    "TarnGetIsNeedTarnQuit", "TarnGetTargetVersion"}))
    return true;
  if (engine_.LastFailure() == update::CUpdateBinding::Failure::NotLoaded)
    SetError(2, System::Format(L"0x2-%s", engine_.FailureText()));
  else
    // 127: the procedure was not found.
    SetError(127, System::Format(L"0x7f-%s", engine_.FailureText()));
  return false;
}

void TarnUpdate::Unload() {
  Reset();
  engine_.Unload();
}

int TarnUpdate::QueryUpdate(const std::wstring& host, const std::wstring& version, const std::wstring& channel,
                            int* isInstaller) {
  assert(engine_.Get().TarnQueryUpdate);
  return engine_.Get().TarnQueryUpdate(platform::WideToUtf8(host).c_str(), platform::WideToUtf8(version).c_str(),
                                       platform::WideToUtf8(channel).c_str(), isInstaller);
}

int TarnUpdate::DownloadUpdate(HANDLE event) {
  assert(engine_.Get().TarnDownloadUpdate);
  return engine_.Get().TarnDownloadUpdate(event);
}

void TarnUpdate::UpdateCancel() {
  assert(engine_.Get().TarnUpdateCancel);
  engine_.Get().TarnUpdateCancel();
}

int TarnUpdate::ApplyUpdate(int* needRestartApp) {
  assert(engine_.Get().TarnApplyUpdate);
  return engine_.Get().TarnApplyUpdate(needRestartApp);
}

int TarnUpdate::GetTasksState(TaskState* state) {
  const TarnGetTasksStateFn tasks = engine_.Get().TarnGetTasksState;
  assert(tasks && state);
  // The first call offers room for exactly one TaskState (3472 bytes). A result of 2 is taken to
  // mean more room is needed, with size then read as the bytes required. For example, size 6944
  // gives count 2, a second call fills both, and only the first is copied out on result 0. A size
  // below 3472 gives count 0, and the 2 is returned as it is.
  unsigned size = kTaskStateSize;
  int result = tasks(state, &size);
  if (result != 2) return result;
  const unsigned count = size / kTaskStateSize;
  if (count == 0) return result;
  std::vector<TaskState> all(count);
  unsigned allSize = count * kTaskStateSize;
  result = tasks(all.data(), &allSize);
  if (result == 0) std::memcpy(state, &all[0], sizeof(TaskState));
  return result;
}

int TarnUpdate::GetIsNeedQuit(int* needQuit) {
  assert(engine_.Get().TarnGetIsNeedTarnQuit);
  return engine_.Get().TarnGetIsNeedTarnQuit(needQuit);
}

int TarnUpdate::GetTargetVersion(std::wstring* version) {
  assert(engine_.Get().TarnGetTargetVersion);
  char buffer[kVersionBufferSize] = {};
  unsigned length = kVersionBufferSize;
  const int result = engine_.Get().TarnGetTargetVersion(buffer, &length);
  // Only result 1 counts as success. The text stops at the first NUL, or at 260 bytes when the
  // engine fills the buffer without one, so no terminator is needed.
  if (result == 1 && version) *version = platform::Utf8ToWide(std::string(buffer, strnlen(buffer, sizeof buffer)));
  return result;
}

int TarnUpdate::GetErrorCode() {
  const TarnGetErrorCodeFn errorCode = engine_.Get().TarnGetErrorCode;
  return errorCode ? errorCode() : kResultNoUpdater;
}

std::wstring TarnUpdate::GetMessage(int code) {
  const auto& table = Messages();
  const auto it = table.find(code);
  // Codes outside the table give an empty text.
  return it == table.end() ? std::wstring() : it->second;
}

}  // namespace upgrade
