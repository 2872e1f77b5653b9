/*
 * Tells the user about folders and files the program cannot write, at most once for each kind of
 * problem. Report journals each failing path once, and ignores paths inside one already reported
 * for that kind. Tell then shows a translated message through the show handler, or queues it until
 * SetShowHandler installs one. TryWriteInFolder and CheckStateFolders probe the state folders by
 * creating them and writing a test file, and pass any errno to Report; Reset clears all remembered
 * state.
 */
#include "core/ProblemReporter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/debug.h"
#include "platform/encoding.h"
#include "platform/folders.h"
#include "platform/i18n.h"

namespace lumora {

namespace {

size_t Index(WriteProblem kind) { return static_cast<size_t>(kind); }

std::wstring Reason(int error) { return platform::Utf8ToWide(std::strerror(error)); }

int MakeFolders(const std::string& folder) {
  // An empty folder is reported as ENOENT.
  if (folder.empty()) return ENOENT;
  std::string path;
  size_t pos = 0;
  while (pos != std::string::npos) {
    // Builds each prefix in turn, so "/a/b" tries "/a" and then "/a/b"; starting the search at pos
    // + 1 keeps a leading slash from giving an empty prefix.
    pos = folder.find('/', pos + 1);
    path = folder.substr(0, pos);
    if (path.empty()) continue;
    // Parts that already exist are fine; any other mkdir error stops here with that errno. New
    // folders are private to the user (0700).
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return errno;
  }
  struct stat st;
  if (::stat(folder.c_str(), &st) != 0) return errno;
  // EEXIST is also returned for a plain file of that name, and only this stat check catches it.
  return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
}

}  // namespace

CProblemReporter& CProblemReporter::Instance() {
  static CProblemReporter reporter;
  return reporter;
}

void CProblemReporter::SetShowHandler(ShowHandler handler) {
  std::vector<std::wstring> pending;
  ShowHandler show;
  {
    std::lock_guard<std::mutex> lock(lock_);
    show_ = std::move(handler);
    // Clearing the handler keeps the pending queue for a later handler.
    if (!show_) return;
    pending.swap(pending_);
    show = show_;
  }
  // Shown outside the lock, so a handler that calls back into the reporter does not deadlock on
  // the non-recursive mutex.
  for (const std::wstring& text : pending) show(text);
}

void CProblemReporter::Report(WriteProblem kind, const std::string& path, int error, const std::string& what) {
  {
    // A folder (or one inside it) that already failed is not journalled again:
    // a download that fails every minute would bury the first line.
    std::lock_guard<std::mutex> lock(lock_);
    for (const auto& [k, p] : reported_)
      if (k == kind && (path == p || path.rfind(p + "/", 0) == 0)) return;
    reported_.emplace_back(kind, path);
  }
  platform::ProblemOutput("Lumora:cannot write " + what + " " + path + ": " + std::strerror(error));
  Tell(kind, path, error);
}

void CProblemReporter::Tell(WriteProblem kind, const std::string& path, int error) {
  const std::wstring text = UserText(kind, path, error);
  ShowHandler show;
  {
    std::lock_guard<std::mutex> lock(lock_);
    // The user hears of each kind only once until Reset, even when the paths differ.
    if (told_[Index(kind)]) return;
    told_[Index(kind)] = true;
    if (!show_) {
      pending_.push_back(text);
      return;
    }
    show = show_;
  }
  show(text);
}

bool CProblemReporter::Told(WriteProblem kind) {
  std::lock_guard<std::mutex> lock(lock_);
  return told_[Index(kind)];
}

void CProblemReporter::Reset() {
  std::lock_guard<std::mutex> lock(lock_);
  told_ = {};
  pending_.clear();
  reported_.clear();
}

std::wstring CProblemReporter::UserText(WriteProblem kind, const std::string& path, int error) {
  const std::wstring where = platform::FillText(_(L"%s（%s）"), {platform::Utf8ToWide(path), Reason(error)});
  switch (kind) {
    case WriteProblem::Settings:
      return platform::FillText(_(L"设置无法保存到%s，本次的更改在重新启动后不会保留。"), {where});
    case WriteProblem::StateFolder:
      return platform::FillText(_(L"无法写入数据文件夹%s，日志、升级和统计数据本次不会保存。"), {where});
    case WriteProblem::Logs: return platform::FillText(_(L"无法写入日志文件夹%s，本次运行不会留下日志。"), {where});
    case WriteProblem::UpdateFiles: return platform::FillText(_(L"无法写入升级文件夹%s，本次无法下载升级。"), {where});
    case WriteProblem::StatisticsQueue:
      return platform::FillText(_(L"无法写入统计文件夹%s，未发送的统计数据不会保留。"), {where});
    case WriteProblem::Pictures:
      return platform::FillText(_(L"无法保存壁纸到%s，请检查磁盘空间或在设置中更换保存路径。"), {where});
  }
  // Reached only for a value outside the listed kinds.
  return where;
}

int TryWriteInFolder(const std::string& folder) {
  if (int error = MakeFolders(folder)) return error;
  // A small file written and taken back: a full disk or a size limit shows here too.
  std::string probe = folder + "/.write-check-XXXXXX";
  // mkstemp creates a unique file, so concurrent probes do not collide.
  int fd = ::mkstemp(probe.data());
  if (fd < 0) return errno;
  int error = 0;
  static const char kBlock[4096] = {};
  errno = 0;
  // A short write that sets no errno is taken as a full disk.
  if (::write(fd, kBlock, sizeof kBlock) != static_cast<ssize_t>(sizeof kBlock)) error = errno ? errno : ENOSPC;
  // A close error counts only when the write succeeded, so the first failure is the one kept.
  if (::close(fd) != 0 && !error) error = errno;
  ::unlink(probe.c_str());
  return error;
}

bool CheckStateFolders(CProblemReporter& reporter) {
  const std::string root = platform::GetKnownFolder(platform::KnownFolder::StateHome) + "/lumora";
  // Without the root the subfolders cannot be written either, so they are not probed.
  if (int error = TryWriteInFolder(root)) {
    reporter.Report(WriteProblem::StateFolder, root, error, "the state folder");
    return false;
  }
  struct Folder {
    WriteProblem kind;
    const char* name;
    const char* what;
  };
  static const Folder kFolders[] = {{WriteProblem::Logs, "log", "the log folder"},
                                    {WriteProblem::UpdateFiles, "update", "the update folder"},
                                    {WriteProblem::StatisticsQueue, "Data", "the statistics folder"}};
  bool ok = true;
  // Every subfolder is probed and each failure is reported, not just the first.
  for (const Folder& f : kFolders) {
    const std::string folder = root + "/" + f.name;
    if (int error = TryWriteInFolder(folder)) {
      reporter.Report(f.kind, folder, error, f.what);
      ok = false;
    }
  }
  // The statistics queue the library opens later: a file it could not write.
  const std::string queue = root + "/Data/Operation.db";
  struct stat st;
  // A missing queue file is fine. An existing one must be a regular file the user can read and
  // write; anything other than a regular file gives EISDIR.
  if (::stat(queue.c_str(), &st) == 0) {
    int error = S_ISREG(st.st_mode) ? (::access(queue.c_str(), R_OK | W_OK) == 0 ? 0 : errno) : EISDIR;
    if (error) {
      reporter.Report(WriteProblem::StatisticsQueue, queue, error, "the statistics queue");
      ok = false;
    }
  }
  return ok;
}

}  // namespace lumora
