/*
 * Stores user settings in an INI file whose values override a vendor INI beside the program. It
 * also resolves and lazily creates the picture folders, caches the favourite class set, and checks
 * or clears the picture cache on worker threads. pathLock_ guards the folder strings, flLock_ the
 * class set and lock_ the running flag; stop_ and workers_ let the destructor halt and join the
 * workers. Worker results go out through sigCacheState_ via Emit, which drops them once stop_ is
 * raised. A failed write is logged every time and handed to onWriteFailure_ once per module.
 */
#include "core/ConfigModule.h"
#include "core/PictureUrl.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "core/Companion.h"
#include "core/FileUtil.h"
#include "core/ProblemReporter.h"
#include "platform/debug.h"
#include "platform/encoding.h"
#include "platform/folders.h"
#include "platform/ini.h"
#include "platform/sysinfo.h"

namespace lumora {

namespace fs = std::filesystem;

namespace {
constexpr const char* kSection = "config";
}

CConfigModule::CConfigModule(CCoreModule* core, std::string configPath, std::string vendorPath)
    : core_(core), configPath_(std::move(configPath)), vendorPath_(std::move(vendorPath)) {}

// running_ is cleared under lock_ first, so IsRunning fails at once. The workers must be joined
// before the members they use are destroyed.
CConfigModule::~CConfigModule() {
  {
    std::lock_guard<std::recursive_mutex> lock(lock_);
    running_ = false;
  }
  stop_.Raise();
  workers_.JoinAll();
}

std::wstring CConfigModule::GetSavePath() {
  std::lock_guard<std::mutex> lock(pathLock_);
  // Resolved once per run; SetSavePath replaces the cached value, and the write check below does
  // not run for it.
  if (!savePath_.empty()) return savePath_;
  std::string stored = ReadString("savepath", "");
  std::error_code ec;
  if (!stored.empty() && fs::exists(stored, ec)) {
    savePath_ = platform::Utf8ToWide(stored);
  } else {
    // Fallback for this run only; the stored value stays as it is.
    std::string def = platform::GetKnownFolder(platform::KnownFolder::AppData) + "/lumora";
    fs::create_directories(def, ec);
    savePath_ = platform::Utf8ToWide(def);
  }
  const std::string folder = platform::WideToUtf8(savePath_);
  // A nonzero result is passed to the problem reporter as the error code.
  if (int error = TryWriteInFolder(folder))
    CProblemReporter::Instance().Report(WriteProblem::Pictures, folder, error, "the picture folder");
  return savePath_;
}

std::wstring CConfigModule::SubFolder(std::wstring* field, const char* name) {
  // GetSavePath takes pathLock_ itself and that mutex is not recursive, so the base is fetched
  // before locking.
  std::wstring base = GetSavePath();
  std::lock_guard<std::mutex> lock(pathLock_);
  // Each sub-folder is fixed the first time it is asked for, so a later SetSavePath does not move
  // the folders already handed out.
  if (field->empty()) {
    std::wstring path = base + L"/" + platform::Utf8ToWide(name);
    std::error_code ec;
    const std::string narrow = platform::WideToUtf8(path);
    fs::create_directory(narrow, ec);
    // The folder stays handed out: each write into it fails on its own, and
    // the user hears of it once.
    if (int error = TryWriteInFolder(narrow))
      CProblemReporter::Instance().Report(WriteProblem::Pictures, narrow, error, "the picture folder");
    // The first use in a run: downloads a killed run left unfinished go.
    RemovePartialDownloads(narrow);
    RemovePartialDownloads(narrow + "/" + platform::WideToUtf8(kMonitorPicturesFolder));
    *field = path;
  }
  return *field;
}

// Example: with save path /data/lumora, GetSmallPath gives /data/lumora/small.
std::wstring CConfigModule::GetSmallPath() { return SubFolder(&smallPath_, "small"); }
std::wstring CConfigModule::GetBigPath() { return SubFolder(&bigPath_, "big"); }
std::wstring CConfigModule::GetBizhiPath() { return SubFolder(&bizhiPath_, "bizhi"); }
std::wstring CConfigModule::GetStoredPath() { return SubFolder(&storedPath_, "stored"); }
std::wstring CConfigModule::GetChangePath() { return SubFolder(&changePath_, "change"); }
std::wstring CConfigModule::GetAutoChangePath() { return SubFolder(&autoChangePath_, "autochange"); }
std::wstring CConfigModule::GetLocalPath() { return SubFolder(&localPath_, "local"); }

void CConfigModule::SetSavePath(const std::wstring& path) {
  {
    std::lock_guard<std::mutex> lock(pathLock_);
    savePath_ = path;
  }
  WriteValue("savepath", platform::WideToUtf8(path));
}

void CConfigModule::WriteValue(const char* key, const std::string& value) {
  std::error_code ec;
  const fs::path folder = fs::path(configPath_).parent_path();
  if (!folder.empty()) fs::create_directories(folder, ec);
  errno = 0;
  if (platform::IniWriteString(configPath_, kSection, key, value)) return;
  // Prefers the folder-creation error, then the errno set by the write (cleared above so an older
  // value is not reported), then EIO.
  const int error = ec ? ec.value() : (errno ? errno : EIO);
  // The file keeps its previous content (writes replace it whole); this run
  // goes on with what it has in memory.
  platform::ProblemOutput("Lumora:cannot save the setting \"" + std::string(key) + "\" to " + configPath_ + ": " +
                          std::strerror(error));
  // exchange lets only the first failure of this module reach onWriteFailure_.
  if (!writeFailureTold_.exchange(true) && onWriteFailure_) onWriteFailure_(configPath_, error);
}

// The user's value, else the vendor default of the program directory, else `def`.
std::string CConfigModule::ReadString(const char* key, const std::string& def) {
  const std::string vendor = vendorPath_.empty() ? def : platform::IniGetString(vendorPath_, kSection, key, def);
  return platform::IniGetString(configPath_, kSection, key, vendor);
}

int CConfigModule::ReadInt(const char* key, int def) {
  const int vendor = vendorPath_.empty() ? def : platform::IniGetInt(vendorPath_, kSection, key, def);
  return platform::IniGetInt(configPath_, kSection, key, vendor);
}

bool CConfigModule::GetAutoUpdate() { return ReadInt("autoupdate", 1) != 0; }
void CConfigModule::SetAutoUpdate(bool on) { WriteValue("autoupdate", on ? "1" : "0"); }
bool CConfigModule::GetXuanti() { return ReadInt("xuanti", 1) != 0; }
void CConfigModule::SetXuanti(bool on) {
  WriteValue("xuanti", on ? "1" : "0");
  SetReportConsent(on);  // from now on, saved or not
}
bool CConfigModule::GetAutoChange() { return ReadInt("autochange", 0) != 0; }
void CConfigModule::SetAutoChange(bool on) { WriteValue("autochange", on ? "1" : "0"); }
// The default 30 lies outside 0..9, so CAutoChange reads it as position 0.
int CConfigModule::GetAutoChangeTime() { return ReadInt("autochangetime", 30); }
void CConfigModule::SetAutoChangeTime(int position) { WriteValue("autochangetime", std::to_string(position)); }

// Only tokens closed by ';' count: "3;12;x" gives {3, 12}, "3;;" gives {3, 0}, and duplicates
// collapse. Values beyond int are clamped to INT_MAX or INT_MIN.
std::set<int> CConfigModule::ParseFlClasses(const std::string& text) {
  std::set<int> ids;
  size_t begin = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != ';') continue;
    // Leading blanks, a sign and digits; no digits give 0.
    std::string token = text.substr(begin, i - begin);
    long long v = std::strtoll(token.c_str(), nullptr, 10);
    if (v > INT_MAX) v = INT_MAX;
    if (v < INT_MIN) v = INT_MIN;
    ids.insert(static_cast<int>(v));
    begin = i + 1;
  }
  return ids;
}

