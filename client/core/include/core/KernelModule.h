// Wallpaper applier, collection folders, size texts, version text, auto-start,
// crash filter and the update-check thread.
#pragma once
#include <boost/signals2.hpp>

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "core/WorkerGroup.h"

namespace lumora {

class CKernelModule {
 public:
  using FolderEmptySignal = boost::signals2::signal<void(std::wstring folder, int requestCode)>;
  using FileFoundSignal = boost::signals2::signal<void(std::wstring path, int requestCode)>;

  // programPath: the host program (the auto-start entry names it).
  explicit CKernelModule(std::string programPath);
  ~CKernelModule();
  CKernelModule(const CKernelModule&) = delete;
  CKernelModule& operator=(const CKernelModule&) = delete;

  // The picture as desktop wallpaper, covering each monitor; a monitor whose
  // own picture of the same wallpaper lies beside it shows that one (see
  // MonitorPictureFiles). False when the desktop refuses.
  bool SetWallpaper(const std::wstring& path);
  // The same on a short-lived worker (the pendant's immediate change).
  void SetWallpaperAsync(const std::wstring& path);
  // The windows call this when monitors come, go or change their size: the
  // sizes are chosen anew and, on a bare X server (whose root picture is laid
  // out per monitor), the last wallpaper is laid out again for the new set.
  void FollowDisplayChange();

  void ScanFolder(const std::wstring& folder, int requestCode);
  void PickRandomFile(const std::wstring& folder, int requestCode);
  // Deletes every "*.jpg" of the folder; false when none could be listed.
  bool DeleteAllPictures(const std::wstring& folder);

  // Copies a picture into a collection folder under its own name. Copies the
  // client makes overwrite; files the user adds keep an existing namesake.
  // False when the copy fails (a full disk, say); the folder is then as it was.
  static bool CopyToCollection(const std::wstring& file, const std::wstring& folder, bool overwrite);

  boost::signals2::connection ConnectFileFound(const FileFoundSignal::slot_type& slot);
  boost::signals2::connection ConnectFolderEmpty(const FolderEmptySignal::slot_type& slot);
  void DisconnectFileFound(boost::signals2::connection& c) { c.disconnect(); }
  void DisconnectFolderEmpty(boost::signals2::connection& c) { c.disconnect(); }

  static std::wstring FormatSize(std::int64_t bytes);
  static std::wstring GetVersionText();

  bool IsAutoRunEnabled();
  bool EnableAutoRun();
  bool DisableAutoRun();

  // Installs the crash filter: "LumoraCrash.dmp" in the application-data
  // folder, and the stop event with the crash flag 1, which the next start
  // sends (it reports a crash of the previous run first).
  static bool InstallCrashFilter();
  static void unHandledExceptionFilter(int signalNumber);

  // Runs the update check on a thread this module owns; onNewVersion runs on
  // that thread when the engine reports a new version.
  void StartUpdateCheck(const std::string& programDir, const std::string& updateBaseUrl,
                        std::function<void()> onNewVersion);

  size_t RunningWorkers() { return workers_.Running(); }

 private:
  bool SetRunning();
  // The pictures of a folder for a scan; false (after sigFolderEmpty when
  // the folder is missing or has none) when the worker has nothing to do.
  bool ListForWorker(const std::wstring& folder, int requestCode, std::vector<std::string>* files);
  void EmitFound(const std::wstring& path, int requestCode);
  void EmitEmpty(const std::wstring& folder, int requestCode);

  std::string programPath_;
  std::mutex lastLock_;
  std::wstring lastWallpaper_;           // the last picture set
  std::vector<std::string> lastLayout_;  // the monitors it was laid out for
  std::recursive_mutex lock_;            // running flag and signal emission
  bool running_ = true;
  StopSignal stop_;
  FolderEmptySignal sigFolderEmpty_;
  FileFoundSignal sigFileFound_;
  WorkerGroup workers_;
};

}  // namespace lumora
