// The process-wide updater object behind the exports.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "data_updater.h"
#include "platform/wintypes.h"
#include "update/update_api.h"
#include "update_event.h"
#include "update_response.h"
#include "version_update.h"

namespace update {

// The updater object behind the Tarn exports; each export calls the method of its name.
class IVurEzodorr {
 public:
  virtual int QueryUpdate(const char* host, const char* version, const char* channel, int* isInstaller) = 0;
  virtual int GetNewVersionInformation(char* buffer, unsigned* length) = 0;
  virtual int GetTargetVersion(char* buffer, unsigned* length) = 0;
  virtual int GetIsSupportSilence(int* silent) = 0;
  virtual int DownloadUpdate(HANDLE event) = 0;
  virtual int ApplyUpdate(int* needRestartApp) = 0;
  virtual void UpdateCancel() = 0;
  virtual int GetTasksState(TaskState* buffer, unsigned* size) = 0;
  virtual int GetIsNeedTarnQuit(int* needQuit) = 0;
  virtual int GetIsNeedReboot(int* needReboot) = 0;
  virtual int GetErrorCode() = 0;
  virtual int GetNewVersionUpdateTime() = 0;
  virtual ~IVurEzodorr() = default;
};

// The updater object behind the Tarn exports (one per process, see exports.cpp).
class CVurEzodorrImp : public IVurEzodorr {
 public:
  CVurEzodorrImp();
  ~CVurEzodorrImp() override;

  int QueryUpdate(const char* host, const char* version, const char* channel, int* isInstaller) override;
  int GetNewVersionInformation(char* buffer, unsigned* length) override;
  int GetTargetVersion(char* buffer, unsigned* length) override;
  int GetIsSupportSilence(int* silent) override;
  int DownloadUpdate(HANDLE event) override;
  int ApplyUpdate(int* needRestartApp) override;
  void UpdateCancel() override;
  int GetTasksState(TaskState* buffer, unsigned* size) override;
  int GetIsNeedTarnQuit(int* needQuit) override;
  int GetIsNeedReboot(int* needReboot) override;
  int GetErrorCode() override;
  int GetNewVersionUpdateTime() override { return response_.updateTime; }

  // The query URL without the network part, for tests and the log.
  static std::string BuildQueryUrl(const std::string& host, const std::string& machineId, const std::string& version,
                                   const std::string& channel, const std::string& os);

 private:
  int Query(int* isInstaller);
  // The download's result code; *handedOver tells whether an updater took
  // the event (it then sets it itself).
  int Download(bool* handedOver);
  static int CopyText(const std::string& text, char* buffer, unsigned* length);

  UpdateResponse response_;
  std::string updateUrl_;
  std::string host_;
  std::string version_;
  HANDLE event_ = nullptr;
  CDownloadEvent refused_;  // sets the event of a download refused before an updater took it
  std::unique_ptr<IVersionUpdate> versionUpdater_;
  bool dataMode_ = false;
  std::unique_ptr<IDataUpdater> dataUpdater_;
  std::string channel_;
  std::string osVersion_;
  int resultCode_ = 0;
  // While a started download runs or after it ended, its updater's failure
  // (download, check, cancel) is the result the host reads.
  bool downloadStarted_ = false;
};

}  // namespace update