// Ascending, with each id followed by ';', so the text reads back through ParseFlClasses
// unchanged: {3, 12} gives "3;12;".
std::string CConfigModule::FormatFlClasses(const std::set<int>& ids) {
  std::string out;
  for (int id : ids) out += std::to_string(id) + ";";
  return out;
}

const std::set<int>& CConfigModule::GetFlClasses() {
  std::lock_guard<std::recursive_mutex> lock(flLock_);
  // An empty set counts as not loaded, so while no id is stored the file is read on every call.
  if (flClasses_.empty()) flClasses_ = ParseFlClasses(ReadString("flclasses", ""));
  return flClasses_;
}

void CConfigModule::AddFlClass(int id) {
  std::lock_guard<std::recursive_mutex> lock(flLock_);
  // Loads the stored ids first so that the write keeps them; the recursive mutex lets GetFlClasses
  // lock again.
  GetFlClasses();
  flClasses_.insert(id);
  WriteValue("flclasses", FormatFlClasses(flClasses_));
}

void CConfigModule::RemoveFlClass(int id) {
  std::lock_guard<std::recursive_mutex> lock(flLock_);
  GetFlClasses();
  flClasses_.erase(id);
  WriteValue("flclasses", FormatFlClasses(flClasses_));
}

// ---- cache check and clean-up ----

