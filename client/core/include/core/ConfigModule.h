// Settings of "config.ini" (section "config") and the picture folder tree;
// also the cache check and clean-up workers.
#pragma once
#include <boost/signals2.hpp>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <set>
#include <string>

#include "core/WorkerGroup.h"

namespace lumora {

class CCoreModule;

class CConfigModule {
 public:
  using CacheStateSignal = boost::signals2::signal<void(int requestCode, int state)>;

  // Cache states.
  static constexpr int kCacheDiskLow = 0;
  static constexpr int kCacheTooBig = 1;
  static constexpr int kCacheCleared = 2;
  static constexpr std::uint64_t kLowDiskBytes = 52428800;      // 50 MB
  static constexpr std::uint64_t kCacheLimitBytes = 536870912;  // 512 MB
  static constexpr int kCleanupPauseMs = 2000;                  // lets the clean-up animation show

  // Told once per run when a setting cannot be written (path, errno).
  using WriteFailureHandler = std::function<void(const std::string& path, int error)>;

  // configPath: the user's settings file ($XDG_CONFIG_HOME/lumora/config.ini);
  // vendorPath: the program directory's "config.ini", read for keys the
  // user's file does not hold (empty: none). Only the user's file is written.
  CConfigModule(CCoreModule* core, std::string configPath, std::string vendorPath = "");
  ~CConfigModule();
  CConfigModule(const CConfigModule&) = delete;
  CConfigModule& operator=(const CConfigModule&) = delete;

  const std::string& ConfigPath() const { return configPath_; }
  // Set before the first write; called on the writing thread.
  void SetWriteFailureHandler(WriteFailureHandler handler) { onWriteFailure_ = std::move(handler); }

  std::wstring GetSavePath();
  std::wstring GetSmallPath();
  std::wstring GetBigPath();
  std::wstring GetBizhiPath();
  std::wstring GetStoredPath();
  std::wstring GetChangePath();
  std::wstring GetAutoChangePath();
  std::wstring GetLocalPath();
  // Written at once; the folders already handed out stay until the next start.
  void SetSavePath(const std::wstring& path);

  bool GetAutoUpdate();
  void SetAutoUpdate(bool on);
  bool GetXuanti();
  void SetXuanti(bool on);
  bool GetAutoChange();
  void SetAutoChange(bool on);
  int GetAutoChangeTime();
  void SetAutoChangeTime(int position);

  // The ids automatic change rotates over, ascending. Read from the file while empty.
  const std::set<int>& GetFlClasses();
  void AddFlClass(int id);
  void RemoveFlClass(int id);

  void CheckCache(int requestCode);
  void ClearCache(int requestCode);
  boost::signals2::connection ConnectCacheState(const CacheStateSignal::slot_type& slot);
  void DisconnectCacheState(boost::signals2::connection& c) { c.disconnect(); }

  // "3;5;" -> {3, 5}: each ";" ends one id; text after the last ";" is ignored.
  static std::set<int> ParseFlClasses(const std::string& text);
  static std::string FormatFlClasses(const std::set<int>& ids);

  CCoreModule* Core() const { return core_; }

 private:
  std::wstring SubFolder(std::wstring* field, const char* name);
  void WriteValue(const char* key, const std::string& value);
  std::string ReadString(const char* key, const std::string& def);
  int ReadInt(const char* key, int def);
  void CheckCacheWorker(int requestCode);
  void ClearCacheWorker(int requestCode);
  bool SetRunning();
  bool IsRunning();
  void Emit(int requestCode, int state);

  CCoreModule* core_;
  std::string configPath_;
  std::string vendorPath_;
  WriteFailureHandler onWriteFailure_;
  std::atomic<bool> writeFailureTold_{false};
  std::mutex pathLock_;
  std::wstring savePath_, smallPath_, bigPath_, bizhiPath_, storedPath_, changePath_, autoChangePath_, localPath_;
  std::recursive_mutex flLock_;
  std::set<int> flClasses_;

  std::recursive_mutex lock_;  // running flag and signal emission
  bool running_ = false;
  StopSignal stop_;
  CacheStateSignal sigCacheState_;
  WorkerGroup workers_;
};

}  // namespace lumora
