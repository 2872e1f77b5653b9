/*
 * Ties the desktop side together: setting the wallpaper on every monitor and laying it out again
 * when the monitors change, scanning picture folders on workers and answering through the
 * file-found and folder-empty signals, copying pictures into a collection, auto-start and version
 * values in the platform registry, the crash handler and the update check. Worker jobs check
 * stop_, and the signals are emitted under lock_ only while stop_ is not raised, so no emission
 * begins once the destructor has raised it. lastWallpaper_ and lastLayout_, guarded by lastLock_,
 * remember the picture and the layout it was set for.
 */
#include "core/KernelModule.h"

#include <limits.h>
#include <stdlib.h>

#include <atomic>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <random>
#include <vector>

#include "core/Companion.h"
#include "core/FileUtil.h"
#include "core/PictureUrl.h"
#include "core/UpdateCheck.h"
#include "core/ProblemReporter.h"
#include "platform/crash.h"
#include "platform/debug.h"
#include "platform/encoding.h"
#include "platform/folders.h"
#include "platform/numeric_locale.h"
#include "platform/product_files.h"
#include "platform/registry.h"
#include "core/wallpaper/Wallpaper.h"
#include "platform/i18n.h"

namespace lumora {

namespace fs = std::filesystem;

namespace {
constexpr const char* kAutoRunValue = "Lumora";
constexpr const char* kUninstallKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\lumoraSetup";
}  // namespace

CKernelModule::CKernelModule(std::string programPath) : programPath_(std::move(programPath)) {}

// Raising stop_ ends folder scans between files and keeps queued wallpaper jobs from running;
// JoinAll then waits for every worker.
CKernelModule::~CKernelModule() {
  {
    std::lock_guard<std::recursive_mutex> lock(lock_);
    running_ = false;
  }
  stop_.Raise();
  workers_.JoinAll();
}

namespace {

// The monitors as text, to tell one set from another.
std::vector<std::string> LayoutOf(const std::vector<MonitorArea>& monitors) {
  // Each entry reads like name 1920x1080+0+0; two layouts are equal only when names, sizes,
  // positions and their order all match.
  std::vector<std::string> out;
  for (const MonitorArea& m : monitors)
    out.push_back(m.name + " " + std::to_string(m.width) + "x" + std::to_string(m.height) + "+" + std::to_string(m.x) +
                  "+" + std::to_string(m.y));
  return out;
}

}  // namespace

bool CKernelModule::SetWallpaper(const std::wstring& path) {
  const std::vector<MonitorArea> monitors = DisplayMonitors();
  const std::vector<std::wstring> files = MonitorPictureFiles(path, monitors);
  std::vector<wallpaper::MonitorPicture> pictures;
  // The loop indexes files by monitor, relying on one file for each monitor in the same order.
  for (size_t i = 0; i < monitors.size(); ++i) {
    const MonitorArea& m = monitors[i];
    pictures.push_back({m.x, m.y, m.width, m.height, m.name, platform::WideToUtf8(files[i])});
  }
  if (!wallpaper::SetWallpapers(pictures)) return false;
  // The picture and layout are remembered only after a successful set, so FollowDisplayChange
  // repeats only a wallpaper that was shown.
  std::lock_guard<std::mutex> lock(lastLock_);
  lastWallpaper_ = path;
  lastLayout_ = LayoutOf(monitors);
  return true;
}

void CKernelModule::FollowDisplayChange() {
  OnDisplayChanged();
  // Only the X11 backend has the picture laid out again; with other backends the call ends after
  // OnDisplayChanged.
  if (wallpaper::ChooseBackend() != wallpaper::Backend::X11) return;
  std::wstring last;
  {
    std::lock_guard<std::mutex> lock(lastLock_);
    // Every window hears of one change: the first lays the picture out anew.
    if (lastWallpaper_.empty() || lastLayout_ == LayoutOf(DisplayMonitors())) return;
    lastLayout_ = LayoutOf(DisplayMonitors());
    last = lastWallpaper_;
  }
  // The picture is set again on a worker, and only if its file still exists.
  if (FileExists(last)) SetWallpaperAsync(last);
}

void CKernelModule::SetWallpaperAsync(const std::wstring& path) {
  workers_.Start([this, path] {
    // A job that starts after shutdown began does nothing.
    if (!stop_.Raised()) SetWallpaper(path);
  });
}

bool CKernelModule::SetRunning() {
  std::lock_guard<std::recursive_mutex> lock(lock_);
  if (stop_.Raised()) return false;
  running_ = true;
  return true;
}

void CKernelModule::EmitFound(const std::wstring& path, int requestCode) {
  std::lock_guard<std::recursive_mutex> lock(lock_);
  if (!stop_.Raised()) sigFileFound_(path, requestCode);
}

void CKernelModule::EmitEmpty(const std::wstring& folder, int requestCode) {
  std::lock_guard<std::recursive_mutex> lock(lock_);
  if (!stop_.Raised()) sigFolderEmpty_(folder, requestCode);
}

bool CKernelModule::ListForWorker(const std::wstring& folder, int requestCode, std::vector<std::string>* files) {
  std::error_code ec;
  std::string path = platform::WideToUtf8(folder);
  // A missing folder gets the folder-empty signal before the running check, and an empty listing
  // gets it too; a raised stop_ gives false with no signal.
  if (!fs::is_directory(path, ec)) {
    EmitEmpty(folder, requestCode);
    return false;
  }
  if (!SetRunning()) return false;
  if (!ListPictures(path, files, &stop_)) {
    EmitEmpty(folder, requestCode);
    return false;
  }
  return !stop_.Raised();
}

void CKernelModule::ScanFolder(const std::wstring& folder, int requestCode) {
  workers_.Start([this, folder, requestCode] {
    std::vector<std::string> files;
    if (!ListForWorker(folder, requestCode, &files)) return;
    for (const auto& f : files) {
      if (stop_.Raised()) return;
      EmitFound(platform::Utf8ToWide(f), requestCode);
    }
  });
}

void CKernelModule::PickRandomFile(const std::wstring& folder, int requestCode) {
  workers_.Start([this, folder, requestCode] {
    std::vector<std::string> files;
    if (!ListForWorker(folder, requestCode, &files)) return;
    // Seeded with the time in seconds: two picks within one second agree.
    std::minstd_rand gen(static_cast<unsigned>(std::time(nullptr)));
    // ListForWorker returns false for an empty list, so files is never empty here and the modulo
    // never divides by zero.
    EmitFound(platform::Utf8ToWide(files[gen() % files.size()]), requestCode);
  });
}

bool CKernelModule::DeleteAllPictures(const std::wstring& folder) {
  std::vector<std::string> files;
  // A folder without pictures also gives false; removal errors are ignored file by file.
  if (!ListPictures(platform::WideToUtf8(folder), &files)) return false;
  for (const auto& f : files) {
    std::error_code ec;
    fs::remove(f, ec);
  }
  return true;
}

bool CKernelModule::CopyToCollection(const std::wstring& file, const std::wstring& folder, bool overwrite) {
  fs::path source(platform::WideToUtf8(file));
  fs::path target = fs::path(platform::WideToUtf8(folder)) / source.filename();
  std::error_code ec;
  // Copying a file onto itself counts as done, and with overwrite false an existing namesake is
  // kept and also counts as success.
  if (fs::equivalent(source, target, ec)) return true;
  if (!overwrite && fs::exists(target, ec)) return true;
  // Written beside the target and renamed into place: a full disk leaves
  // neither a cut picture in the collection nor a damaged namesake.
  // (numbered apart from the downloader's part files)
  static std::atomic<unsigned> partCounter{1u << 31};
  // The first part file of this counter is named like photo.jpg.part2147483649, far above the
  // downloader's numbers, which start at 1.
  const fs::path part = PartialDownloadPath(target.string(), ++partCounter);
  // copy_file reports failure through its return and through ec; either one sends the copy to the
  // clean-up below.
  if (fs::copy_file(source, part, fs::copy_options::overwrite_existing, ec) && !ec) {
    fs::rename(part, target, ec);
    if (!ec) return true;
  }
  std::error_code removeError;
  fs::remove(part, removeError);
  // A picture that is gone is no fault of the collection's folder.
  if (!fs::is_regular_file(source, removeError)) return false;
  // The error of the copy or rename goes into the report, with EIO when none was set.
  CProblemReporter::Instance().Report(WriteProblem::Pictures, target.parent_path().string(), ec ? ec.value() : EIO,
                                      "a picture into");
  return false;
}

boost::signals2::connection CKernelModule::ConnectFileFound(const FileFoundSignal::slot_type& slot) {
  return sigFileFound_.connect(slot);
}
boost::signals2::connection CKernelModule::ConnectFolderEmpty(const FolderEmptySignal::slot_type& slot) {
  return sigFolderEmpty_.connect(slot);
}

// Each unit starts strictly above 1024 of the one below: 1024 stays 1024B, 1536 gives 1.50KB and
// 1048577 gives 1.00MB.
std::wstring CKernelModule::FormatSize(std::int64_t bytes) {
  // Always a decimal point, whatever the locale.
  if (bytes < 0) return std::to_wstring(static_cast<unsigned>(static_cast<std::uint64_t>(bytes) & 0xFFFFFFFFu)) + L"B";
  if (bytes > 1073741824LL) return platform::Utf8ToWide(platform::FormatDouble("%.2f", bytes / 1073741824.0)) + L"GB";
  if (bytes > 1048576LL) return platform::Utf8ToWide(platform::FormatDouble("%.2f", bytes / 1048576.0)) + L"MB";
  if (bytes > 1024LL) return platform::Utf8ToWide(platform::FormatDouble("%.2f", bytes / 1024.0)) + L"KB";
  return std::to_wstring(static_cast<unsigned>(bytes)) + L"B";
}

std::wstring CKernelModule::GetVersionText() {
  std::string version;
  // A missing value, or one of 128 characters or more, gives the failure text instead of a
  // version.
  if (platform::RegGetString(platform::RegRoot::LocalMachine, kUninstallKey, "DisplayVersion", &version) !=
          ERROR_SUCCESS ||
      version.size() >= 128)
    return _(L"版本信息：获取失败");
  return platform::FillText(_(L"版本信息：%s"), {platform::Utf8ToWide(version)});
}

bool CKernelModule::IsAutoRunEnabled() {
  std::string value;
  // Only the presence of the run value counts, not the command it holds.
  return platform::RegGetString(platform::RegRoot::CurrentUser, platform::kRunKey, kAutoRunValue, &value) ==
         ERROR_SUCCESS;
}

bool CKernelModule::EnableAutoRun() {
  // The package's copy starts through its link in /usr/bin, which goes with the package.
  std::string program = programPath_;
  const std::string packageLink = "/usr/bin/lumora";
  char resolved[PATH_MAX];
  // The link replaces programPath_ only when the program's folder is package-managed and
  // /usr/bin/lumora resolves to exactly this program path.
  if (platform::IsPackageManaged(fs::path(programPath_).parent_path().string()) &&
      ::realpath(packageLink.c_str(), resolved) && programPath_ == resolved)
    program = packageLink;
  // The program is quoted so a path with spaces stays one argument.
  std::string command = "\"" + program + "\" -dHide";
  return platform::RegSetString(platform::RegRoot::CurrentUser, platform::kRunKey, kAutoRunValue, command) ==
         ERROR_SUCCESS;
}

bool CKernelModule::DisableAutoRun() {
  return platform::RegDeleteValue(platform::RegRoot::CurrentUser, platform::kRunKey, kAutoRunValue) == ERROR_SUCCESS;
}

namespace {
// Built before any crash: the handler only writes them out.
char g_crashLine[4200];
char g_crashMarker[PATH_MAX];
}  // namespace

// Runs inside the signal handler: async-signal-safe calls only. The stop event
// itself goes at the next start (the statistics library locks, allocates and
// waits, any of which can hang a crashed process).
void CKernelModule::unHandledExceptionFilter(int /*signalNumber*/) {
  platform::DebugOutputSignalSafe(g_crashLine);
  WriteCrashStopMarker(g_crashMarker);
}

bool CKernelModule::InstallCrashFilter() {
  const std::string appData = platform::GetKnownFolder(platform::KnownFolder::AppData);
  const std::string dump = appData + "/LumoraCrash.dmp";
  const std::string marker = appData + "/LumoraCrash.stop";
  // A run that crashed reports its stop event now.
  ReportCrashStopFromMarker(marker);
  // A long dump path is cut short by snprintf, while the marker path is copied only when it fits
  // whole; otherwise the marker stays empty.
  std::snprintf(g_crashLine, sizeof g_crashLine, "Lumora:CKernelModule::unHandledExceptionFilter=>%s", dump.c_str());
  g_crashMarker[0] = '\0';
  if (marker.size() < sizeof g_crashMarker) std::memcpy(g_crashMarker, marker.c_str(), marker.size() + 1);
  platform::PrepareSignalSafeDebugOutput();
  return platform::InstallCrashHandler(dump, &CKernelModule::unHandledExceptionFilter);
}

void CKernelModule::StartUpdateCheck(const std::string& programDir, const std::string& updateBaseUrl,
                                     std::function<void()> onNewVersion) {
  // The lambda holds copies of its arguments, so the caller's strings need not outlive the worker.
  bool started = workers_.Start([programDir, updateBaseUrl, onNewVersion] {
    UpdateCheckOptions options;
    options.programDir = programDir;
    options.updateBaseUrl = updateBaseUrl;
    on_check_upgrade_proc(options, onNewVersion);
  });
  if (!started) platform::DebugOutputF("Lumora:startup on_check_upgrade_proc failed,error:%d", errno);
}

}  // namespace lumora