bool CConfigModule::SetRunning() {
  std::lock_guard<std::recursive_mutex> lock(lock_);
  // Once stop_ is raised, no worker can set the flag again.
  if (stop_.Raised()) return false;
  running_ = true;
  return true;
}

bool CConfigModule::IsRunning() {
  std::lock_guard<std::recursive_mutex> lock(lock_);
  return running_ && !stop_.Raised();
}

void CConfigModule::Emit(int requestCode, int state) {
  std::lock_guard<std::recursive_mutex> lock(lock_);
  if (stop_.Raised()) return;
  // Slots run on the worker thread with lock_ held, so the destructor waits for any slot in
  // progress before raising stop_.
  sigCacheState_(requestCode, state);
}

void CConfigModule::CheckCache(int requestCode) {
  // The folders are computed here, on the caller's thread, before the worker reads them.
  GetSmallPath();
  GetBigPath();
  // The lambda captures this; the destructor's JoinAll keeps the object alive until it finishes.
  workers_.Start([this, requestCode] { CheckCacheWorker(requestCode); });
}

void CConfigModule::ClearCache(int requestCode) {
  GetSmallPath();
  GetBigPath();
  workers_.Start([this, requestCode] { ClearCacheWorker(requestCode); });
}

void CConfigModule::CheckCacheWorker(int requestCode) {
  std::uint64_t available = 0;
  // Low disk space is reported instead of the size; if the free space cannot be read, the count
  // goes ahead.
  if (platform::GetDiskFreeSpace(platform::WideToUtf8(GetSavePath()), &available) && available < kLowDiskBytes) {
    Emit(requestCode, kCacheDiskLow);
    return;
  }
  if (!SetRunning()) return;
  std::uint64_t sum = 0;
  for (const std::wstring& folder : {GetSmallPath(), GetBigPath()}) {
    std::vector<std::string> files;
    // A folder without any picture ends the count, as the enumeration did.
    if (!ListPictures(platform::WideToUtf8(folder), &files, &stop_)) break;
    for (const auto& f : files) {
      if (!IsRunning()) return;
      std::error_code ec;
      auto size = fs::file_size(f, ec);
      // Files that vanish or cannot be measured are skipped.
      if (!ec) sum += size;
    }
  }
  // Nothing is emitted when the cache is within kCacheLimitBytes.
  if (IsRunning() && sum > kCacheLimitBytes) Emit(requestCode, kCacheTooBig);
}

void CConfigModule::ClearCacheWorker(int requestCode) {
  for (const std::wstring& folder : {GetSmallPath(), GetBigPath()}) {
    std::string path = platform::WideToUtf8(folder);
    std::error_code ec;
    // The first folder that is not a directory ends the job and the folders after it are not
    // cleared, yet kCacheCleared is still emitted after the pause when WaitFor returns false.
    if (!fs::is_directory(path, ec)) {
      if (!stop_.WaitFor(kCleanupPauseMs)) Emit(requestCode, kCacheCleared);
      return;
    }
    if (!SetRunning()) return;
    for (fs::directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec)) {
      if (!IsRunning()) return;
      std::error_code rec;
      if (!it->is_directory(rec)) fs::remove(it->path(), rec);  // sub-folders and locked files stay
    }
  }
  // The same pause comes before the report when both folders were gone through.
  if (IsRunning() && !stop_.WaitFor(kCleanupPauseMs)) Emit(requestCode, kCacheCleared);
}

boost::signals2::connection CConfigModule::ConnectCacheState(const CacheStateSignal::slot_type& slot) {
  return sigCacheState_.connect(slot);
}

}  // namespace lumora
