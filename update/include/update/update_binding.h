// Binds the exports of libUpdate.so (update_api.h) by name: the one way the
// client's update check and the Upgrade program load the engine.
//
//   update::CUpdateBinding engine;
//   if (!engine.Load(dir + "/libUpdate.so", {"TarnQueryUpdate", "TarnGetErrorCode"})) fail(engine.FailureText());
//   int isInstaller = 0;
//   engine.Exports().TarnQueryUpdate(host, version, channel, &isInstaller);
#pragma once
#include <initializer_list>
#include <string>

#include "update/update_api.h"

namespace update {

class CUpdateBinding {
 public:
  // Every export of the engine; nullptr for one the library lacks.
  struct Exports {
    TarnQueryUpdateFn TarnQueryUpdate = nullptr;
    TarnDownloadUpdateFn TarnDownloadUpdate = nullptr;
    TarnApplyUpdateFn TarnApplyUpdate = nullptr;
    TarnUpdateCancelFn TarnUpdateCancel = nullptr;
    TarnDestroyUpdaterFn TarnDestroyUpdater = nullptr;
    TarnGetErrorCodeFn TarnGetErrorCode = nullptr;
    TarnGetIsNeedTarnQuitFn TarnGetIsNeedTarnQuit = nullptr;
    TarnGetIsNeedRebootFn TarnGetIsNeedReboot = nullptr;
    TarnGetIsSupportSilenceFn TarnGetIsSupportSilence = nullptr;
    TarnGetNewVersionInformationFn TarnGetNewVersionInformation = nullptr;
    TarnGetTargetVersionFn TarnGetTargetVersion = nullptr;
    TarnGetNewVersionUpdateTimeFn TarnGetNewVersionUpdateTime = nullptr;
    TarnGetTasksStateFn TarnGetTasksState = nullptr;
  };
  enum class Failure { None, EmptyPath, NotLoaded, MissingExport };

  CUpdateBinding() = default;
  ~CUpdateBinding() { Unload(); }
  CUpdateBinding(const CUpdateBinding&) = delete;
  CUpdateBinding& operator=(const CUpdateBinding&) = delete;

  // Unloads first, then loads the library at `path` and binds every export.
  // False when the path is empty, the file cannot be loaded or one of the
  // `required` exports is missing: nothing stays loaded then, and
  // LastFailure, FailureText and MissingExport say why.
  bool Load(const std::string& path, std::initializer_list<const char*> required);
  void Unload();
  bool IsLoaded() const { return module_ != nullptr; }
  const Exports& Get() const { return exports_; }

  Failure LastFailure() const { return failure_; }
  // The loader's own words (dlerror) for a failed load or a missing export.
  const std::string& FailureText() const { return failureText_; }
  // The first required export the library lacks.
  const std::string& MissingExport() const { return missing_; }

 private:
  void* module_ = nullptr;
  Exports exports_;
  Failure failure_ = Failure::None;
  std::string failureText_;
  std::string missing_;
};

}  // namespace update
