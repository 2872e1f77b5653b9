// The thirteen exports of libUpdate.so: each forwards to the one updater
// object, created on first use; nothing throws out of them.
#include <memory>
#include <new>

#include "update/update_api.h"
#include "vur_ezodorr_imp.h"

namespace {

std::unique_ptr<update::IVurEzodorr>& Holder() {
  static std::unique_ptr<update::IVurEzodorr> updater;
  return updater;
}

update::IVurEzodorr* Updater() {
  std::unique_ptr<update::IVurEzodorr>& holder = Holder();
  if (!holder) holder.reset(new (std::nothrow) update::CVurEzodorrImp());
  return holder.get();
}

template <typename F>
int Guarded(int failure, F&& call) {
  try {
    return call();
  } catch (...) {
    return failure;
  }
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) int TarnQueryUpdate(const char* host, const char* currentVersion,
                                                            const char* channel, int* isInstaller) {
  update::IVurEzodorr* u = Updater();
  if (!u) return kResultNoUpdater;
  return Guarded(kResultBadResponse, [&] { return u->QueryUpdate(host, currentVersion, channel, isInstaller); });
}

__attribute__((visibility("default"))) int TarnDownloadUpdate(HANDLE event) {
  update::IVurEzodorr* u = Updater();
  if (!u) return kResultNoUpdater;
  return Guarded(kResultException, [&] { return u->DownloadUpdate(event); });
}

__attribute__((visibility("default"))) int TarnApplyUpdate(int* needRestartApp) {
  update::IVurEzodorr* u = Updater();
  if (!u) return kResultNoUpdater;
  return Guarded(kResultException, [&] { return u->ApplyUpdate(needRestartApp); });
}

__attribute__((visibility("default"))) void TarnUpdateCancel() {
  update::IVurEzodorr* u = Updater();
  if (!u) return;
  Guarded(0, [&] {
    u->UpdateCancel();
    return 0;
  });
}

__attribute__((visibility("default"))) void TarnDestroyUpdater() {
  try {
    Holder().reset();
  } catch (...) {
  }
}

__attribute__((visibility("default"))) int TarnGetErrorCode() {
  update::IVurEzodorr* u = Updater();
  if (!u) return kResultNoUpdater;
  return u->GetErrorCode();
}

__attribute__((visibility("default"))) int TarnGetIsNeedTarnQuit(int* needQuit) {
  update::IVurEzodorr* u = Updater();
  if (!u) return kResultNoUpdater;
  return Guarded(kResultNoUpdater, [&] { return u->GetIsNeedTarnQuit(needQuit); });
}

__attribute__((visibility("default"))) int TarnGetIsNeedReboot(int* needReboot) {
  update::IVurEzodorr* u = Updater();
  if (!u) return kResultNoUpdater;
  return Guarded(kResultNoUpdater, [&] { return u->GetIsNeedReboot(needReboot); });
}

__attribute__((visibility("default"))) int TarnGetIsSupportSilence(int* silent) {
  update::IVurEzodorr* u = Updater();
  if (!u) return kResultNoUpdater;
  return Guarded(kResultNoUpdater, [&] { return u->GetIsSupportSilence(silent); });
}

__attribute__((visibility("default"))) int TarnGetNewVersionInformation(char* buffer, unsigned* length) {
  update::IVurEzodorr* u = Updater();
  if (!u) return 0;
  return Guarded(0, [&] { return u->GetNewVersionInformation(buffer, length); });
}

__attribute__((visibility("default"))) int TarnGetTargetVersion(char* buffer, unsigned* length) {
  update::IVurEzodorr* u = Updater();
  if (!u) return 0;
  return Guarded(0, [&] { return u->GetTargetVersion(buffer, length); });
}

__attribute__((visibility("default"))) int TarnGetNewVersionUpdateTime() {
  update::IVurEzodorr* u = Updater();
  if (!u) return 0;
  return u->GetNewVersionUpdateTime();
}

__attribute__((visibility("default"))) int TarnGetTasksState(TaskState* buffer, unsigned* size) {
  update::IVurEzodorr* u = Updater();
  if (!u) return 1;
  return Guarded(1, [&] { return u->GetTasksState(buffer, size); });
}

}  // extern "C"
